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
// What a read does where a writer's lock stays held longer than a writer would wait: read the
// file as it is and say so on standard error, as a reader should, or fail with the reason
// "Locked by another program", as the read that plans a write should (its write would fail so).
enum class WhenLocked { ReadAnyway, Refuse };

// Nothing when the file does not exist; ReadError "Unable to read <path>" when it cannot be read.
// Read under the file's shared lock (FileLock::shareForReading), so never half rewritten.
std::optional<FileContents> read(const QString &path, WhenLocked whenLocked = WhenLocked::ReadAnyway);
// The same, for reading it as it goes: the lock lasts as long as the file stays open.
std::optional<OpenFile> open(const QString &path, WhenLocked whenLocked = WhenLocked::ReadAnyway);

} // namespace FileAccess
