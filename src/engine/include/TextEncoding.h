#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The kind of text a file holds, told from its first bytes, over plain bytes without Qt: every
// route that reads or writes a file asks here, so that none of them takes a text for another.
namespace TextEncoding {

enum class Kind : std::uint8_t {
    Bytes, // 8-bit text, UTF-8 or Latin-1, read as it is
    Utf16LittleEndian, // with its byte-order mark, edited as its UTF-8 view
    Utf16BigEndian,
    Utf32, // either byte order, by its mark: neither read nor written
    Utf16WithoutMark, // either byte order: neither read nor written
};

// How many of the first bytes of() looks at; fewer only when the file is shorter.
constexpr std::size_t Telling = 8;

Kind of(std::string_view firstBytes);

enum class Access { Read, Write };

// Why text of the kind is not read or written, for a message; empty for a kind that is.
std::string refusal(Kind kind, Access access);

} // namespace TextEncoding
