/*
 * Byte-level INI helpers without Qt: a line is split into offsets of its name and value, values
 * are quoted where reading back would change them, and bytes are checked for ASCII and UTF-8.
 * Utf8Check validates text arriving in pieces, holding a character cut at a piece's end until the
 * next piece completes it.
 */
#include "IniBytes.h"

#include <algorithm>
#include <cstring>

namespace IniBytes {

namespace {

const char *skipBlanks(const char *p, const char *e)
{
    while (p < e && isBlank(*p))
        ++p;
    return p;
}

const char *trimEnd(const char *p, const char *e)
{
    while (e > p && isBlank(e[-1]))
        --e;
    return e;
}

} // namespace

LineKind classify(std::string_view line)
{
    const char *const end = line.data() + line.size();
    // The finder given to classifyWith returns the first '=' at or after p, or the line's end when
    // there is none.
    return classifyWith(line.data(), end, [end](const char *p) {
        const void *hit = std::memchr(p, '=', size_t(end - p));
        return hit ? static_cast<const char *>(hit) : end;
    });
}

LineParts parseLine(std::string_view line)
{
    LineParts parts;
    const char *b = line.data();
    const char *p = skipBlanks(b, b + line.size());
    const char *e = trimEnd(p, b + line.size());
    parts.kind = classify(line);
    if (parts.kind == LineKind::Header) {
        // The name runs from after the trimmed line's first byte to its last ']', with blanks
        // trimmed on both sides and offsets kept relative to the line's start.
        const char *close = static_cast<const char *>(memrchr(p + 1, ']', size_t(e - p - 1)));
        const char *nb = skipBlanks(p + 1, close);
        parts.nameBegin = nb - b;
        parts.nameEnd = trimEnd(nb, close) - b;
    } else if (parts.kind == LineKind::Key) {
        const char *eq = static_cast<const char *>(std::memchr(p, '=', size_t(e - p)));
        parts.nameBegin = p - b;
        parts.nameEnd = trimEnd(p, eq) - b;
        // An empty value sits after all blanks that follow "=", so that a new value keeps them.
        const char *vb = skipBlanks(eq + 1, b + line.size());
        parts.valueBegin = vb - b;
        // For the line "a = " the trimmed end e is 3 while vb skips on to 4, so max gives an empty
        // value at [4, 4] instead of an end before its start.
        parts.valueEnd = std::max(vb, e) - b;
    }
    return parts;
}

std::string_view unquoted(std::string_view value)
{
    // Only one pair of the same quote is stripped: a value in double quotes loses them, while one
    // opened with one quote and closed with the other stays whole.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool needsQuotes(std::string_view value)
{
    if (value.empty())
        return false;
    // Quotes are needed where reading back would trim outer blanks or strip a quote pair, so a
    // value already in quotes keeps them.
    return isBlank(value.front()) || isBlank(value.back()) || unquoted(value).size() != value.size();
}

std::string quotedIfNeeded(std::string_view value)
{
    if (!needsQuotes(value))
        return std::string(value);
    std::string out;
    out.reserve(value.size() + 2);
    out.append("\"").append(value).append("\"");
    return out;
}

std::string_view trimmed(std::string_view text)
{
    const char *p = skipBlanks(text.data(), text.data() + text.size());
    const char *e = trimEnd(p, text.data() + text.size());
    return std::string_view(p, size_t(e - p));
}

bool isAscii(std::string_view bytes)
{
    // Eight bytes at a time: every name of a listing is checked.
    const char *p = bytes.data();
    const char *const e = p + bytes.size();
    std::uint64_t high = 0;
    for (; e - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; p < e; ++p)
        high |= static_cast<unsigned char>(*p);
    // Every byte went into one accumulator, tail bytes into its low byte, so a high bit set in any
    // lane means some byte was 0x80 or above.
    return (high & 0x8080808080808080ull) == 0;
}

bool isValidUtf8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const e = p + bytes.size();
    while (p < e) {
        // Most INI text is ASCII: skip it thirty-two, then eight bytes at a time.
        while (e - p >= 32) {
            std::uint64_t words[4];
            std::memcpy(words, p, 32);
            if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull)
                break;
            p += 32;
        }
        while (e - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == e)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int follow;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes 80 to BF, fall to the else
        // and fail; lo and hi narrow only the second byte.
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            if (c == 0xE0)
                lo = 0xA0; // overlong
            else if (c == 0xED)
                hi = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            if (c == 0xF0)
                lo = 0x90; // overlong
            else if (c == 0xF4)
                hi = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        // A character cut by the end fails: E2 82 as the last two bytes gives e - p = 2, not above
        // follow = 2.
        if (e - p <= follow)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (int i = 2; i <= follow; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += follow + 1;
    }
    return true;
}

bool asciiCaseEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

void Utf8Check::add(std::string_view piece)
{
    if (m_invalid)
        return;
    if (m_partialSize > 0) {
        // A character held from the previous piece takes only the bytes it still lacks; while
        // still short it keeps waiting, and once whole it is checked on its own.
        const std::size_t take = std::min(utf8Length(m_partial[0]) - m_partialSize, piece.size());
        std::memcpy(m_partial + m_partialSize, piece.data(), take);
        m_partialSize += take;
        piece.remove_prefix(take);
        if (m_partialSize < utf8Length(m_partial[0]))
            return;
        m_invalid = !isValidUtf8(std::string_view(reinterpret_cast<const char *>(m_partial), m_partialSize));
        m_partialSize = 0;
    }
    // A character cut by the piece's end waits for the rest.
    std::size_t body = piece.size();
    // At most three bytes are looked back for a lead: for a piece ending E2 82, back 1 is a
    // continuation, back 2 finds E2 whose length 3 exceeds 2, so both bytes are held.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, piece.size()); ++back) {
        const auto c = static_cast<unsigned char>(piece[piece.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        if (utf8Length(c) > back)
            body = piece.size() - back;
        break;
    }
    m_invalid = m_invalid || !isValidUtf8(piece.substr(0, body));
    m_partialSize = piece.size() - body;
    std::memcpy(m_partial, piece.data() + body, m_partialSize);
}

bool Utf8Check::valid() const
{
    // A character still held when the text ends counts as invalid.
    return !m_invalid && m_partialSize == 0;
}

} // namespace IniBytes
