#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <memory>

// Section names that all share one value of the engine's name hash as it was before it was
// seeded per process: FNV-1a over the ASCII-lowercased bytes, then murmur3's finishing mix. What
// an attacker could hand the editor then, to turn every lookup into a scan of one long chain.
namespace CollidingNames {

constexpr quint32 Basis = 2166136261u;
constexpr quint32 Prime = 16777619u;

// The hash the names are made to collide under, kept here as it was.
inline quint32 unseededHash(QByteArrayView name)
{
    quint32 h = Basis;
    for (const char c : name) {
        h ^= quint8(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        h *= Prime;
    }
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

namespace Detail {

// Lowercase letters and digits: no two names are equal without regard to case.
constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz012345";
constexpr int PrefixChars = 5;
constexpr int SuffixChars = 10; // five varied, five fixed per round
constexpr int PrefixBits = 22;
constexpr int SlotBits = PrefixBits + 1;

constexpr quint32 inverse(quint32 odd)
{
    quint32 x = odd; // Newton's iteration: each step doubles the correct low bits
    for (int i = 0; i < 5; ++i)
        x *= 2 - odd * x;
    return x;
}
constexpr quint32 PrimeInverse = inverse(Prime);
static_assert(Prime * PrimeInverse == 1);

inline void appendDigits(QByteArray &out, quint32 value, int digits)
{
    for (int i = 0; i < digits; ++i, value >>= 5)
        out.append(Alphabet[value & 31]);
}

inline quint32 forward(quint32 h, quint32 value, int digits)
{
    for (int i = 0; i < digits; ++i, value >>= 5)
        h = (h ^ quint8(Alphabet[value & 31])) * Prime;
    return h;
}

// Undoes the FNV steps of the given characters, last one first.
inline quint32 backward(quint32 h, quint32 value, int digits)
{
    for (int i = digits; i-- > 0;)
        h = (h * PrimeInverse) ^ quint8(Alphabet[(value >> (5 * i)) & 31]);
    return h;
}

inline size_t slotOf(quint32 state)
{
    return size_t((state * 0x9E3779B1u) >> (32 - SlotBits));
}

// A table entry: the prefix + 1 in the low bits (0: free), the state's top bits above, so that
// most probes need not work the prefix's state out again.
constexpr int EntryPrefixBits = PrefixBits + 1;
inline quint32 entryOf(quint32 prefix, quint32 state)
{
    return (prefix + 1) | (state >> EntryPrefixBits << EntryPrefixBits);
}
inline bool mayMatch(quint32 entry, quint32 state)
{
    return ((entry ^ state) >> EntryPrefixBits) == 0;
}
inline quint32 prefixOf(quint32 entry)
{
    return (entry & ((quint32(1) << EntryPrefixBits) - 1)) - 1;
}

} // namespace Detail

// count names of fifteen characters, all with the same FNV state and so the same hash. Meet in
// the middle: the states after 2^22 prefixes go into a table, then states are undone from the
// common target back through suffixes until one meets a prefix's state. Takes a few seconds.
inline QByteArrayList make(int count)
{
    using namespace Detail;
    constexpr quint32 Target = 0x5bd1e995u;
    constexpr quint32 Prefixes = quint32(1) << PrefixBits;
    constexpr size_t SlotMask = (size_t(1) << SlotBits) - 1;
    auto table = std::make_unique<quint32[]>(SlotMask + 1); // prefix + 1; 0 is free
    for (quint32 p = 0; p < Prefixes; ++p) {
        const quint32 state = forward(Basis, p, PrefixChars);
        size_t slot = slotOf(state);
        while (table[slot] != 0)
            slot = (slot + 1) & SlotMask;
        table[slot] = entryOf(p, state);
    }

    QByteArrayList names;
    names.reserve(count);
    // The suffix's first character, the next four as the digits of outer, then round's five.
    auto meet = [&](quint32 state, quint32 first, quint32 outer, quint32 round) {
        for (size_t slot = slotOf(state); table[slot] != 0; slot = (slot + 1) & SlotMask) {
            const quint32 prefix = prefixOf(table[slot]);
            if (!mayMatch(table[slot], state) || forward(Basis, prefix, PrefixChars) != state)
                continue;
            QByteArray name;
            appendDigits(name, prefix, PrefixChars);
            name.append(Alphabet[first]);
            appendDigits(name, outer, 4);
            appendDigits(name, round, SuffixChars - 5);
            names.append(name);
            return;
        }
    };
    for (quint32 round = 0; names.size() < count; ++round) {
        // Undone from the end: the round's five characters, then the four of outer, then the first.
        QByteArray tail;
        appendDigits(tail, round, SuffixChars - 5);
        quint32 afterTail = Target;
        for (qsizetype i = tail.size(); i-- > 0;)
            afterTail = (afterTail * PrimeInverse) ^ quint8(tail[i]);
        for (quint32 outer = 0; outer < (1u << 20) && names.size() < count; ++outer) {
            const quint32 base = backward(afterTail, outer, 4) * PrimeInverse;
            quint32 states[32];
            for (quint32 c = 0; c < 32; ++c) {
                states[c] = base ^ quint8(Alphabet[c]);
                __builtin_prefetch(&table[slotOf(states[c])]);
            }
            for (quint32 c = 0; c < 32 && names.size() < count; ++c)
                meet(states[c], c, outer, round);
        }
    }
    return names;
}

} // namespace CollidingNames
