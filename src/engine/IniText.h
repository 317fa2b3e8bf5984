#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstring>
#include <optional>

// The rules for one INI line and for the file's character set, shared by the parser, the editor
// and the checks that a write reads back as asked.
namespace IniText {

enum class LineKind : quint8 { Blank, Comment, Header, Key, Other };

// Where the parts of one line lie, as offsets into the line's text (line break excluded).
struct LineParts
{
    LineKind kind = LineKind::Blank;
    qsizetype nameBegin = 0; // section name of a header, key name of a key line
    qsizetype nameEnd = 0;
    qsizetype valueBegin = 0; // the value as written, quotes included
    qsizetype valueEnd = 0;
};

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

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

LineKind classify(QByteArrayView line);
LineParts parseLine(QByteArrayView line);
inline QByteArrayView name(QByteArrayView line, const LineParts &parts)
{
    return line.sliced(parts.nameBegin, parts.nameEnd - parts.nameBegin);
}
inline QByteArrayView rawValue(QByteArrayView line, const LineParts &parts)
{
    return line.sliced(parts.valueBegin, parts.valueEnd - parts.valueBegin);
}

// A value of two or more characters that begins and ends with the same quote loses that pair.
QByteArrayView unquoted(QByteArrayView value);
// Whether a value must be written inside double quotes to read back as itself.
bool needsQuotes(QByteArrayView value);
QByteArray quotedIfNeeded(QByteArrayView value);

QByteArrayView trimmed(QByteArrayView text);
QStringView trimmed(QStringView text);

bool isAscii(QByteArrayView bytes);
bool isValidUtf8(QByteArrayView bytes);

// Names compare without regard to case: Unicode case folding for UTF-8 text, ASCII otherwise.
// Names that compare equal have equal hashes; the hash is keyed afresh in every process.
quint32 foldedHash(QByteArrayView name, bool utf8);
bool foldedEqual(QByteArrayView a, QByteArrayView b, bool utf8);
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
