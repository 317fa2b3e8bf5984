#include "SymbolicLinks.h"

#include <QByteArrayList>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int MostLinks = 40; // as the kernel's own limit

bool mayFollow(const QByteArray &folder, const struct stat &linkStatus)
{
    if (linkStatus.st_uid == ::geteuid())
        return true;
    struct stat status;
    if (::stat(folder.isEmpty() ? "/" : folder.constData(), &status) != 0)
        return false;
    const bool sharedSticky = (status.st_mode & S_ISVTX) && (status.st_mode & S_IWOTH);
    return !sharedSticky || status.st_uid == linkStatus.st_uid;
}

bool readLink(const QByteArray &link, qsizetype sizeHint, QByteArray &target)
{
    target = QByteArray(qMax<qsizetype>(sizeHint, 255) + 1, Qt::Uninitialized);
    ssize_t n;
    while ((n = ::readlink(link.constData(), target.data(), size_t(target.size()))) == target.size())
        target.resize(target.size() * 2);
    if (n < 0)
        return false;
    target.truncate(n);
    return true;
}

// The components still to walk, the next one last.
void pushComponents(QByteArrayList &pending, const QByteArray &path)
{
    const QByteArrayList parts = path.split('/');
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        if (!part->isEmpty() && *part != ".")
            pending.append(*part);
    }
}

// Empty for the root, as the walk builds paths; nothing with errno set.
std::optional<QByteArray> currentFolder()
{
    QByteArray folder(4096, Qt::Uninitialized);
    while (!::getcwd(folder.data(), size_t(folder.size()))) {
        if (errno != ERANGE)
            return std::nullopt;
        folder.resize(folder.size() * 2);
    }
    folder.truncate(qsizetype(qstrlen(folder.constData())));
    return folder == "/" ? QByteArray() : folder;
}

// The folder open with no link anywhere on its path (the kernel checks that, as it opens it).
int openWithoutLinks(const QByteArray &folder, int flags)
{
    open_how how = {};
    how.flags = quint64(flags | O_DIRECTORY | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd = int(Posix::retryInterrupted([&] { return ::syscall(SYS_openat2, AT_FDCWD, folder.constData(), &how, sizeof how); }));
    if (fd >= 0 || errno != ENOSYS)
        return fd;
    // A kernel before 5.6: the path was resolved just now, without links.
    return Posix::retryInterrupted([&] { return ::open(folder.constData(), flags | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW); });
}

} // namespace

namespace SymbolicLinks {

bool resolveTrusted(QByteArray &path)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    // Walked from the root: ".." after a link means the folder the link stands in.
    QByteArray resolved;
    if (!path.startsWith('/')) {
        const std::optional<QByteArray> here = currentFolder();
        if (!here)
            return false;
        resolved = *here;
    }
    QByteArrayList pending;
    pushComponents(pending, path);
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeLast();
        if (part == "..") {
            resolved.truncate(qMax<qsizetype>(resolved.lastIndexOf('/'), 0));
            continue;
        }
        const QByteArray candidate = resolved + '/' + part;
        struct stat status;
        if (::lstat(candidate.constData(), &status) != 0) {
            // Only the file itself may be missing: a write makes it.
            if (errno != ENOENT || !pending.isEmpty())
                return false;
            resolved = candidate;
            break;
        }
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
        QByteArray target;
        if (!readLink(candidate, qsizetype(status.st_size), target))
            return false;
        if (target.startsWith('/'))
            resolved.clear();
        pushComponents(pending, target);
    }
    path = resolved.isEmpty() ? QByteArrayLiteral("/") : resolved;
    return true;
}

std::optional<Place> trustedPlace(const QByteArray &path)
{
    QByteArray resolved = path;
    if (!resolveTrusted(resolved))
        return std::nullopt;
    Place place;
    place.folderPath = Posix::folderOf(resolved);
    place.name = Posix::fileNameOf(resolved);
    if (place.name.isEmpty()) {
        errno = EISDIR;
        return std::nullopt;
    }
    int fd = openWithoutLinks(place.folderPath, O_RDONLY);
    if (fd < 0 && errno == EACCES)
        fd = openWithoutLinks(place.folderPath, O_PATH); // a folder the caller may enter but not list
    if (fd < 0) {
        if (errno == ELOOP)
            errno = EACCES;
        return std::nullopt;
    }
    place.folder.reset(fd);
    return place;
}

} // namespace SymbolicLinks
