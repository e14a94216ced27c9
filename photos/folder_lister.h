#pragma once
// Finding the picture files of a folder and its subfolders, handed on in batches as they are
// found, so that a show can start on the first batch while the rest of a large tree is still
// read.
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace pelorix {

// More files than any picture folder holds; the listing ends there, so a folder such as the
// whole disk cannot fill the memory with names.
inline constexpr int MaxListedFiles = 100'000;

// Name patterns ("*.jpg", ...) of the formats Qt's image readers (plug-ins included) read.
QStringList PictureNamePatterns();

// Lists the files under `folder` whose names match the patterns, subfolders included (hidden
// files and folders, and links to folders, left out, so a link cannot lead round in a circle).
// The first batch goes as soon as it is full or the walk has run a few milliseconds, so the
// show can start on a photo drawn from many; later ones go in batches too. Returns when
// the tree has been walked, MaxListedFiles were found, or `stop` turned true.
void ListPictureFiles(const QString& folder, const std::atomic<bool>& stop,
                      const std::function<void(const QStringList&)>& batch);

} // namespace pelorix
