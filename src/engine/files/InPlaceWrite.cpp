#include "InPlaceWrite.h"

#include "IniError.h"
#include "Posix.h"
#include "RecoveryCopy.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Extends the file to the new size without touching its old bytes, so that a full disk shows
// here. Where the file system cannot reserve space, the new tail is written beyond the old end.
bool makeRoom(int fd, const std::vector<std::string_view> &pieces, off_t oldSize, off_t newSize)
{
    if (newSize <= oldSize)
        return true;
    if (::fallocate(fd, 0, oldSize, newSize - oldSize) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    return Posix::writeRange(fd, pieces, oldSize, newSize) && ::fdatasync(fd) == 0;
}

// Cuts off what is left of the old bytes past the new end. A program that takes no lock may
// have appended to the file while it was rewritten: what it added stays, after the new bytes.
bool cutOldTail(int fd, off_t oldSize, off_t newSize)
{
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return false;
    off_t end = newSize;
    if (now.st_size > oldSize) {
        const off_t appended = now.st_size - oldSize;
        const std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(std::size_t(appended));
        if (!Posix::readAt(fd, bytes.get(), appended, oldSize)
            || !Posix::writeAt(fd, std::string_view(bytes.get(), std::size_t(appended)), newSize))
            return false;
        end += appended;
    }
    return ::ftruncate(fd, end) == 0;
}

bool overwrite(int fd, const std::vector<std::string_view> &pieces, off_t oldSize, off_t newSize)
{
    return Posix::writeRange(fd, pieces, 0, newSize) && (newSize >= oldSize || cutOldTail(fd, oldSize, newSize))
        && ::fsync(fd) == 0;
}

bool restore(int fd, std::string_view old)
{
    return Posix::writeAll(fd, { old }) && ::ftruncate(fd, off_t(old.size())) == 0
        && ::fsync(fd) == 0;
}

} // namespace

namespace InPlaceWrite {

std::optional<FileIdentity> rewrite(const std::string &path, int fd, const struct stat &status,
                                    std::string_view oldBytes, const std::vector<std::string_view> &pieces,
                                    const std::function<bool()> &stillPlanned)
{
    RecoveryCopy copy(Posix::fileNameOf(path), status, oldBytes);
    if (!copy.made()) {
        throw WriteError("Unable to write to " + path,
                         std::string("no recovery copy could be kept: ") + std::strerror(errno));
    }
    // A program that takes no lock may have changed the file while it was copied.
    if (!stillPlanned()) {
        copy.remove();
        return std::nullopt;
    }

    const off_t oldSize = off_t(oldBytes.size());
    const off_t newSize = Posix::sizeOf(pieces);
    if (!makeRoom(fd, pieces, oldSize, newSize)) {
        const int error = errno;
        if (::ftruncate(fd, oldSize) != 0) {
            // Only bytes beyond the old end were written; the error below is what matters.
        }
        copy.remove();
        Posix::failWrite(path, error);
    }
    if (!overwrite(fd, pieces, oldSize, newSize)) {
        const std::string reason = std::strerror(errno);
        if (restore(fd, oldBytes)) {
            copy.remove();
            throw WriteError("Unable to write to " + path, reason);
        }
        throw WriteError("Unable to write to " + path,
                         reason + "; the file may be damaged, its old content is in " + copy.path());
    }
    copy.remove();
    RecoveryCopy::removeAll(status); // those of writers killed before they were done
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return FileIdentity(); // written; an identity that matches nothing makes the next read look again
    return FileAccess::identityOf(now);
}

} // namespace InPlaceWrite
