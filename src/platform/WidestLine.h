#pragma once

#include <QFont>
#include <QStringList>

#include <array>

// Finds how wide the widest of many lines is without shaping most of them: a line is measured
// only when a cheap upper bound on its width passes both the width that needs no scrolling and
// the widest line found so far.
class WidestLine
{
public:
    explicit WidestLine(const QFont &font);

    // The width in pixels of the widest line, exact where it exceeds atLeast; lines no wider
    // than atLeast may go unmeasured, and then the result may be less than atLeast.
    int widthOf(const QStringList &lines, int atLeast) const;
    // A width that text is not wider than, found without shaping it.
    qreal upperBound(QStringView text) const;

private:
    int measure(const QString &text) const;

    QFont m_font;
    qreal m_maxCharWidth; // of any one character
    // Each character's own advance in sixteenths of a pixel, rounded up: whole numbers keep
    // the sum over 100,000 lines quick.
    std::array<quint16, 256> m_latin1Widths;
    quint16 m_otherCharWidth;
};
