#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The one rule by which names compare without regard to case, without Qt: Unicode case folding
// for UTF-8 text (the table is made from Qt's own at build time), ASCII otherwise.
namespace CaseFolding {

struct Fold
{
    char32_t from;
    const char *to; // UTF-8
    std::uint8_t size;
};
// Every non-ASCII code point whose fold is not itself, in order.
extern const Fold folds[];
extern const std::size_t foldCount;

// The folded form of a name: equal for two names exactly when they compare equal. UTF-8 text
// must be valid.
void appendFolded(std::string_view name, bool utf8, std::string &out);
bool foldedEqual(std::string_view a, std::string_view b, bool utf8);
// Names that compare equal have equal hashes; the hash is keyed afresh in every process.
std::uint32_t foldedHash(std::string_view name, bool utf8);

} // namespace CaseFolding
