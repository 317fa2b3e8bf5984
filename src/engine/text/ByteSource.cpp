#include "ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// pread of up to size bytes at offset, retried when a signal interrupts it.
std::size_t readAt(int fd, char *into, std::size_t size, std::size_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(fd, into, size, off_t(offset));
        if (got >= 0)
            return std::size_t(got);
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "read");
    }
}

// NOTE: the kernel copies a file's pages out several times slower when the destination stands
// a few bytes off the source's place within a cache line (4x seen here, at 8 and 16 bytes off,
// which is where a large new[] puts its memory). So reads go where the destination keeps the
// file offset's place within the line.
constexpr std::size_t CacheLine = 64;

// What an out-of-order read of a few bytes brings into the window: the lines around a change
// are read a byte or a line at a time.
constexpr std::size_t Page = 4096;

} // namespace

// Memory for reads, its start on a cache line, with room before it to keep that place.
class ByteSource::ReadBuffer
{
public:
    explicit ReadBuffer(std::size_t capacity)
        : m_storage(new char[capacity + 2 * CacheLine])
        , m_capacity(capacity)
    {
    }
    // Where the bytes from offset go, so that their place within a cache line is the offset's.
    char *placeFor(std::size_t offset)
    {
        const auto at = reinterpret_cast<std::uintptr_t>(m_storage.get());
        return m_storage.get() + (CacheLine - at % CacheLine) % CacheLine + offset % CacheLine;
    }
    std::size_t capacity() const { return m_capacity; }

private:
    std::unique_ptr<char[]> m_storage;
    std::size_t m_capacity;
};

ByteSource::ByteSource(std::string_view bytes)
    : m_memory(bytes)
{
}

ByteSource::ByteSource(int fd, std::size_t chunk)
    : m_fd(fd)
    , m_buffer(std::make_unique<ReadBuffer>(std::max<std::size_t>(chunk, 1)))
    , m_window(m_buffer->placeFor(0))
{
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

ByteSource::~ByteSource() = default;

bool ByteSource::more(std::size_t keep)
{
    if (exhausted())
        return false;
    if (m_check)
        m_check->add(std::string_view(m_window, keep));
    m_window += keep;
    m_windowOffset += keep;
    m_size -= keep;
    if (m_size == m_buffer->capacity()) { // one line fills the buffer
        auto larger = std::make_unique<ReadBuffer>(m_buffer->capacity() * 2);
        m_window = static_cast<char *>(std::memcpy(larger->placeFor(m_windowOffset), m_window, m_size));
        m_buffer = std::move(larger);
    }
    char *const moved = m_buffer->placeFor(m_windowOffset);
    std::memmove(moved, m_window, m_size);
    m_window = moved;
    const std::size_t got = readAt(m_fd, m_window + m_size, m_buffer->capacity() - m_size, m_windowOffset + m_size);
    m_size += got;
    m_exhausted = got == 0;
    return got > 0;
}

void ByteSource::rewind(std::size_t offset)
{
    if (inMemory()) {
        m_windowOffset = std::min(offset, m_memory.size());
        return;
    }
    if (offset >= m_windowOffset && offset <= m_windowOffset + m_size) {
        m_window += offset - m_windowOffset;
        m_size -= offset - m_windowOffset;
        m_windowOffset = offset;
        return;
    }
    m_windowOffset = offset;
    m_window = m_buffer->placeFor(offset);
    m_size = 0;
    m_exhausted = false;
}

void ByteSource::fill(std::size_t size)
{
    while (window().size() < size && more(0)) {
    }
}

bool ByteSource::wholeIsUtf8() const
{
    if (inMemory())
        return IniBytes::isValidUtf8(m_memory);
    ReadBuffer ahead(std::min(m_buffer->capacity(), DefaultChunk));
    IniBytes::Utf8Check check;
    for (std::size_t offset = 0;;) {
        char *const into = ahead.placeFor(offset);
        const std::size_t got = readAt(m_fd, into, ahead.capacity(), offset);
        if (got == 0)
            return check.valid();
        check.add(std::string_view(into, got));
        offset += got;
    }
}

std::size_t ByteSource::sizeHint() const
{
    struct stat st;
    if (inMemory())
        return m_memory.size();
    return ::fstat(m_fd, &st) == 0 ? std::size_t(st.st_size) : 0;
}

std::string_view ByteSource::bytesAt(std::size_t from, std::size_t to, std::string &scratch)
{
    if (inMemory())
        return m_memory.substr(std::min(from, m_memory.size()), to - from);
    if (from < m_windowOffset || to > m_windowOffset + m_size) {
        const std::size_t page = from - from % Page;
        const std::size_t start = to - page <= m_buffer->capacity() ? page : from;
        if (to - start > m_buffer->capacity()) {
            scratch.resize(to - from);
            readInto(from, to, scratch.data());
            return scratch;
        }
        rewind(start);
        fill(to - start);
    }
    return window().substr(from - m_windowOffset, to - from);
}

void ByteSource::readInto(std::size_t from, std::size_t to, char *into) const
{
    if (inMemory()) {
        if (to > m_memory.size())
            throw std::system_error(EIO, std::generic_category(), "read");
        // NOTE: an empty text may have no bytes at all, and memcpy takes no null even for none.
        if (to > from)
            std::memcpy(into, m_memory.data() + from, to - from);
        return;
    }
    while (from < to) {
        const std::size_t got = readAt(m_fd, into, to - from, from);
        if (got == 0)
            throw std::system_error(EIO, std::generic_category(), "read");
        from += got;
        into += got;
    }
}
