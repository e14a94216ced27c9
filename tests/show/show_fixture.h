#pragma once
// A picture folder with the seventeen files of the script (small plain JPEGs of the right
// sizes) and show flags as RunShow leaves them.
#include <QString>
#include <QTemporaryDir>

namespace pelorix::test {

// Writes the seventeen pictures into `dir` (with a trailing "/").
void WritePictures(const QString& dir);

// Settings and flags for a show: imageDir, display time 1, a quick effect, protection off.
void ResetShowGlobals(const QString& pictureDir);

} // namespace pelorix::test
