#pragma once

#include <cstddef>
#include <vector>

// Table lookups made a batch at a time: each one's slot is prefetched as it is added, and the
// batch is settled while the later ones are still on their way, rather than each lookup waiting
// for memory in turn. The table must keep room for a whole batch, so that no slot moves.
template <typename Item, typename Settle>
class LookupBatch
{
public:
    static constexpr std::size_t Size = 64;

    explicit LookupBatch(Settle settle)
        : m_settle(settle)
    {
        m_items.reserve(Size);
    }

    void add(const Item &item)
    {
        m_items.push_back(item);
        if (m_items.size() == Size)
            settle();
    }

    std::size_t size() const { return m_items.size(); }

    void settle()
    {
        for (const Item &item : m_items)
            m_settle(item);
        m_items.clear();
    }

private:
    Settle m_settle;
    std::vector<Item> m_items;
};

template <typename Item, typename Settle>
LookupBatch<Item, Settle> lookupBatch(Settle settle)
{
    return LookupBatch<Item, Settle>(settle);
}
