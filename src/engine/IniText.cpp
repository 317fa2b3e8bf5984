/*
 * Implements the line rules and the character-set rules: classifying a line and finding the
 * offsets of its name and value, quoting values that would otherwise read back changed, UTF-8
 * validation, and case-insensitive comparison and hashing of names. Latin-1 text and pure-ASCII
 * names compare by ASCII lowercasing, other UTF-8 names by Unicode case folding; foldedHash and
 * foldedEqual choose between these alike, so names that compare equal hash alike. encode and
 * storedName refuse text holding any character the file's character set cannot store.
 */
#include "IniText.h"

#include <QHashFunctions>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

namespace IniText {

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

inline char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// A key of this process's own, so that no file can be made of names that share one hash: that
// would turn every lookup into a walk along one chain. NOTE: not QHashSeed::globalSeed(), which
// QT_HASH_SEED can fix.
size_t processSeed()
{
    // Drawn once per process; a function-local static is initialized exactly once even with
    // several threads.
    static const size_t seed = size_t(QRandomGenerator::system()->generate64());
    return seed;
}

// Qt's keyed hash of the ASCII-lowercased bytes.
quint32 hashLowered(QByteArrayView bytes)
{
    // Names are short: lowered on the stack, a rare long one on the heap.
    char small[128];
    QByteArray large;
    char *lowered = small;
    // Names over 128 bytes are lowered into a heap buffer instead.
    if (bytes.size() > qsizetype(sizeof small)) {
        large.resize(bytes.size());
        lowered = large.data();
    }
    for (qsizetype i = 0; i < bytes.size(); ++i)
        lowered[i] = asciiLower(bytes[i]);
    const size_t h = qHashBits(lowered, size_t(bytes.size()), processSeed());
    // Xors the high half into the low so that all 64 bits affect the 32-bit result.
    return quint32(h ^ (quint64(h) >> 32));
}

bool asciiCaseEqual(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// NOTE: QString::fromUtf8 drops a leading U+FEFF as a byte-order mark; inside a file it is a
// character of the name or value and must stay.
QString fromUtf8(QByteArrayView text)
{
    QString out;
    // Each leading EF BB BF becomes U+FEFF, so a name beginning with two of them keeps two.
    while (text.startsWith("\xEF\xBB\xBF")) {
        out.append(QChar(0xFEFF));
        text = text.sliced(3);
    }
    // With no leading mark, the decoded text is returned without an extra append.
    return out.isEmpty() ? QString::fromUtf8(text) : out.append(QString::fromUtf8(text));
}

QString folded(QByteArrayView utf8Name)
{
    return fromUtf8(utf8Name).toCaseFolded();
}

} // namespace

LineKind classify(QByteArrayView line)
{
    const char *const end = line.data() + line.size();
    // The finder gives the first "=" after p, or end when there is none.
    return classifyWith(line.data(), end, [end](const char *p) {
        const void *hit = std::memchr(p, '=', size_t(end - p));
        return hit ? static_cast<const char *>(hit) : end;
    });
}

LineParts parseLine(QByteArrayView line)
{
    LineParts parts;
    const char *b = line.data();
    const char *p = skipBlanks(b, b + line.size());
    const char *e = trimEnd(p, b + line.size());
    parts.kind = classify(line);
    if (parts.kind == LineKind::Header) {
        // memrchr takes the last "]", so "[a]b]" names section "a]b"; classify has already found
        // one after "[".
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
        // For "k = " trailing blanks end the text at 3 while vb is 4, so the value is empty at 4.
        parts.valueEnd = std::max(vb, e) - b;
    }
    return parts;
}

QByteArrayView unquoted(QByteArrayView value)
{
    // Two or more bytes are required, so a lone quote is kept as the value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

bool needsQuotes(QByteArrayView value)
{
    if (value.isEmpty())
        return false;
    // Blanks at either end would be trimmed on reading, and a value already inside a matching
    // quote pair would lose it: 'x' is written as "'x'".
    return isBlank(value.front()) || isBlank(value.back()) || unquoted(value).size() != value.size();
}

QByteArray quotedIfNeeded(QByteArrayView value)
{
    if (!needsQuotes(value))
        return value.toByteArray();
    QByteArray out;
    out.reserve(value.size() + 2);
    out.append('"').append(value).append('"');
    return out;
}

QByteArrayView trimmed(QByteArrayView text)
{
    const char *p = skipBlanks(text.data(), text.data() + text.size());
    const char *e = trimEnd(p, text.data() + text.size());
    return QByteArrayView(p, e - p);
}

QStringView trimmed(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    // Trims spaces and tabs only, as the byte version does.
    while (e > b && isBlank(text[e - 1]))
        --e;
    return text.sliced(b, e - b);
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (quint8(c) >= 0x80)
            return false;
    }
    return true;
}

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const quint8 *>(bytes.data());
    const quint8 *const e = p + bytes.size();
    while (p < e) {
        // Most INI text is ASCII: skip it thirty-two, then eight bytes at a time.
        while (e - p >= 32) {
            quint64 words[4];
            std::memcpy(words, p, 32);
            // Any byte with its high bit set stops the fast skip; the byte loop below then finds
            // it.
            if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull)
                break;
            p += 32;
        }
        while (e - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == e)
            break;
        const quint8 c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int follow;
        quint8 lo = 0x80;
        quint8 hi = 0xBF;
        // C0 and C1 would be overlong two-byte forms, so two-byte leads start at C2.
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
            // Continuation bytes used as leads, and F5 to FF, are never valid.
            return false;
        }
        // The lead and its follow bytes must all fit: with two bytes left, a three-byte lead
        // fails.
        if (e - p <= follow)
            return false;
        // Only the second byte has a narrowed range; the rest need only the 10xxxxxx form.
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

quint32 foldedHash(QByteArrayView name, bool utf8)
{
    if (!utf8 || isAscii(name))
        return hashLowered(name);
    return hashLowered(folded(name).toUtf8());
}

bool foldedEqual(QByteArrayView a, QByteArrayView b, bool utf8)
{
    if (!utf8 || (isAscii(a) && isAscii(b)))
        return asciiCaseEqual(a, b);
    // Decoded and folded only when one of the names is not ASCII.
    return folded(a) == folded(b);
}

QString foldedName(QStringView name, bool utf8)
{
    if (utf8)
        return name.toString().toCaseFolded();
    // Lowers only A to Z, as asciiCaseEqual does, so in Latin-1 text À and à stay distinct names.
    QString lowered = name.toString();
    for (QChar &c : lowered) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lowered;
}

QString decode(QByteArrayView text, bool utf8)
{
    return utf8 ? fromUtf8(text) : QString::fromLatin1(text);
}

std::optional<QByteArray> encode(QStringView text, bool utf8)
{
    // Checks the whole text first, so a partly storable text yields nothing.
    if (!firstUnstorable(text, utf8).isNull())
        return std::nullopt;
    return utf8 ? text.toUtf8() : text.toLatin1();
}

QString firstUnstorable(QStringView text, bool utf8)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // A valid pair is storable in UTF-8 but never in Latin-1; both code units are returned
            // so the message shows the whole character.
            if (!utf8)
                return text.sliced(i, 2).toString();
            ++i;
        } else if (c.isSurrogate() || (!utf8 && c.unicode() > 0xFF)) {
            return QString(c);
        }
    }
    // A null string means every character can be stored; encode tests exactly that.
    return QString();
}

std::optional<QByteArray> storedName(QStringView name, bool utf8)
{
    return encode(trimmed(name), utf8);
}

} // namespace IniText
