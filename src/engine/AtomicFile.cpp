#include "AtomicFile.h"

#include "IniError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// NOTE: written with POSIX calls rather than QSaveFile, which neither keeps the owner, nor
// syncs the folder, nor tells the identity of the file it wrote.

namespace {

[[noreturn]] void fail(const QString &path, int error)
{
    throw WriteError("Unable to write to " + path.toStdString(), std::strerror(error));
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Follows a chain of symbolic links to the path that holds the bytes; a dangling link gives
// the path its target would have, where the write then creates the file.
bool resolveLinks(QByteArray &path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        QByteArray target(qMax<qsizetype>(qsizetype(st.st_size), 255) + 1, Qt::Uninitialized);
        ssize_t n;
        while ((n = ::readlink(path.constData(), target.data(), size_t(target.size()))) == target.size())
            target.resize(target.size() * 2);
        if (n < 0)
            return false;
        target.truncate(n);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    errno = ELOOP;
    return false;
}

bool writeAll(int fd, const std::vector<QByteArrayView> &pieces)
{
    off_t at = 0;
    for (const QByteArrayView piece : pieces) {
        const char *p = piece.data();
        qsizetype left = piece.size();
        while (left > 0) {
            const ssize_t n = ::pwrite(fd, p, size_t(left), at);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            p += n;
            at += n;
            left -= n;
        }
    }
    return true;
}

off_t sizeOf(const std::vector<QByteArrayView> &pieces)
{
    off_t size = 0;
    for (const QByteArrayView piece : pieces)
        size += off_t(piece.size());
    return size;
}

mode_t newFileMode()
{
    // NOTE: umask() can only be read by setting it; the program has one thread.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void syncFolder(const QByteArray &folder)
{
    // Makes the rename itself durable; a folder that cannot be opened is no reason to fail.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The fallback where no temporary file can be made or renamed: weaker, since a crash halfway
// leaves a mixed file, but space is reserved first so that a full disk fails before any byte
// changes.
FileIdentity writeInPlace(const QString &path, const QByteArray &target, const std::vector<QByteArrayView> &pieces,
                          bool existed)
{
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (existed ? 0 : O_CREAT | O_EXCL);
    const int fd = ::open(target.constData(), flags, 0666);
    if (fd < 0)
        fail(path, errno);
    auto abandon = [&](int error) {
        ::close(fd);
        if (!existed)
            ::unlink(target.constData());
        fail(path, error);
    };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        abandon(errno);
    const off_t oldSize = st.st_size;
    const off_t newSize = sizeOf(pieces);
    if (newSize > oldSize && ::fallocate(fd, 0, oldSize, newSize - oldSize) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        if (::ftruncate(fd, oldSize) != 0) {
            // Nothing more can be done; the error below is what the user needs to see.
        }
        abandon(error);
    }
    if (!writeAll(fd, pieces) || ::ftruncate(fd, newSize) != 0 || ::fsync(fd) != 0
        || ::fstat(fd, &st) != 0)
        abandon(errno);
    ::close(fd);
    return FileAccess::identityOf(st);
}

} // namespace

namespace AtomicFile {

FileIdentity write(const QString &path, const std::vector<QByteArrayView> &pieces)
{
    QByteArray target = QFile::encodeName(path);
    if (!resolveLinks(target))
        fail(path, errno);
    struct stat old;
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (!existed && errno != ENOENT)
        fail(path, errno);
    if (existed && !S_ISREG(old.st_mode))
        fail(path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);

    const QByteArray folder = folderOf(target);
    // A short name: a long file name plus a suffix must not exceed the name limit.
    const QByteArray base = target.mid(target.lastIndexOf('/') + 1).left(64);
    QByteArray temporary = folder + "/." + base + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return writeInPlace(path, target, pieces, existed);
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        fail(path, error);
    };
    if (existed) {
        // Owner first: chown clears the set-user-ID bits that fchmod then restores.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
            // Not allowed: the new file keeps our owner, as any editor's would.
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            abandon(errno);
    } else if (::fchmod(fd, newFileMode()) != 0) {
        abandon(errno);
    }
    if (!writeAll(fd, pieces) || ::fsync(fd) != 0)
        abandon(errno);
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        // The name cannot be replaced (a mount point, a folder that allows no renames) but the
        // file itself may still be writable.
        if (error == EBUSY || error == EXDEV || error == EPERM || error == EACCES) {
            ::close(fd);
            ::unlink(temporary.constData());
            return writeInPlace(path, target, pieces, existed);
        }
        abandon(error);
    }
    struct stat now;
    const bool known = ::fstat(fd, &now) == 0;
    ::close(fd);
    syncFolder(folder);
    if (!known) {
        // The write succeeded; an identity that matches nothing makes the next read look again.
        return FileIdentity();
    }
    return FileAccess::identityOf(now);
}

FileIdentity write(const QString &path, QByteArrayView bytes)
{
    return write(path, std::vector<QByteArrayView>{ bytes });
}

} // namespace AtomicFile
