#pragma once
// Runtime errors: every failure the program reports carries the forms runtime's error number
// and its description text, so the error traps and the messages stay as the users know them.
#include <QString>
#include <stdexcept>

namespace pelorix {

enum ErrorNumber : int {
    ErrIllegalFunctionCall = 5,
    ErrOverflow = 6,
    ErrOutOfMemory = 7,
    ErrTypeMismatch = 13,
    ErrBadFileName = 52,
    ErrFileNotFound = 53,
    ErrPathFileAccess = 75,
    ErrPathNotFound = 76,
    ErrInvalidFileFormat = 321,
    ErrInvalidPropertyValue = 380,
};

class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(int number, const QString& description = {});
    int number() const { return number_; }
    QString description() const { return description_; }

private:
    int number_;
    QString description_;
};

// The runtime's description for an error number ("Overflow", "Type mismatch", ...).
QString ErrorDescription(int number);

[[noreturn]] void Raise(int number);

// The current error (the runtime's Err object): what the last trapped failure was.
struct CurrentError {
    int number = 0;
    QString description;
};
CurrentError& Err();

// Records any exception in flight as the current error (std::bad_alloc counts as 7).
void SetErrFromCurrentException();

} // namespace pelorix
