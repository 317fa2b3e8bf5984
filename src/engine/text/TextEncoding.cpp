#include "TextEncoding.h"

#include <algorithm>

namespace {

// Unmarked UTF-16 shows in the NUL bytes that its ASCII characters carry: each of the first
// code units (four, or all of a shorter text, but at least two) has its NUL byte on the same
// side and a non-NUL byte on the other. UTF-8 and Latin-1 INI text holds no NUL byte in normal
// use, least of all every other byte from its first on, so it never matches; a NUL further on
// leaves it 8-bit text. Text whose first characters are not ASCII is not told, and stays bytes.
bool nulOnEveryUnitsSide(std::string_view first, std::size_t nulSide)
{
    const std::size_t units = std::min(first.size(), TextEncoding::Telling) / 2;
    if (units < 2)
        return false;
    for (std::size_t unit = 0; unit < units; ++unit) {
        if (first[2 * unit + nulSide] != '\0' || first[2 * unit + 1 - nulSide] == '\0')
            return false;
    }
    return true;
}

} // namespace

namespace TextEncoding {

Kind of(std::string_view firstBytes)
{
    using namespace std::string_view_literals;
    // UTF-32LE's mark begins with UTF-16LE's: a UTF-16LE text that begins with U+0000 reads the same.
    if (firstBytes.starts_with("\xFF\xFE\0\0"sv) || firstBytes.starts_with("\0\0\xFE\xFF"sv))
        return Kind::Utf32;
    if (firstBytes.starts_with("\xFF\xFE"sv))
        return Kind::Utf16LittleEndian;
    if (firstBytes.starts_with("\xFE\xFF"sv))
        return Kind::Utf16BigEndian;
    if (nulOnEveryUnitsSide(firstBytes, 1) || nulOnEveryUnitsSide(firstBytes, 0))
        return Kind::Utf16WithoutMark;
    return Kind::Bytes;
}

std::string refusal(Kind kind, Access access)
{
    const char *const verb = access == Access::Read ? "read" : "write";
    switch (kind) {
    case Kind::Utf32:
        return std::string("UTF-32 text, which Quelmark does not ") + verb;
    case Kind::Utf16WithoutMark:
        return std::string("UTF-16 text without a byte-order mark, which Quelmark does not ") + verb;
    case Kind::Bytes:
    case Kind::Utf16LittleEndian:
    case Kind::Utf16BigEndian:
        break;
    }
    return std::string();
}

} // namespace TextEncoding
