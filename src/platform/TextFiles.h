#pragma once

#include "IniError.h"

#include <QByteArrayList>
#include <QString>

// A failed text file operation; code is the error number of the message table
// (2 "File not found", 3 "Invalid filename", 4 "Too many open files", 5 "File access denied",
// otherwise "I/O error <code>"), path the file it is about.
class InOutError : public IniError
{
public:
    explicit InOutError(int code, const QString &path = {});
    int code() const { return m_code; }
    const QString &path() const { return m_path; }

private:
    int m_code;
    QString m_path;
};

// Which part of a path a "no such entry" error (ENOENT) is about.
enum class MissingPart { Folder, File };

// The message table's code for a Linux error number (errno) from opening or writing a file.
int inOutErrorCode(int errnoValue, MissingPart missing = MissingPart::Folder);

// Writes each line followed by CR LF at the end of the file at path, creating it when missing.
// A run of end-of-file marks (byte 26) that ends the file is cut off first, and a CR LF goes
// before the lines when the text then ends without a line break.
// A file that begins with a UTF-16 byte-order mark gets the lines, given in UTF-8, in UTF-16 of
// its byte order; one of an odd size, UTF-32 text and UTF-16 text without a mark are refused
// with WriteError "Unable to write to <path>" and the reason.
// On failure the file is left as it was (a file this call created is removed) and InOutError is thrown.
void appendToTextFile(const QByteArrayList &lines, const QString &path);
