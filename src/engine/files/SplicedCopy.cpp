#include "SplicedCopy.h"

#include "Posix.h"

#include <cstring>
#include <unistd.h>

namespace {

// The new file's bytes gathered into one buffer and written a chunk at a time, from its start.
// NOTE: measured on ext4, reading the old runs into it and writing it out beat copying them in
// the kernel: a copy_file_range of a run that a splice shifted by a few bytes runs at half speed,
// and each of a thousand small runs costs a call of its own.
class ChunkedOutput
{
public:
    static constexpr qsizetype Chunk = qsizetype(128) << 10;

    explicit ChunkedOutput(int fd)
        : m_fd(fd)
        , m_buffer(Chunk, Qt::Uninitialized)
    {
    }

    // False with errno set.
    bool append(QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            const qsizetype n = qMin(bytes.size(), room());
            std::memcpy(m_buffer.data() + m_used, bytes.data(), size_t(n));
            m_used += n;
            bytes = bytes.sliced(n);
            if (room() == 0 && !flush())
                return false;
        }
        return true;
    }

    // The source's bytes [from, from + size). False with errno set; a source that ends first
    // fails with EIO.
    bool appendFrom(int source, off_t from, qsizetype size)
    {
        while (size > 0) {
            const qsizetype n = qMin(size, room());
            if (!Posix::readAt(source, m_buffer.data() + m_used, n, from))
                return false;
            m_used += n;
            from += off_t(n);
            size -= n;
            if (room() == 0 && !flush())
                return false;
        }
        return true;
    }

    bool flush()
    {
        if (!Posix::writeAt(m_fd, QByteArrayView(m_buffer.constData(), m_used), m_written))
            return false;
        m_written += off_t(m_used);
        m_used = 0;
        return true;
    }

private:
    qsizetype room() const { return m_buffer.size() - m_used; }

    int m_fd;
    QByteArray m_buffer;
    qsizetype m_used = 0;
    off_t m_written = 0;
};

} // namespace

namespace SplicedCopy {

bool write(int fd, int source, qsizetype size, const std::vector<ByteSplice> &splices)
{
    ChunkedOutput out(fd);
    qsizetype pos = 0;
    for (const ByteSplice &splice : splices) {
        if (!out.appendFrom(source, off_t(pos), splice.from - pos) || !out.append(splice.text))
            return false;
        pos = splice.to;
    }
    return out.appendFrom(source, off_t(pos), size - pos) && out.flush();
}

} // namespace SplicedCopy
