#include "IniText.h"

namespace IniText {

namespace {

// NOTE: QString::fromUtf8 drops a leading U+FEFF as a byte-order mark; inside a file it is a
// character of the name or value and must stay.
QString fromUtf8(QByteArrayView text)
{
    QString out;
    while (text.startsWith(Bom)) {
        out.append(QChar(0xFEFF));
        text = text.sliced(Bom.size());
    }
    return out.isEmpty() ? QString::fromUtf8(text) : out.append(QString::fromUtf8(text));
}

} // namespace

bool needsQuotes(QByteArrayView value)
{
    if (value.isEmpty())
        return false;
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
    if (!firstUnstorable(text, utf8).isNull())
        return std::nullopt;
    return utf8 ? text.toUtf8() : text.toLatin1();
}

QString firstUnstorable(QStringView text, bool utf8)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (!utf8)
                return text.sliced(i, 2).toString();
            ++i;
        } else if (c.isSurrogate() || (!utf8 && c.unicode() > 0xFF)) {
            return QString(c);
        }
    }
    return QString();
}

std::optional<QByteArray> storedName(QStringView name, bool utf8)
{
    return encode(trimmed(name), utf8);
}

} // namespace IniText
