#pragma once
// Profile (INI) files with the Windows profile semantics: section and key names compare
// without regard to case, the first matching section and key win, blanks around a value are
// dropped, and a write changes one value while every other line stays as it was.
#include <QByteArray>
#include <QString>

namespace pelorix {

// Copies at most size - 1 characters of the value (or of def when the file, section or key
// is missing) into out and returns the number copied.
int GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                            QString& out, int size, const QString& fileName);

// Replaces the value of the first matching key, adds a missing key at the end of its section
// and a missing section at the end of the file. The file is replaced atomically, keeps its
// permissions, and is created readable by its owner only. Returns false when it failed.
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName);

// While one lives, the writes to its file are made in memory and the file is replaced once, by
// commit(): a program that writes many keys at its end flushes the disk once, not once a key.
// From the first read or write to commit() the batch holds the folder's lock, so two programs
// that save at once each change the text the other left, not a copy read before it was replaced.
// A batch left without commit() drops its writes. One batch at a time.
class ProfileWriteBatch {
  public:
    explicit ProfileWriteBatch(QString fileName);
    ~ProfileWriteBatch();
    ProfileWriteBatch(const ProfileWriteBatch&) = delete;
    ProfileWriteBatch& operator=(const ProfileWriteBatch&) = delete;

    // The file's text as the batch will change it: whether it holds the key, and its value (def
    // when it does not), with the rules of GetPrivateProfileString but no length limit.
    bool has(const QString& section, const QString& key);
    QString read(const QString& section, const QString& key, const QString& def = {});

    // The replaced file is readable by its owner only, whatever the old one allowed.
    void setOwnerOnly(bool ownerOnly) { ownerOnly_ = ownerOnly; }

    // Replaces the file with every write made; false when that failed or a write could not be
    // made (the file could not be read). The old file is then as it was.
    bool commit();
    // Why the batch failed, as the system says it ("Permission denied"); empty while it has not.
    QString errorString() const { return error_; }

  private:
    friend bool WritePrivateProfileString(const QString&, const QString&, const QString&,
                                          const QString&);
    bool load();
    bool write(const QString& section, const QString& key, const QString& value);

    QString fileName_;
    QByteArray text_;
    QString error_;
    int folderLock_ = -1;
    bool loaded_ = false;
    bool failed_ = false;
    bool written_ = false;
    bool ownerOnly_ = false;
};

// The same rules on text in memory, for tests and for the functions above.
QString ProfileRead(const QString& text, const QString& section, const QString& key,
                    const QString& def);
QString ProfileWrite(const QString& text, const QString& section, const QString& key,
                     const QString& value);
// The same on the file's bytes: lines that are not UTF-8 stay byte for byte as they were.
QByteArray ProfileReadBytes(const QByteArray& text, const QString& section, const QString& key,
                            const QString& def);
QByteArray ProfileWriteBytes(const QByteArray& text, const QString& section, const QString& key,
                             const QString& value);

} // namespace pelorix
