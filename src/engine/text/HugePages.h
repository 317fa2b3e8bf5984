#pragma once

#include <cstddef>
#include <memory>
#include <new>

// Large arrays laid out in huge pages where the kernel has them, without Qt.
// NOTE: on some virtual machines the first touch of each 4 KiB page costs tens of
// microseconds, which for a file of 50 MB outweighs reading it.
namespace HugePages {

// Buffers from this size on start and end on huge pages; smaller ones are left as they are.
constexpr std::size_t Threshold = std::size_t(1) << 20;
constexpr std::size_t HugePage = std::size_t(2) << 20;

// size rounded up to whole huge pages.
constexpr std::size_t wholePages(std::size_t size)
{
    return (size + HugePage - 1) & ~(HugePage - 1);
}

// Asks for huge pages over [data, data + size), which must start on one and not have been
// touched yet. Advice only: where it is refused the buffer is as good, in small pages.
void adviseHugePages(void *data, std::size_t size);

// Bytes that are written before they are read, laid out as above: nothing is zeroed, since
// fresh memory costs about what reading it does.
class Buffer
{
public:
    Buffer() = default;
    explicit Buffer(std::size_t capacity);
    ~Buffer();
    Buffer(Buffer &&other) noexcept;
    Buffer &operator=(Buffer &&other) noexcept;
    char *data() const { return m_data; }
    std::size_t capacity() const { return m_capacity; }

private:
    char *m_data = nullptr;
    std::size_t m_capacity = 0;
};

// An allocator that lays large arrays out as above, for vectors that grow by reserving.
template <typename T>
struct Allocator
{
    using value_type = T;

    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t n)
    {
        if (n * sizeof(T) < Threshold)
            return std::allocator<T>().allocate(n);
        const std::size_t size = wholePages(n * sizeof(T));
        void *p = ::operator new(size, std::align_val_t(HugePage));
        adviseHugePages(p, size);
        return static_cast<T *>(p);
    }

    void deallocate(T *p, std::size_t n) noexcept
    {
        if (n * sizeof(T) < Threshold)
            std::allocator<T>().deallocate(p, n);
        else
            ::operator delete(p, std::align_val_t(HugePage));
    }
};

template <typename T, typename U>
bool operator==(const Allocator<T> &, const Allocator<U> &) noexcept
{
    return true;
}

} // namespace HugePages
