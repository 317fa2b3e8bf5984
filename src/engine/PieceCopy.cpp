#include "PieceCopy.h"

#include "Posix.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace {

// Where the piece starts in the source's bytes; -1 where it does not lie within them.
qsizetype offsetIn(QByteArrayView bytes, QByteArrayView piece)
{
    // As integers: the order of pointers into different arrays is unspecified.
    const std::uintptr_t start = std::uintptr_t(bytes.data());
    const std::uintptr_t at = std::uintptr_t(piece.data());
    if (piece.isEmpty() || piece.size() > bytes.size() || at < start
        || at - start > std::uintptr_t(bytes.size() - piece.size()))
        return -1;
    return qsizetype(at - start);
}

// Copies size bytes from offset from in one file to offset to in the other; how many it copied
// before the kernel stopped (a copy it does not support, a file that shrank).
qsizetype copyInKernel(int source, off_t from, int fd, off_t to, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        loff_t in = from + done;
        loff_t out = to + done;
        const ssize_t n = Posix::retryInterrupted(
            [&] { return ::copy_file_range(source, &in, fd, &out, size_t(size - done), 0); });
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

// Copies size bytes as copyInKernel does, through memory where the kernel stops. False with errno set.
bool copyRun(int source, off_t from, int fd, off_t to, qsizetype size)
{
    qsizetype done = copyInKernel(source, from, fd, to, size);
    if (done == size)
        return true;
    QByteArray buffer(qMin<qsizetype>(size - done, 1 << 20), Qt::Uninitialized);
    while (done < size) {
        const qsizetype n = qMin(buffer.size(), size - done);
        if (!Posix::readAt(source, buffer.data(), n, from + off_t(done))
            || !Posix::writeAt(fd, QByteArrayView(buffer.constData(), n), to + off_t(done)))
            return false;
        done += n;
    }
    return true;
}

} // namespace

namespace PieceCopy {

bool write(int fd, const std::vector<QByteArrayView> &pieces, const Source &source)
{
    // Once the kernel declines, it declines the rest too: the rest comes from memory.
    bool copying = source.fd >= 0;
    off_t at = 0;
    for (const QByteArrayView piece : pieces) {
        qsizetype copied = 0;
        const qsizetype from = copying ? offsetIn(source.bytes, piece) : -1;
        if (from >= 0) {
            copied = copyInKernel(source.fd, off_t(from), fd, at, piece.size());
            copying = copied == piece.size();
        }
        if (!Posix::writeAt(fd, piece.sliced(copied), at + off_t(copied)))
            return false;
        at += off_t(piece.size());
    }
    return true;
}

bool writeSpliced(int fd, int source, qsizetype size, const std::vector<ByteSplice> &splices)
{
    qsizetype pos = 0;
    off_t at = 0;
    for (const ByteSplice &splice : splices) {
        if (!copyRun(source, off_t(pos), fd, at, splice.from - pos))
            return false;
        at += off_t(splice.from - pos);
        if (!Posix::writeAt(fd, splice.text, at))
            return false;
        at += off_t(splice.text.size());
        pos = splice.to;
    }
    return copyRun(source, off_t(pos), fd, at, size - pos);
}

} // namespace PieceCopy
