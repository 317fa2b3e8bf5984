#pragma once

#include "HugePages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The numbers of names kept elsewhere, found by hash: open addressing, at most three quarters
// full, so that a miss ends within a cache line or two.
class NameTable
{
public:
    // Laid out for this many names at once, rather than through every size below it; a slot
    // prefetched stays the one probed until the table holds that many.
    void expect(std::size_t names)
    {
        if (names * 4 >= m_slots.size() * 3)
            grow(names);
    }

    void prefetch(std::uint32_t hash) const { __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]); }

    // The number of the name with this hash for which equal(number) holds, or -1 with slot at the
    // free one where it goes.
    template <typename Equal>
    std::ptrdiff_t find(std::uint32_t hash, Equal equal, std::size_t &slot) const
    {
        const std::size_t mask = m_slots.size() - 1;
        for (slot = hash & mask; m_slots[slot].numberPlusOne != 0; slot = (slot + 1) & mask) {
            const std::size_t number = m_slots[slot].numberPlusOne - 1;
            if (m_slots[slot].hash == hash && equal(number))
                return std::ptrdiff_t(number);
        }
        return -1;
    }

    // Into the free slot that find gave, with no add since.
    void add(std::size_t slot, std::uint32_t hash, std::size_t number)
    {
        m_slots[slot] = Slot{ hash, std::uint32_t(number + 1) };
        ++m_count;
    }

    std::size_t count() const { return m_count; }

    // Empty again in the memory it has, which is touched already.
    void clear()
    {
        std::fill(m_slots.begin(), m_slots.end(), Slot{ 0, 0 });
        m_count = 0;
    }

private:
    struct Slot
    {
        std::uint32_t hash;
        std::uint32_t numberPlusOne; // 0: free
    };

    void grow(std::size_t names)
    {
        std::size_t size = std::max<std::size_t>(64, m_slots.size());
        while (names * 4 >= size * 3)
            size *= 2;
        std::vector<Slot, HugePages::Allocator<Slot>> old(size, Slot{ 0, 0 });
        old.swap(m_slots);
        const std::size_t mask = size - 1;
        for (const Slot &entry : old) {
            if (entry.numberPlusOne == 0)
                continue;
            std::size_t slot = entry.hash & mask;
            while (m_slots[slot].numberPlusOne != 0)
                slot = (slot + 1) & mask;
            m_slots[slot] = entry;
        }
    }

    std::vector<Slot, HugePages::Allocator<Slot>> m_slots;
    std::size_t m_count = 0;
};
