/*
 * Buffer takes its memory from Allocator<char>, so one of Threshold bytes or more lies on huge
 * pages; a move leaves the source empty, while move assignment swaps, so the source frees the old
 * memory.
 */
#include "HugePages.h"

#include <utility>

#include <sys/mman.h>

namespace HugePages {

void adviseHugePages(void *data, std::size_t size)
{
    ::madvise(data, size, MADV_HUGEPAGE);
}

Buffer::Buffer(std::size_t capacity)
    : m_data(Allocator<char>().allocate(capacity))
    , m_capacity(capacity)
{
}

Buffer::~Buffer()
{
    if (m_data)
        Allocator<char>().deallocate(m_data, m_capacity);
}

Buffer::Buffer(Buffer &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_capacity(std::exchange(other.m_capacity, 0))
{
}

Buffer &Buffer::operator=(Buffer &&other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_capacity, other.m_capacity);
    return *this;
}

} // namespace HugePages
