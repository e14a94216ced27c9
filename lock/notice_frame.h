#pragma once
// A few lines of text on the lock's black, drawn by the guard itself (FreeType and one system
// font) into a frame that either backend presents as it presents the child's: the notice of
// a show that could not be kept running. The text grows with the output, so that it stays
// legible on a 4K screen.
#include <string>
#include <vector>

namespace pelorix::lock {

class SharedFrame;

// Where the guard finds its font (Debian's fonts-dejavu-core).
inline constexpr char NoticeFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Draws `lines` (UTF-8), centred, white on black, over the whole frame. False when the font
// cannot be loaded: the frame is then left black.
bool DrawNotice(SharedFrame& frame, const std::vector<std::string>& lines,
                const char* fontFile = NoticeFont);

// The text size for a frame `height` pixels high.
int NoticePixelSize(int height);

} // namespace pelorix::lock
