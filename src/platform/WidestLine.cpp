#include "WidestLine.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr qreal Units = 64; // per pixel
constexpr char16_t OtherChar = 256; // where the table keeps the bound for other characters

quint16 inUnits(qreal pixels)
{
    return quint16(std::clamp(std::ceil(pixels * Units), 0.0, 65535.0));
}

// Lines of about the same length bound one another within a little: without this room each
// of 100,000 such lines would be shaped.
int withRoom(int measured)
{
    return measured + 2 + measured / 100;
}

} // namespace

WidestLine::WidestLine(const QFont &font)
    : m_font(font)
{
    const QFontMetricsF metrics(font);
    // Characters from fallback fonts may be wider than this font's widest.
    const qreal otherChar = 2 * metrics.maxWidth();
    // A tab reaches the next tab stop, as far as a whole stop away: the advance of one at the start.
    const qreal tab = metrics.horizontalAdvance(QStringLiteral("\t"));
    m_maxCharWidth = std::max(otherChar, tab);
    for (char16_t c = 0; c < OtherChar; ++c) {
        m_charWidths[c] = c == u'\t' ? inUnits(tab)
                          : c < 0x20  ? inUnits(otherChar)
                                      : inUnits(metrics.horizontalAdvance(QChar(c)));
    }
    m_charWidths[OtherChar] = inUnits(otherChar);
}

qreal WidestLine::upperBound(QStringView text) const
{
    quint64 width = 0;
    const char16_t *chars = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i)
        width += m_charWidths[std::min(chars[i], OtherChar)];
    return qreal(width) / Units + 1; // kerning in a Latin font narrows rather than widens
}

int WidestLine::measure(const QString &text) const
{
    return int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(text)));
}

int WidestLine::widthOf(const QStringList &lines, int atLeast) const
{
    // The character count settles short lines, the characters' own advances most others.
    std::vector<std::pair<qreal, qsizetype>> candidates;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (qreal(lines[i].size()) * m_maxCharWidth + 1 <= atLeast)
            continue;
        const qreal bound = upperBound(lines[i]);
        if (bound > atLeast)
            candidates.emplace_back(bound, i);
    }
    std::sort(candidates.begin(), candidates.end(), std::greater<>());
    int widest = 0;
    for (const auto &[bound, index] : candidates) {
        if (bound <= widest)
            break;
        widest = std::max(widest, withRoom(measure(lines[index])));
    }
    return widest;
}

bool WidestLine::mayBeTheWidest(QStringView line, int width) const
{
    // The widest measured line gave width with room added; its bound is at least its width.
    return width > 0 && upperBound(line) >= (width - 2) / 1.01;
}
