#include "WidestLine.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// Kerning and shaping may make text a little wider than its characters' own advances.
constexpr qreal ShapingSlack = 1.05;

quint16 sixteenths(qreal pixels)
{
    return quint16(std::min(std::ceil(pixels * 16), 65535.0));
}

} // namespace

WidestLine::WidestLine(const QFont &font)
    : m_font(font)
{
    const QFontMetricsF metrics(font);
    // Characters from fallback fonts may be wider than this font's widest.
    const qreal otherChar = 2 * metrics.maxWidth();
    // A tab reaches the next tab stop, as far as a whole stop away.
    const qreal tab = QTextOption().tabStopDistance();
    m_maxCharWidth = std::max(otherChar, tab);
    m_otherCharWidth = sixteenths(otherChar);
    for (size_t c = 0; c < m_latin1Widths.size(); ++c) {
        const QChar character{char16_t(c)};
        m_latin1Widths[c] = character == u'\t' ? sixteenths(tab)
                            : c < 0x20      ? m_otherCharWidth
                                            : sixteenths(metrics.horizontalAdvance(character));
    }
}

qreal WidestLine::upperBound(QStringView text) const
{
    qint64 width = 0;
    for (const QChar c : text)
        width += c.unicode() < m_latin1Widths.size() ? m_latin1Widths[c.unicode()] : m_otherCharWidth;
    return qreal(width) / 16 * ShapingSlack + 1;
}

int WidestLine::measure(const QString &text) const
{
    return int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(text)));
}

int WidestLine::widthOf(const QStringList &lines, int atLeast) const
{
    int widest = 0;
    for (const QString &line : lines) {
        const qreal threshold = std::max(widest, atLeast);
        // The character count settles short lines, the characters' own advances most others.
        if (qreal(line.size()) * m_maxCharWidth * ShapingSlack + 1 <= threshold || upperBound(line) <= threshold)
            continue;
        widest = std::max(widest, measure(line));
    }
    return widest;
}
