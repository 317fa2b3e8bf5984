#include "AtomicFile.h"

#include "InPlaceWrite.h"
#include "PosixFile.h"
#include "TemporaryFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// NOTE: written with POSIX calls rather than QSaveFile, which neither keeps the owner, nor
// syncs the folder, nor tells the identity of the file it wrote.

namespace {

using PosixFile::failWrite;
using PosixFile::folderOf;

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

mode_t newFileMode()
{
    // NOTE: umask() can only be read by setting it; the program has one thread.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Where no new file can take the name, the file itself is rewritten, with care.
FileIdentity writeInPlace(const QString &path, const QByteArray &target, const std::vector<QByteArrayView> &pieces,
                          bool existed, int error)
{
    if (!existed)
        failWrite(path, error);
    const PosixFile::Descriptor fd(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        failWrite(path, errno);
    return InPlaceWrite::rewrite(path, fd.get(), pieces);
}

} // namespace

namespace AtomicFile {

FileIdentity write(const QString &path, const std::vector<QByteArrayView> &pieces)
{
    QByteArray target = QFile::encodeName(path);
    if (!resolveLinks(target))
        failWrite(path, errno);
    struct stat old;
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (!existed && errno != ENOENT)
        failWrite(path, errno);
    if (existed && !S_ISREG(old.st_mode))
        failWrite(path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);

    const QByteArray folder = folderOf(target);
    // A short name: a long file name plus a suffix must not exceed the name limit.
    TemporaryFile temporary(folder, '.' + PosixFile::fileNameOf(target).left(64) + '.');
    if (!temporary.valid())
        return writeInPlace(path, target, pieces, existed, errno);
    const int fd = temporary.fd();
    if (existed) {
        // Owner first: chown clears the set-user-ID bits that fchmod then restores.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
            // Not allowed: the new file keeps our owner, as any editor's would.
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            failWrite(path, errno);
    } else if (::fchmod(fd, newFileMode()) != 0) {
        failWrite(path, errno);
    }
    if (!PosixFile::writeAll(fd, pieces) || ::fsync(fd) != 0)
        failWrite(path, errno);
    if (!temporary.replace(target)) {
        const int error = errno;
        // The name cannot be replaced (a mount point, a folder that allows no renames) but the
        // file itself may still be writable.
        if (error == EBUSY || error == EXDEV || error == EPERM || error == EACCES) {
            temporary.discard();
            return writeInPlace(path, target, pieces, existed, error);
        }
        failWrite(path, error);
    }
    struct stat now;
    const bool known = ::fstat(fd, &now) == 0;
    PosixFile::syncFolder(folder);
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
