/*
 * Wraps POSIX file handling: an owning descriptor that closes what it holds, splitting a path into
 * folder and file name, positional writes of a list of byte pieces laid end to end, and an fsync
 * of a folder. writeRange treats the pieces as one stream and writes only offsets from to to, each
 * byte at its own file offset; writeAll covers the whole stream. Failures come back as false with
 * errno set, or as a WriteError from failWrite.
 */
#include "PosixFile.h"

#include "IniError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace PosixFile {

Descriptor::~Descriptor()
{
    reset();
}

// Closes any descriptor held before taking fd in its place.
void Descriptor::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

void failWrite(const QString &path, int error)
{
    throw WriteError("Unable to write to " + path.toStdString(), std::strerror(error));
}

// Example: "a/b/c" gives "a/b", "/a" gives "/", and "c" gives ".".
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray fileNameOf(const QByteArray &path)
{
    // With no slash lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf('/') + 1);
}

off_t sizeOf(const std::vector<QByteArrayView> &pieces)
{
    off_t size = 0;
    for (const QByteArrayView piece : pieces)
        size += off_t(piece.size());
    return size;
}

bool writeRange(int fd, const std::vector<QByteArrayView> &pieces, off_t from, off_t to)
{
    off_t pieceStart = 0;
    for (const QByteArrayView piece : pieces) {
        const off_t pieceEnd = pieceStart + off_t(piece.size());
        // Clips the range to this piece. With pieces of 3 and 5 bytes and range 2..6, the first
        // writes offset 2 and the second offsets 3..6 from its bytes 0..3.
        off_t at = qMax(from, pieceStart);
        const off_t end = qMin(to, pieceEnd);
        while (at < end) {
            const ssize_t n = ::pwrite(fd, piece.data() + (at - pieceStart), size_t(end - at), at);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            // A write of nothing would loop forever, so it is reported as EIO.
            if (n == 0) {
                errno = EIO;
                return false;
            }
            at += n;
        }
        pieceStart = pieceEnd;
    }
    return true;
}

bool writeAll(int fd, const std::vector<QByteArrayView> &pieces)
{
    return writeRange(fd, pieces, 0, sizeOf(pieces));
}

void syncFolder(const QByteArray &folder)
{
    // Any failure to open or sync is ignored and nothing is reported.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace PosixFile
