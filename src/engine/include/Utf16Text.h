#pragma once

#include "TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Files that begin with a UTF-16 byte-order mark, as many Windows programs save them: the engine
// edits a UTF-8 view of their text, and the view goes back to the file's own byte order. Both
// ways convert code unit by code unit, so that untouched text comes back as the same bytes.
namespace Utf16Text {

enum class ByteOrder { LittleEndian, BigEndian };

// The order of UTF-16 text of the kind; nothing for any other kind.
std::optional<ByteOrder> byteOrder(TextEncoding::Kind kind);

// The file's text as UTF-8, its mark as the UTF-8 mark. Nothing when the bytes are not valid
// UTF-16 (an odd length, an unpaired surrogate); why says why.
std::optional<QByteArray> toUtf8(QByteArrayView bytes, ByteOrder order, std::string &why);

// The UTF-8 view, in pieces, back in the byte order. Nothing when the pieces are not valid UTF-8.
std::optional<QByteArray> fromUtf8(const std::vector<std::string_view> &pieces, ByteOrder order);

} // namespace Utf16Text
