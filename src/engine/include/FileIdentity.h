#pragma once

#include "Posix.h"

#include <cstdint>
#include <optional>
#include <string>

struct stat;

// One version of a file on disk. Any change to the file, by this program or another, alters at
// least one field, so an equal identity means the bytes read earlier are still the file's.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool operator==(const FileIdentity &) const = default;
};

// A regular file open for reading, with the identity it had when it was opened.
struct OpenFile
{
    Posix::Descriptor fd;
    FileIdentity identity;
};

// Paths are the file system's own bytes.
namespace FileAccess {

FileIdentity identityOf(const struct stat &st);

// Nothing when the file does not exist, nor can (a parent is no folder); ReadError otherwise.
std::optional<FileIdentity> identify(const std::string &path);
// What a read does where a writer's lock stays held longer than a writer would wait: read the
// file as it is and say so on standard error, as a reader should, or fail with the reason
// "Locked by another program", as the read that plans a write should (its write would fail so).
enum class WhenLocked { ReadAnyway, Refuse };

// The file open for reading it as it goes, under its shared lock (FileLock::shareForReading),
// which lasts as long as it stays open: never read half rewritten. Nothing when the file does not
// exist; ReadError "Unable to read <path>" when it cannot be read.
std::optional<OpenFile> open(const std::string &path, WhenLocked whenLocked = WhenLocked::ReadAnyway);

} // namespace FileAccess
