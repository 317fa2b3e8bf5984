/*
 * Converts INI names and values between bytes and Qt strings. Bytes are decoded as UTF-8 or
 * Latin-1 and encoded back to UTF-8; blanks are trimmed and names folded for comparison. Utf8Sets
 * keeps UTF-8 copies of a batch of changes together with views into those copies, so its text
 * storage must not reallocate once it is built.
 */
#include "IniText.h"

#include "IniBytes.h"
#include "StoredSet.h"

namespace IniText {

namespace {

// NOTE: QString::fromUtf8 drops a leading U+FEFF as a byte-order mark; inside a file it is a
// character of the name or value and must stay.
QString fromUtf8(std::string_view text)
{
    QString out;
    // Each leading copy of IniBytes::Bom becomes one U+FEFF, and only the rest goes through
    // QString::fromUtf8.
    while (text.starts_with(IniBytes::Bom)) {
        out.append(QChar(0xFEFF));
        text.remove_prefix(IniBytes::Bom.size());
    }
    const QByteArrayView rest(text.data(), qsizetype(text.size()));
    return out.isEmpty() ? QString::fromUtf8(rest) : out.append(QString::fromUtf8(rest));
}

} // namespace

QStringView trimmed(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    return text.sliced(b, e - b);
}

QString foldedName(QStringView name, bool utf8)
{
    if (utf8)
        return name.toString().toCaseFolded();
    // Without UTF-8, only ASCII A to Z are lowered, so "ÄB" folds to "Äb".
    QString lowered = name.toString();
    for (QChar &c : lowered) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lowered;
}

QString decode(std::string_view text, bool utf8)
{
    return utf8 ? fromUtf8(text) : QString::fromLatin1(QByteArrayView(text.data(), qsizetype(text.size())));
}

std::string utf8Of(QStringView text)
{
    std::string utf8;
    utf8.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid surrogate pair becomes one code point. A lone surrogate becomes byte 0xFF, which
        // never occurs in valid UTF-8.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            IniBytes::appendUtf8(QChar::surrogateToUcs4(c, text[i + 1]), utf8);
            ++i;
        } else if (c.isSurrogate()) {
            utf8.push_back('\xFF');
        } else {
            IniBytes::appendUtf8(c.unicode(), utf8);
        }
    }
    return utf8;
}

Utf8Sets::Utf8Sets(const std::vector<IniChange> &sets)
{
    // Reserved whole, so that the views into the texts stay valid.
    m_texts.reserve(3 * sets.size());
    for (const IniChange &set : sets) {
        for (const QString *text : { &set.section, &set.key, &set.value })
            m_texts.push_back(utf8Of(*text));
        // The last three texts pushed are this set's section, key and value, in that order.
        m_sets.push_back({ m_texts[m_texts.size() - 3], m_texts[m_texts.size() - 2], m_texts.back(), set.emptyName });
    }
}

std::optional<std::string> storedName(QStringView name, bool utf8)
{
    return ::storedName(utf8Of(name), utf8);
}

} // namespace IniText
