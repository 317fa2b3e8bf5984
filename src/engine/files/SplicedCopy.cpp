#include "SplicedCopy.h"

#include "Posix.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace {

// The new file's bytes gathered into one buffer and written a chunk at a time, from its start.
// NOTE: measured on ext4, reading the old runs into it and writing it out beat copying them in
// the kernel: a copy_file_range of a run that a splice shifted by a few bytes runs at half speed,
// and each of a thousand small runs costs a call of its own.
class ChunkedOutput
{
public:
    static constexpr std::ptrdiff_t Chunk = std::ptrdiff_t(128) << 10;

    explicit ChunkedOutput(int fd)
        : m_fd(fd)
        , m_buffer(std::make_unique_for_overwrite<char[]>(std::size_t(Chunk)))
    {
    }

    // False with errno set.
    bool append(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const std::ptrdiff_t n = std::min(std::ptrdiff_t(bytes.size()), room());
            std::memcpy(m_buffer.get() + m_used, bytes.data(), std::size_t(n));
            m_used += n;
            bytes.remove_prefix(std::size_t(n));
            if (room() == 0 && !flush())
                return false;
        }
        return true;
    }

    // The source's bytes [from, from + size). False with errno set; a source that ends first
    // fails with EIO.
    bool appendFrom(int source, off_t from, std::ptrdiff_t size)
    {
        while (size > 0) {
            const std::ptrdiff_t n = std::min(size, room());
            if (!Posix::readAt(source, m_buffer.get() + m_used, n, from))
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
        if (!Posix::writeAt(m_fd, std::string_view(m_buffer.get(), std::size_t(m_used)), m_written))
            return false;
        m_written += off_t(m_used);
        m_used = 0;
        return true;
    }

private:
    std::ptrdiff_t room() const { return Chunk - m_used; }

    int m_fd;
    std::unique_ptr<char[]> m_buffer; // of Chunk bytes
    std::ptrdiff_t m_used = 0;
    off_t m_written = 0;
};

} // namespace

namespace SplicedCopy {

bool write(int fd, int source, std::ptrdiff_t size, const std::vector<ByteSplice> &splices)
{
    ChunkedOutput out(fd);
    std::ptrdiff_t pos = 0;
    for (const ByteSplice &splice : splices) {
        if (!out.appendFrom(source, off_t(pos), splice.from - pos) || !out.append(splice.text))
            return false;
        pos = splice.to;
    }
    return out.appendFrom(source, off_t(pos), size - pos) && out.flush();
}

} // namespace SplicedCopy
