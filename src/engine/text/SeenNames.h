#pragma once

#include "HugePages.h"
#include "NameTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// Names met so far, each once, copied out of the buffer, compared as the text compares them.
// A million names are tens of megabytes, and on this kind of machine memory touched for the
// first time costs about what reading the file does: the arrays are reserved once from the
// text's size, so that growing copies nothing, and the table is kept three quarters full.
class SeenNames
{
public:
    explicit SeenNames(std::size_t textSize)
    {
        // Reserving takes address space only: pages are touched as names arrive.
        constexpr std::size_t MostReserved = std::size_t(64) << 20;
        m_arena.reserve(std::min(textSize, MostReserved));
        m_starts.reserve(std::min(textSize / 4, MostReserved) / sizeof(std::size_t));
    }

    void expect(std::size_t names) { m_table.expect(names); }
    // Room for this many more names without growing, so that a prefetched slot stays the one probed.
    void makeRoom(std::size_t more) { m_table.expect(m_starts.size() + more); }
    void prefetch(std::uint32_t hash) const { m_table.prefetch(hash); }

    // The number of the first name added that equals this one; -1 when none did, and then it is added.
    template <typename Same>
    std::ptrdiff_t firstOrAdd(std::string_view name, std::uint32_t hash, Same same)
    {
        makeRoom(1);
        std::size_t slot = 0;
        const std::ptrdiff_t first = m_table.find(hash, [&](std::size_t number) { return same(nameOf(number), name); }, slot);
        if (first >= 0)
            return first;
        m_table.add(slot, hash, m_starts.size());
        m_starts.push_back(m_arena.size());
        m_arena.insert(m_arena.end(), name.begin(), name.end());
        return -1;
    }

    // Names lie one after another in the arena: each ends where the next begins.
    std::string_view nameOf(std::size_t number) const
    {
        const std::size_t end = number + 1 < m_starts.size() ? m_starts[number + 1] : m_arena.size();
        return std::string_view(m_arena.data() + m_starts[number], end - m_starts[number]);
    }

private:
    NameTable<std::uint32_t> m_table; // the numbers of one pass's names fit 32 bits
    std::vector<std::size_t, HugePages::Allocator<std::size_t>> m_starts; // of each name in the arena
    std::vector<char, HugePages::Allocator<char>> m_arena;
};
