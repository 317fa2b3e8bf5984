/*
 * Follows a chain of symbolic links one hop at a time with lstat and readlink, asking mayFollow
 * before each hop whether the link's owner and its folder allow it. Relative targets are joined
 * onto the link's folder.
 */
#include "SymbolicLinks.h"

#include "Posix.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A link of the effective user always passes; a folder that cannot be examined refuses.
bool mayFollow(const QByteArray &link, const struct stat &linkStatus)
{
    if (linkStatus.st_uid == ::geteuid())
        return true;
    struct stat folder;
    if (::stat(Posix::folderOf(link).constData(), &folder) != 0)
        return false;
    const bool sharedSticky = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !sharedSticky || folder.st_uid == linkStatus.st_uid;
}

} // namespace

namespace SymbolicLinks {

bool resolveTrusted(QByteArray &path)
{
    // Gives up with ELOOP after 40 hops.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        if (!mayFollow(path, st)) {
            errno = EACCES;
            return false;
        }
        // At least 256 bytes, since st_size may be 0; readlink filling the whole buffer may have
        // cut the target short, so it doubles and retries.
        QByteArray target(qMax<qsizetype>(qsizetype(st.st_size), 255) + 1, Qt::Uninitialized);
        ssize_t n;
        while ((n = ::readlink(path.constData(), target.data(), size_t(target.size()))) == target.size())
            target.resize(target.size() * 2);
        if (n < 0)
            return false;
        target.truncate(n);
        path = target.startsWith('/') ? target : Posix::folderOf(path) + '/' + target;
    }
    errno = ELOOP;
    return false;
}

} // namespace SymbolicLinks
