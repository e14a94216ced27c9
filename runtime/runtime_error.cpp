#include "runtime_error.h"

#include <QHash>
#include <new>

namespace pelorix {

namespace {
const QHash<int, QString>& descriptions() {
    static const QHash<int, QString> table{
        {3, QStringLiteral("Return without GoSub")},
        {5, QStringLiteral("Illegal function call")},
        {6, QStringLiteral("Overflow")},
        {7, QStringLiteral("Out of memory")},
        {9, QStringLiteral("Subscript out of range")},
        {11, QStringLiteral("Division by zero")},
        {13, QStringLiteral("Type mismatch")},
        {52, QStringLiteral("Bad file name or number")},
        {53, QStringLiteral("File not found")},
        {57, QStringLiteral("Device I/O error")},
        {61, QStringLiteral("Disk full")},
        {68, QStringLiteral("Device unavailable")},
        {70, QStringLiteral("Permission denied")},
        {75, QStringLiteral("Path/File access error")},
        {76, QStringLiteral("Path not found")},
        {321, QStringLiteral("Invalid file format")},
        {380, QStringLiteral("Invalid property value")},
    };
    return table;
}
} // namespace

RuntimeError::RuntimeError(int number, const QString& description)
    : std::runtime_error(
          (description.isEmpty() ? ErrorDescription(number) : description).toStdString()),
      number_(number), description_(description.isEmpty() ? ErrorDescription(number) : description) {}

QString ErrorDescription(int number) {
    return descriptions().value(number, QStringLiteral("Application-defined or object-defined error"));
}

void Raise(int number) { throw RuntimeError(number); }

CurrentError& Err() {
    static CurrentError current;
    return current;
}

void SetErrFromCurrentException() {
    try {
        throw;
    } catch (const RuntimeError& e) {
        Err() = {e.number(), e.description()};
    } catch (const std::bad_alloc&) {
        Err() = {ErrOutOfMemory, ErrorDescription(ErrOutOfMemory)};
    } catch (const std::exception& e) {
        Err() = {ErrIllegalFunctionCall, ErrorDescription(ErrIllegalFunctionCall)};
    } catch (...) {
        Err() = {ErrIllegalFunctionCall, ErrorDescription(ErrIllegalFunctionCall)};
    }
}

} // namespace pelorix
