#include "Posix.h"

#include "IniError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Posix {

Descriptor::~Descriptor()
{
    reset();
}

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

void failRead(const QString &path, int error)
{
    throw ReadError("Unable to read " + path.toStdString(), std::strerror(error));
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray fileNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

bool writeAt(int fd, QByteArrayView bytes, off_t offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = retryInterrupted(
            [&] { return ::pwrite(fd, bytes.data() + done, size_t(bytes.size() - done), offset + off_t(done)); });
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

bool readAt(int fd, char *bytes, qsizetype size, off_t offset)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n =
            retryInterrupted([&] { return ::pread(fd, bytes + done, size_t(size - done), offset + off_t(done)); });
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += n;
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

bool writeRange(int fd, const std::vector<QByteArrayView> &pieces, off_t from, off_t to)
{
    off_t pieceStart = 0;
    for (const QByteArrayView piece : pieces) {
        const off_t pieceEnd = pieceStart + off_t(piece.size());
        const off_t start = qMax(from, pieceStart);
        const off_t end = qMin(to, pieceEnd);
        if (start < end && !writeAt(fd, piece.sliced(qsizetype(start - pieceStart), qsizetype(end - start)), start))
            return false;
        pieceStart = pieceEnd;
    }
    return true;
}

bool writeAll(int fd, const std::vector<QByteArrayView> &pieces)
{
    return writeRange(fd, pieces, 0, sizeOf(pieces));
}

} // namespace Posix
