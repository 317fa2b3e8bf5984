#include "CaseFolding.h"

#include "IniBytes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sys/random.h>

namespace CaseFolding {

namespace {

// A key of this process's own, so that no file can be made of names that share one hash: that
// would turn every lookup into a walk along one chain.
std::uint64_t processKey()
{
    static const std::uint64_t key = [] {
        std::uint64_t k = 0;
        if (getrandom(&k, sizeof k, 0) != ssize_t(sizeof k))
            k = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ std::uint64_t(&k);
        return k;
    }();
    return key;
}

std::uint64_t mix(std::uint64_t a, std::uint64_t b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return std::uint64_t(product) ^ std::uint64_t(product >> 64);
}

// Eight bytes with their ASCII capitals lowered; other bytes, non-ASCII ones included, stay.
std::uint64_t loweredWord(std::uint64_t w)
{
    const std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t high = 0x8080808080808080ull;
    const std::uint64_t low7 = w & ~high;
    const std::uint64_t aboveZ = low7 + ones * (0x7F - 'Z');
    const std::uint64_t fromA = low7 + ones * (0x80 - 'A');
    const std::uint64_t upper = ~w & (fromA ^ aboveZ) & high;
    return w | (upper >> 2);
}

// The last left bytes at p, 1 to 7 of them, as one word with zeros above. Loaded in whole words
// or bytes kept in registers: bytes stored one by one and read back as a word stall the read.
std::uint64_t tailWord(const char *p, std::size_t left)
{
    if (left >= 4) {
        std::uint32_t low;
        std::uint32_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + left - 4, 4);
        return low | (std::uint64_t(high) << ((left - 4) * 8));
    }
    const auto byte = [p](std::size_t i) { return std::uint64_t(static_cast<unsigned char>(p[i])); };
    return byte(0) | (byte(left / 2) << (left / 2 * 8)) | (byte(left - 1) << ((left - 1) * 8));
}

// The keyed hash of the bytes with ASCII capitals lowered.
std::uint32_t hashLowered(std::string_view bytes)
{
    std::uint64_t h = processKey() ^ (bytes.size() * 0x9E3779B97F4A7C15ull);
    const char *p = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= 8; left -= 8, p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = mix(h ^ loweredWord(word), 0x9FB21C651E98DF25ull);
    }
    if (left > 0)
        h = mix(h ^ loweredWord(tailWord(p, left)), 0xD6E8FEB86659FD93ull);
    h = mix(h, 0x9FB21C651E98DF25ull);
    return std::uint32_t(h ^ (h >> 32));
}

const Fold *foldOf(char32_t c)
{
    const Fold *const end = folds + foldCount;
    const Fold *hit = std::lower_bound(folds, end, c, [](const Fold &fold, char32_t cp) { return fold.from < cp; });
    return (hit != end && hit->from == c) ? hit : nullptr;
}

} // namespace

void appendFolded(std::string_view name, bool utf8, std::string &out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(name.data());
    const unsigned char *const e = p + name.size();
    while (p < e) {
        if (*p < 0x80 || !utf8) {
            out += IniBytes::asciiLower(char(*p));
            ++p;
            continue;
        }
        std::size_t length = 0;
        const Fold *fold = foldOf(IniBytes::decodeUtf8(reinterpret_cast<const char *>(p), reinterpret_cast<const char *>(e), length));
        if (fold)
            out.append(fold->to, fold->size);
        else
            out.append(reinterpret_cast<const char *>(p), length);
        p += length;
    }
}

bool foldedEqual(std::string_view a, std::string_view b, bool utf8)
{
    if (!utf8 || (IniBytes::isAscii(a) && IniBytes::isAscii(b)))
        return IniBytes::asciiCaseEqual(a, b);
    std::string foldedA;
    std::string foldedB;
    appendFolded(a, true, foldedA);
    appendFolded(b, true, foldedB);
    return foldedA == foldedB;
}

std::uint32_t foldedHash(std::string_view name, bool utf8)
{
    if (!utf8 || IniBytes::isAscii(name))
        return hashLowered(name);
    std::string folded;
    appendFolded(name, true, folded);
    return hashLowered(folded);
}

} // namespace CaseFolding
