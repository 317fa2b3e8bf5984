/*
 * Converts between UTF-16 of either byte order and UTF-8, and maps a TextEncoding kind to the byte
 * order it implies. toUtf8 pairs surrogates and refuses an odd size or an unpaired surrogate,
 * giving a reason; fromUtf8 validates every piece before writing anything.
 */
#include "Utf16Text.h"

#include "IniBytes.h"

namespace {

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// E.g. bytes 0x41 0x00 read little-endian give 0x0041, big-endian 0x4100.
char32_t unitAt(QByteArrayView bytes, qsizetype at, Utf16Text::ByteOrder order)
{
    const char32_t first = quint8(bytes[at]);
    const char32_t second = quint8(bytes[at + 1]);
    return order == Utf16Text::ByteOrder::LittleEndian ? first | second << 8 : first << 8 | second;
}

// Takes a unit below 0x10000; characters above it arrive as two surrogates.
void appendUnit(QByteArray &out, char32_t unit, Utf16Text::ByteOrder order)
{
    const char low = char(unit & 0xFF);
    const char high = char(unit >> 8);
    if (order == Utf16Text::ByteOrder::LittleEndian)
        out.append(low).append(high);
    else
        out.append(high).append(low);
}

} // namespace

namespace Utf16Text {

std::optional<ByteOrder> byteOrder(TextEncoding::Kind kind)
{
    // Only kinds with a byte-order mark name an order; the rest give nothing.
    switch (kind) {
    case TextEncoding::Kind::Utf16LittleEndian:
        return ByteOrder::LittleEndian;
    case TextEncoding::Kind::Utf16BigEndian:
        return ByteOrder::BigEndian;
    case TextEncoding::Kind::Bytes:
    case TextEncoding::Kind::Utf32:
    case TextEncoding::Kind::Utf16WithoutMark:
        break;
    }
    return std::nullopt;
}

std::optional<QByteArray> toUtf8(QByteArrayView bytes, ByteOrder order, std::string &why)
{
    if (bytes.size() % 2 != 0) {
        why = "not valid UTF-16 text: an odd number of bytes";
        return std::nullopt;
    }
    QByteArray out;
    // Each two-byte unit becomes at most three UTF-8 bytes and a four-byte pair four, so one and a
    // half times the input is enough.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (qsizetype at = 0; at < bytes.size(); at += 2) {
        char32_t c = unitAt(bytes, at, order);
        // E.g. 0xD83D then 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (isHighSurrogate(c) && at + 2 < bytes.size() && isLowSurrogate(unitAt(bytes, at + 2, order))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(bytes, at + 2, order) - 0xDC00);
            at += 2;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            // A lone surrogate, or a high one at the end, fails; the offset is in bytes.
            why = "not valid UTF-16 text: an unpaired surrogate at byte " + std::to_string(at);
            return std::nullopt;
        }
        IniBytes::appendUtf8(c, out);
    }
    return out;
}

std::optional<QByteArray> fromUtf8(const std::vector<std::string_view> &pieces, ByteOrder order)
{
    qsizetype size = 0;
    for (std::string_view piece : pieces) {
        // Pieces hold whole lines, so no sequence spans two of them.
        if (!IniBytes::isValidUtf8(piece))
            return std::nullopt;
        size += qsizetype(piece.size());
    }
    QByteArray out;
    // Each UTF-8 byte becomes at most two UTF-16 bytes, so twice the total size is enough.
    out.reserve(size * 2);
    for (std::string_view piece : pieces) {
        const char *p = piece.data();
        const char *const end = p + piece.size();
        while (p < end) {
            std::size_t length = 0;
            const char32_t c = IniBytes::decodeUtf8(p, end, length);
            p += length;
            if (c < 0x10000) {
                appendUnit(out, c, order);
            } else {
                // E.g. 0x1F600 minus 0x10000 is 0xF600: high unit 0xD800 + 0x3D = 0xD83D, low
                // 0xDC00 + 0x200 = 0xDE00.
                appendUnit(out, 0xD800 + ((c - 0x10000) >> 10), order);
                appendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), order);
            }
        }
    }
    return out;
}

} // namespace Utf16Text
