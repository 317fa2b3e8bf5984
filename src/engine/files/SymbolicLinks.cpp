/*
 * Resolves a path to a folder and a name by walking it component by component, following a
 * symbolic link only where mayFollow allows it, then opens that folder through the kernel with no
 * link allowed anywhere on its path. resolveTrusted keeps a stack of components still to walk: a
 * link's target is pushed onto it, an absolute target restarting from the root, and ".." drops the
 * last resolved component. trustedPlace splits the result into folder and name and returns the
 * open folder, so later calls act through its descriptor.
 */
#include "SymbolicLinks.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MostLinks = 40; // as the kernel's own limit

// A link is followed when the caller owns it, when its folder is not both sticky and writable by
// others, or when that folder's owner also owns the link; the empty folder stands for the root.
bool mayFollow(const std::string &folder, const struct stat &linkStatus)
{
    if (linkStatus.st_uid == ::geteuid())
        return true;
    struct stat status;
    if (::stat(folder.empty() ? "/" : folder.c_str(), &status) != 0)
        return false;
    const bool sharedSticky = (status.st_mode & S_ISVTX) && (status.st_mode & S_IWOTH);
    return !sharedSticky || status.st_uid == linkStatus.st_uid;
}

bool readLink(const std::string &link, std::size_t sizeHint, std::string &target)
{
    // readlink truncates without saying so, so a result that fills the whole buffer may be cut
    // short and the buffer doubles; a hint of 300 gives 301 bytes, and 300 read is accepted.
    target.resize(std::max<std::size_t>(sizeHint, 255) + 1);
    ssize_t n;
    while ((n = ::readlink(link.c_str(), target.data(), target.size())) == ssize_t(target.size()))
        target.resize(target.size() * 2);
    if (n < 0)
        return false;
    target.resize(std::size_t(n));
    return true;
}

// The components still to walk, the next one last.
void pushComponents(std::vector<std::string> &pending, const std::string &path)
{
    // Leading, doubled and trailing slashes give empty parts, dropped below with "."; "a/./b//c"
    // leaves "c", "b", "a" on the stack, "a" taken next.
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t slash = path.find('/', from);
        parts.push_back(path.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        if (!part->empty() && *part != ".")
            pending.push_back(*part);
    }
}

// Empty for the root, as the walk builds paths; nothing with errno set.
std::optional<std::string> currentFolder()
{
    std::string folder(4096, '\0');
    // getcwd fails with ERANGE only while the buffer is too small.
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE)
            return std::nullopt;
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    return folder == "/" ? std::string() : folder;
}

// The folder open with no link anywhere on its path (the kernel checks that, as it opens it).
int openWithoutLinks(const std::string &folder, int flags)
{
    open_how how = {};
    how.flags = std::uint64_t(flags | O_DIRECTORY | O_CLOEXEC);
    // With RESOLVE_NO_SYMLINKS any link on the path makes the open fail with ELOOP.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd = int(Posix::retryInterrupted([&] { return ::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how); }));
    // ENOSYS means the kernel has no openat2.
    if (fd >= 0 || errno != ENOSYS)
        return fd;
    // A kernel before 5.6: the path was resolved just now, without links.
    return Posix::retryInterrupted([&] { return ::open(folder.c_str(), flags | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW); });
}

} // namespace

namespace SymbolicLinks {

bool resolveTrusted(std::string &path)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // Walked from the root: ".." after a link means the folder the link stands in.
    std::string resolved;
    if (path.front() != '/') {
        const std::optional<std::string> here = currentFolder();
        if (!here)
            return false;
        resolved = *here;
    }
    std::vector<std::string> pending;
    pushComponents(pending, path);
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == "..") {
            // resolved holds no link, so cutting its last component matches the kernel's "..":
            // "/a/b" becomes "/a", and the root stays "".
            const std::size_t slash = resolved.rfind('/');
            resolved.resize(slash == std::string::npos ? 0 : slash);
            continue;
        }
        const std::string candidate = resolved + '/' + part;
        struct stat status;
        if (::lstat(candidate.c_str(), &status) != 0) {
            // Only the file itself may be missing: a write makes it.
            if (errno != ENOENT || !pending.empty())
                return false;
            resolved = candidate;
            break;
        }
        // A component that is no folder is still taken; the next lstat below it then fails.
        if (!S_ISLNK(status.st_mode)) {
            resolved = candidate;
            continue;
        }
        if (++links > MostLinks) {
            errno = ELOOP;
            return false;
        }
        if (!mayFollow(resolved, status)) {
            errno = EACCES;
            return false;
        }
        std::string target;
        if (!readLink(candidate, std::size_t(status.st_size), target))
            return false;
        // A relative target continues from the link's own folder, which resolved still holds.
        if (!target.empty() && target.front() == '/')
            resolved.clear();
        pushComponents(pending, target);
    }
    path = resolved.empty() ? "/" : resolved;
    return true;
}

std::optional<Place> trustedPlace(const std::string &path)
{
    std::string resolved = path;
    if (!resolveTrusted(resolved))
        return std::nullopt;
    Place place;
    place.folderPath = Posix::folderOf(resolved);
    place.name = Posix::fileNameOf(resolved);
    // Empty only for a path that resolves to the root.
    if (place.name.empty()) {
        errno = EISDIR;
        return std::nullopt;
    }
    int fd = openWithoutLinks(place.folderPath, O_RDONLY);
    if (fd < 0 && errno == EACCES)
        fd = openWithoutLinks(place.folderPath, O_PATH); // a folder the caller may enter but not list
    if (fd < 0) {
        // A link met in the folder's path is reported as refused, as a refused link is in
        // resolveTrusted.
        if (errno == ELOOP)
            errno = EACCES;
        return std::nullopt;
    }
    place.folder.reset(fd);
    return place;
}

} // namespace SymbolicLinks
