#pragma once

#include "CaseFolding.h"
#include "IniBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

// The rules for one INI line and for the file's character set, shared by the parser, the editor
// and the checks that a write reads back as asked.
namespace IniText {

using IniBytes::classifyWith;
using IniBytes::isBlank;
using IniBytes::isLineBreak;
using IniBytes::LineKind;
using IniBytes::LineParts;
inline bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

inline std::string_view bytesOf(QByteArrayView text) { return std::string_view(text.data(), size_t(text.size())); }
inline QByteArrayView viewOf(std::string_view text) { return QByteArrayView(text.data(), qsizetype(text.size())); }
inline constexpr QByteArrayView Bom(IniBytes::Bom.data(), qsizetype(IniBytes::Bom.size()));

inline LineKind classify(QByteArrayView line) { return IniBytes::classify(bytesOf(line)); }
inline LineParts parseLine(QByteArrayView line) { return IniBytes::parseLine(bytesOf(line)); }
inline QByteArrayView name(QByteArrayView line, const LineParts &parts)
{
    return line.sliced(parts.nameBegin, parts.nameEnd - parts.nameBegin);
}
inline QByteArrayView rawValue(QByteArrayView line, const LineParts &parts)
{
    return line.sliced(parts.valueBegin, parts.valueEnd - parts.valueBegin);
}

// A value of two or more characters that begins and ends with the same quote loses that pair.
inline QByteArrayView unquoted(QByteArrayView value) { return viewOf(IniBytes::unquoted(bytesOf(value))); }
// Whether a value must be written inside double quotes to read back as itself.
bool needsQuotes(QByteArrayView value);
QByteArray quotedIfNeeded(QByteArrayView value);

inline QByteArrayView trimmed(QByteArrayView text) { return viewOf(IniBytes::trimmed(bytesOf(text))); }
QStringView trimmed(QStringView text);

inline bool isAscii(QByteArrayView bytes) { return IniBytes::isAscii(bytesOf(bytes)); }
inline bool isValidUtf8(QByteArrayView bytes) { return IniBytes::isValidUtf8(bytesOf(bytes)); }

// Names compare without regard to case as CaseFolding compares them, for the index and the
// stream scan alike: a second folding or hash could disagree with it.
inline quint32 foldedHash(QByteArrayView name, bool utf8) { return CaseFolding::foldedHash(bytesOf(name), utf8); }
inline bool foldedEqual(QByteArrayView a, QByteArrayView b, bool utf8)
{
    return CaseFolding::foldedEqual(bytesOf(a), bytesOf(b), utf8);
}
// A decoded name in a form that is equal for two names exactly when foldedEqual holds for them.
QString foldedName(QStringView name, bool utf8);

QString decode(QByteArrayView text, bool utf8);
// Nothing when the text holds a character the file cannot store (or an unpaired surrogate).
std::optional<QByteArray> encode(QStringView text, bool utf8);
// The first character that encode() cannot store, for the error message.
QString firstUnstorable(QStringView text, bool utf8);
// A name as the file stores it, trimmed as reading trims it; nothing when the file cannot hold it.
std::optional<QByteArray> storedName(QStringView name, bool utf8);

} // namespace IniText
