#include "forms/dialog_zoom.h"

#include <algorithm>
#include <cmath>

namespace pelorix {

namespace {
double& Current() {
    static double zoom = 1.0;
    return zoom;
}
} // namespace

double DialogZoom() {
    return Current();
}

void SetDialogZoom(double zoom) {
    Current() = std::isfinite(zoom) && zoom > 0 ? zoom : 1.0;
}

int Zoomed(int designPixels, double zoom) {
    const int scaled = static_cast<int>(std::lround(designPixels * zoom));
    return designPixels >= 1 ? std::max(1, scaled) : scaled;
}

} // namespace pelorix
