/*
 * Builds file identities from stat results and opens files for reading. open refuses anything but
 * a regular file and takes a shared lock through FileLock. It then stats again under the lock, so
 * the identity matches the bytes then read. A path that names nothing gives nothing rather than an
 * error.
 */
#include "FileIdentity.h"

#include "FileLock.h"
#include "IniError.h"
#include "Posix.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ENOTDIR also means nothing is there: a part of the path is not a folder.
bool missing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

} // namespace

namespace FileAccess {

// Both times are kept to the nanosecond, so a rewrite within the same second still shows.
FileIdentity identityOf(const struct stat &st)
{
    FileIdentity id;
    id.device = std::uint64_t(st.st_dev);
    id.inode = std::uint64_t(st.st_ino);
    id.size = std::int64_t(st.st_size);
    id.modifiedSeconds = std::int64_t(st.st_mtim.tv_sec);
    id.modifiedNanoseconds = std::int64_t(st.st_mtim.tv_nsec);
    id.changedSeconds = std::int64_t(st.st_ctim.tv_sec);
    id.changedNanoseconds = std::int64_t(st.st_ctim.tv_nsec);
    return id;
}

// stat follows symbolic links, so a link's target is what gets identified.
std::optional<FileIdentity> identify(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (missing(errno))
            return std::nullopt;
        Posix::failRead(path, errno);
    }
    return identityOf(st);
}

std::optional<OpenFile> open(const std::string &path, WhenLocked whenLocked)
{
    // O_NONBLOCK: opening a FIFO must not hang; it is refused below like any non-file.
    Posix::Descriptor fd(Posix::retryInterrupted(
        [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
    if (!fd.valid()) {
        if (missing(errno))
            return std::nullopt;
        Posix::failRead(path, errno);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        Posix::failRead(path, errno);
    if (S_ISDIR(st.st_mode))
        Posix::failRead(path, EISDIR);
    if (!S_ISREG(st.st_mode))
        Posix::failRead(path, EINVAL);
    // Under the Refuse choice another program's lock throws; otherwise a warning is printed and
    // the read goes on without the shared lock.
    if (!FileLock::shareForReading(fd.get(), st)) {
        if (whenLocked == WhenLocked::Refuse)
            throw ReadError("Unable to read " + path, "Locked by another program");
        std::fprintf(stderr, "%s: reading %s while another program holds its lock\n", program_invocation_short_name,
                     path.c_str());
    }
    // The identity it has now that no writer that locks is at work on it.
    if (::fstat(fd.get(), &st) != 0)
        Posix::failRead(path, errno);
    return OpenFile{ std::move(fd), identityOf(st) };
}

} // namespace FileAccess
