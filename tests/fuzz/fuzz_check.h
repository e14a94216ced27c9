#pragma once
// What every fuzz target shares: a property check that stops the run with the input kept (a
// failed check is a finding, like a crash), and the input as text.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "fuzz property failed: %s at %s:%d\n", #condition, __FILE__,      \
                         __LINE__);                                                                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

inline QByteArray Bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Cuts the first `count` lines off the input: they choose what the target does with the rest.
inline QList<QByteArray> HeaderLines(QByteArray& input, int count) {
    QList<QByteArray> lines;
    for (int i = 0; i < count; ++i) {
        const qsizetype nl = input.indexOf('\n');
        if (nl < 0) {
            lines.append(input);
            input.clear();
        } else {
            lines.append(input.left(nl));
            input.remove(0, nl + 1);
        }
    }
    return lines;
}

// Where a target writes its files: a memory file system when there is one, since every settings
// write is synced to disk.
inline QString ScratchFolder() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
}

// Qt's warnings about hostile input ("QBuffer::seek: Invalid pos", libjpeg's complaints) are
// expected by the million; printing them would only slow the run. Fatal messages still abort.
inline void QuietQtWarnings() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
            std::abort();
        }
    });
}

} // namespace fuzz
