#pragma once

#include "HugePages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The one hash table of the engine, for the index and the stream scan alike: the numbers of
// names kept elsewhere, found by their folded hash. Open addressing, at most three quarters
// full, each slot holding its name's hash so that a probe rarely reads a name and a miss ends
// within a cache line or two. The hash is keyed afresh in every process, so a file cannot be
// made to collide; a node-based map would cost an allocation per name, which a file of a
// million names feels. Number is as wide as the numbers kept: the stream scan's fit 32 bits,
// which halves its slots, while the index numbers lines in 64.
template <typename Number>
class NameTable
{
public:
    // Laid out for this many names at once, rather than through every size below it; a slot
    // prefetched stays the one probed until the table holds that many.
    void expect(std::size_t names)
    {
        if (names != 0 && names * 4 >= m_slots.size() * 3)
            grow(names);
    }

    // Starts loading the slot where a search for hash begins: a table of many names is far
    // larger than the caches. Only once expect has laid the table out.
    void prefetch(std::uint32_t hash) const { __builtin_prefetch(m_slots.data() + (hash & (m_slots.size() - 1))); }

    // The number of the name with this hash for which equal(number) holds, or -1 with slot at the
    // free one where it goes (where expect has laid the table out).
    template <typename Equal>
    std::ptrdiff_t find(std::uint32_t hash, Equal equal, std::size_t &slot) const
    {
        slot = 0;
        if (m_slots.empty())
            return -1;
        const std::size_t mask = m_slots.size() - 1;
        for (slot = hash & mask; m_slots[slot].numberPlusOne != 0; slot = (slot + 1) & mask) {
            const std::size_t number = std::size_t(m_slots[slot].numberPlusOne - 1);
            if (m_slots[slot].hash == hash && equal(number))
                return std::ptrdiff_t(number);
        }
        return -1;
    }
    template <typename Equal>
    std::ptrdiff_t find(std::uint32_t hash, Equal equal) const
    {
        std::size_t slot = 0;
        return find(hash, equal, slot);
    }

    // Into the free slot that find gave, with no add since.
    void add(std::size_t slot, std::uint32_t hash, std::size_t number)
    {
        m_slots[slot] = Slot{ hash, Number(number + 1) };
        ++m_count;
    }
    // A number whose name equals none held, growing the table as needed.
    void insert(std::uint32_t hash, std::size_t number)
    {
        expect(m_count + 1);
        add(freeSlot(hash), hash, number);
    }

    std::size_t memoryUsage() const { return m_slots.capacity() * sizeof(Slot); }
    bool operator==(const NameTable &other) const { return m_count == other.m_count && m_slots == other.m_slots; }

private:
    struct Slot
    {
        std::uint32_t hash;
        Number numberPlusOne; // 0: free
        bool operator==(const Slot &) const = default;
    };

    std::size_t freeSlot(std::uint32_t hash) const
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t slot = hash & mask;
        while (m_slots[slot].numberPlusOne != 0)
            slot = (slot + 1) & mask;
        return slot;
    }

    void grow(std::size_t names)
    {
        std::size_t size = std::max<std::size_t>(16, m_slots.size());
        while (names * 4 >= size * 3)
            size *= 2;
        std::vector<Slot, HugePages::Allocator<Slot>> old(size, Slot{ 0, 0 });
        old.swap(m_slots);
        for (const Slot &entry : old) {
            if (entry.numberPlusOne != 0)
                m_slots[freeSlot(entry.hash)] = entry;
        }
    }

    std::vector<Slot, HugePages::Allocator<Slot>> m_slots; // a power of two of them
    std::size_t m_count = 0;
};
