#include "AtomicFile.h"

#include "FileMetadata.h"
#include "InPlaceWrite.h"
#include "PieceCopy.h"
#include "Posix.h"
#include "SymbolicLinks.h"
#include "TemporaryFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// NOTE: written with POSIX calls rather than QSaveFile, which keeps neither the owner nor the
// extended attributes, nor syncs the folder, nor tells the identity of the file it wrote.

namespace {

using Posix::failWrite;

// NOTE: umask() can only be read by setting it, and Qt runs threads of its own that may create a
// file in that instant; the kernel tells the mask in /proc instead. Without /proc the new file is
// the caller's alone: more private than asked is safe, more open is not.
mode_t newFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            bool ok = false;
            const mode_t mask = mode_t(line.mid(6).trimmed().toUInt(&ok, 8));
            if (line.startsWith("Umask:") && ok)
                return 0666 & ~mask;
        }
    }
    return 0600;
}

// The file to be replaced, open for reading and writing: opening it is the test of the
// caller's right to write it. Nothing is open where no file is.
struct OldFile
{
    Posix::Descriptor fd;
    struct stat status = {};
    bool exists() const { return fd.get() >= 0; }
};

void openOldFile(const QString &path, const QByteArray &target, OldFile &old)
{
    if (::stat(target.constData(), &old.status) != 0) {
        if (errno != ENOENT)
            failWrite(path, errno);
        return;
    }
    if (!S_ISREG(old.status.st_mode))
        failWrite(path, S_ISDIR(old.status.st_mode) ? EISDIR : EINVAL);
    // A file without any write bit is read-only for root too.
    if ((old.status.st_mode & 0222) == 0)
        failWrite(path, EACCES);
    // NOFOLLOW: the name was resolved; a link put there since is not followed.
    old.fd.reset(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (!old.exists())
        failWrite(path, errno);
    if (::fstat(old.fd.get(), &old.status) != 0)
        failWrite(path, errno);
    if (!S_ISREG(old.status.st_mode))
        failWrite(path, EINVAL);
}

// Whether a failed rename leaves the file itself writable: a mount point, a folder that
// allows no renames.
bool renameRefused(int error)
{
    return error == EBUSY || error == EXDEV || error == EPERM || error == EACCES;
}

bool stillAsRead(const OldFile &old, const AtomicFile::ReadContent &read)
{
    struct stat now;
    return ::fstat(old.fd.get(), &now) == 0 && FileAccess::identityOf(now) == read.identity;
}

// The new content into fd: copied where the old file still holds what was read, else from memory.
bool writeContent(int fd, const std::vector<QByteArrayView> &pieces, const OldFile &old,
                  const AtomicFile::ReadContent *read)
{
    if (!read || !old.exists() || read->bytes.size() != read->identity.size
        || FileAccess::identityOf(old.status) != read->identity)
        return Posix::writeAll(fd, pieces);
    if (!PieceCopy::write(fd, pieces, { old.fd.get(), read->bytes }))
        return false;
    // A writer that takes no lock may have changed the old file while it was copied; the pieces
    // in memory are what the plan holds, so they are written over the copy.
    return stillAsRead(old, *read) || Posix::writeAll(fd, pieces);
}

FileIdentity identityOf(int fd)
{
    struct stat now;
    if (::fstat(fd, &now) != 0) {
        // The write succeeded; an identity that matches nothing makes the next read look again.
        return FileIdentity();
    }
    return FileAccess::identityOf(now);
}

FileIdentity replace(const QString &path, const std::vector<QByteArrayView> &pieces,
                     const AtomicFile::ReadContent *read)
{
    QByteArray target = QFile::encodeName(path);
    if (!SymbolicLinks::resolveTrusted(target))
        failWrite(path, errno);
    OldFile old;
    openOldFile(path, target, old);
    // A rename would split the links apart.
    if (old.exists() && old.status.st_nlink > 1)
        return InPlaceWrite::rewrite(path, old.fd.get(), pieces);

    const QByteArray folder = Posix::folderOf(target);
    // A short name: a long file name plus a suffix must not exceed the name limit.
    TemporaryFile temporary(folder, '.' + Posix::fileNameOf(target).left(64) + '.');
    if (!temporary.valid()) {
        if (old.exists())
            return InPlaceWrite::rewrite(path, old.fd.get(), pieces);
        failWrite(path, errno);
    }
    if (!writeContent(temporary.fd(), pieces, old, read))
        failWrite(path, errno);
    // After the bytes: writing clears set-user-ID bits and file capabilities.
    if (old.exists()) {
        if (!FileMetadata::copy(old.fd.get(), old.status, temporary.fd())) {
            temporary.discard();
            return InPlaceWrite::rewrite(path, old.fd.get(), pieces);
        }
    } else if (::fchmod(temporary.fd(), newFileMode()) != 0) {
        failWrite(path, errno);
    }
    if (::fsync(temporary.fd()) != 0)
        failWrite(path, errno);
    if (!temporary.replace(target)) {
        const int error = errno;
        if (old.exists() && renameRefused(error)) {
            temporary.discard();
            return InPlaceWrite::rewrite(path, old.fd.get(), pieces);
        }
        failWrite(path, error);
    }
    const FileIdentity identity = identityOf(temporary.fd());
    Posix::syncFolder(folder);
    return identity;
}

} // namespace

namespace AtomicFile {

FileIdentity write(const QString &path, const std::vector<QByteArrayView> &pieces)
{
    return replace(path, pieces, nullptr);
}

FileIdentity write(const QString &path, const std::vector<QByteArrayView> &pieces, const ReadContent &read)
{
    return replace(path, pieces, &read);
}

FileIdentity write(const QString &path, QByteArrayView bytes)
{
    return write(path, std::vector<QByteArrayView>{ bytes });
}

} // namespace AtomicFile
