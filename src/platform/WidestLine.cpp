#include "WidestLine.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

// Kerning and shaping may make text a little wider than its characters' own advances.
constexpr qreal ShapingSlack = 1.05;

} // namespace

WidestLine::WidestLine(const QFont &font)
    : m_font(font)
{
    const QFontMetricsF metrics(font);
    // Characters from fallback fonts may be wider than this font's widest.
    m_maxCharWidth = 2 * metrics.maxWidth();
    for (size_t c = 0; c < m_latin1Widths.size(); ++c)
        m_latin1Widths[c] = c < 0x20 ? m_maxCharWidth : metrics.horizontalAdvance(QChar(char16_t(c)));
}

qreal WidestLine::upperBound(QStringView text) const
{
    qreal width = 0;
    for (const QChar c : text)
        width += c.unicode() < m_latin1Widths.size() ? m_latin1Widths[c.unicode()] : m_maxCharWidth;
    return width * ShapingSlack + 1;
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
        // The character count alone settles most lines; the characters' advances most others.
        if (qreal(line.size()) * m_maxCharWidth * ShapingSlack + 1 <= threshold || upperBound(line) <= threshold)
            continue;
        widest = std::max(widest, measure(line));
    }
    return widest;
}
