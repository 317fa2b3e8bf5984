#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The rules for one INI line and for the text's character set over plain bytes, without Qt:
// IniText gives them to the Qt side, and a reader that never loads Qt uses them as they are.
namespace IniBytes {

enum class LineKind : std::uint8_t { Blank, Comment, Header, Key, Other };

// Where the parts of one line lie, as offsets into the line's text (line break excluded).
struct LineParts
{
    LineKind kind = LineKind::Blank;
    std::ptrdiff_t nameBegin = 0; // section name of a header, key name of a key line
    std::ptrdiff_t nameEnd = 0;
    std::ptrdiff_t valueBegin = 0; // the value as written, quotes included
    std::ptrdiff_t valueEnd = 0;
};

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
// CR and LF each end a line, and CR LF is one break.
inline bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
// UTF-8's byte-order mark: at the very start of a text it belongs to no line.
inline constexpr std::string_view Bom("\xEF\xBB\xBF");

// The one definition of a line's kind (line break excluded). findEquals(p) gives the first "="
// at or after p, or a position at or past end: the parser passes its own fast scanner.
template <typename FindEquals>
LineKind classifyWith(const char *begin, const char *end, FindEquals findEquals)
{
    const char *p = begin;
    while (p < end && isBlank(*p))
        ++p;
    if (p == end)
        return LineKind::Blank;
    if (*p == ';' || *p == '#')
        return LineKind::Comment;
    if (*p == '[' && std::memchr(p + 1, ']', size_t(end - p - 1)))
        return LineKind::Header;
    const char *eq = findEquals(p);
    // p stands on the first non-blank, so "=" right there means an empty name: no key.
    return (eq >= end || eq == p) ? LineKind::Other : LineKind::Key;
}

// Finds the next byte equal to a or b at or after a position, sixty-four bytes at a time: the
// one vector scanner of the engine, under the line walker. Positions must not go back.
class ByteFinder
{
public:
    ByteFinder(const char *data, std::size_t size, char a, char b)
        : m_data(data)
        , m_size(size)
        , m_a(a)
        , m_b(b)
    {
    }

    // The position of the next such byte, or the size when none is left.
    std::size_t next(std::size_t pos)
    {
        const std::size_t chunk = pos & ~std::size_t(63);
        if (chunk != m_chunk)
            load(chunk);
        std::uint64_t mask = m_mask & (~std::uint64_t(0) << (pos - chunk));
        while (mask == 0) {
            if (m_chunk + 64 >= m_size)
                return m_size;
            load(m_chunk + 64);
            mask = m_mask;
        }
        return m_chunk + std::size_t(__builtin_ctzll(mask));
    }

private:
    void load(std::size_t chunk)
    {
        m_chunk = chunk;
        m_mask = 0;
#if defined(__SSE2__)
        if (chunk + 64 <= m_size) {
            const __m128i a = _mm_set1_epi8(m_a);
            const __m128i b = _mm_set1_epi8(m_b);
            for (int i = 0; i < 4; ++i) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_data + chunk + 16 * i));
                const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b));
                m_mask |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(hit))) << (16 * i);
            }
            return;
        }
#endif
        const std::size_t end = chunk + 64 < m_size ? chunk + 64 : m_size;
        for (std::size_t i = chunk; i < end; ++i) {
            if (m_data[i] == m_a || m_data[i] == m_b)
                m_mask |= std::uint64_t(1) << (i - chunk);
        }
    }

    const char *m_data;
    std::size_t m_size;
    char m_a;
    char m_b;
    std::size_t m_chunk = ~std::size_t(0);
    std::uint64_t m_mask = 0;
};

LineKind classify(std::string_view line);
LineParts parseLine(std::string_view line);
inline std::string_view name(std::string_view line, const LineParts &parts)
{
    return line.substr(size_t(parts.nameBegin), size_t(parts.nameEnd - parts.nameBegin));
}
inline std::string_view rawValue(std::string_view line, const LineParts &parts)
{
    return line.substr(size_t(parts.valueBegin), size_t(parts.valueEnd - parts.valueBegin));
}

// A value of two or more characters that begins and ends with the same quote loses that pair.
std::string_view unquoted(std::string_view value);
// Whether a value must be written inside double quotes to read back as itself.
bool needsQuotes(std::string_view value);
std::string quotedIfNeeded(std::string_view value);
std::string_view trimmed(std::string_view text);

bool isAscii(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }
bool asciiCaseEqual(std::string_view a, std::string_view b);

// The one UTF-8 coder. How many bytes a character that begins with this byte takes, as far as
// the lead tells.
inline std::size_t utf8Length(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}
// The code point that starts at p, and its length; a byte that starts no whole sequence before
// e stands for itself.
inline char32_t decodeUtf8(const char *p, const char *e, std::size_t &length)
{
    const auto lead = static_cast<unsigned char>(*p);
    length = utf8Length(lead);
    if (length == 1 || std::size_t(e - p) < length) {
        length = 1;
        return lead;
    }
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
    return c;
}
// Appends the code point's UTF-8 bytes to out, a string of bytes.
template <typename Out>
void appendUtf8(char32_t c, Out &out)
{
    if (c < 0x80) {
        out.push_back(char(c));
        return;
    }
    const std::size_t length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    out.push_back(char((0xF00u >> length) | (c >> (6 * (length - 1)))));
    for (std::size_t i = length - 1; i-- > 0;)
        out.push_back(char(0x80 | ((c >> (6 * i)) & 0x3F)));
}

// UTF-8 text checked piece by piece: the pieces together are valid exactly when isValidUtf8
// holds for their concatenation. A character may be split between two pieces.
class Utf8Check
{
public:
    void add(std::string_view piece);
    bool valid() const; // of all pieces added, as a whole text
private:
    unsigned char m_partial[4] = {};
    std::size_t m_partialSize = 0;
    bool m_invalid = false;
};

} // namespace IniBytes
