#pragma once
// Fonts that fit their room. The design's face was narrower than today's sans serif, so a text
// that does not fit takes a semi-condensed width of the same face, then smaller sizes.
#include <QFont>
#include <QSize>
#include <QString>
#include <functional>

namespace pelorix {

// `font` itself when `fits` takes it; otherwise its semi-condensed width, at the largest size
// (in steps of a quarter point, down to 6.5 points) that `fits` takes, or the smallest.
QFont ShrinkToFit(QFont font, const std::function<bool(const QFont&)>& fits);

// The font, or a narrower or smaller one, in which `text`, wrapped at word boundaries within
// `room` as a label with `alignment` wraps it, fits whole.
QFont WrappedFittingFont(const QFont& font, const QString& text, QSize room,
                         Qt::Alignment alignment);

} // namespace pelorix
