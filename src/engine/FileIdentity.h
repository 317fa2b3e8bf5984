#pragma once

#include "Posix.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct stat;

// One version of a file on disk. Any change to the file, by this program or another, alters at
// least one field, so an equal identity means the bytes read earlier are still the file's.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedSeconds = 0;
    qint64 changedNanoseconds = 0;

    bool operator==(const FileIdentity &) const = default;
};

// A file's bytes with the identity they were read under.
struct FileContents
{
    QByteArray bytes;
    FileIdentity identity;
};

// A regular file open for reading, with the identity it had when it was opened.
struct OpenFile
{
    Posix::Descriptor fd;
    FileIdentity identity;
};

namespace FileAccess {

FileIdentity identityOf(const struct stat &st);

// Nothing when the file does not exist, nor can (a parent is no folder); ReadError otherwise.
std::optional<FileIdentity> identify(const QString &path);
// Nothing when the file does not exist; ReadError "Unable to read <path>" when it cannot be read.
std::optional<FileContents> read(const QString &path);
// The same, for reading it as it goes.
std::optional<OpenFile> open(const QString &path);

} // namespace FileAccess
