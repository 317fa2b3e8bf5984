#pragma once

#include <QFont>
#include <QStringList>

#include <array>

// Finds how wide the widest of many lines is while shaping few of them: lines are taken by a
// cheap upper bound on their width, highest first, and shaping stops at the first line whose
// bound shows it cannot be wider than the widest found.
class WidestLine
{
public:
    explicit WidestLine(const QFont &font);

    // A width in pixels no line is wider than, at most a few pixels (about 1%) more than the
    // widest where that exceeds atLeast; when no line is wider than atLeast, it may be less.
    int widthOf(const QStringList &lines, int atLeast) const;
    // Whether line may be the one that made widthOf() give width.
    bool mayBeTheWidest(QStringView line, int width) const;
    // A width that text is not wider than, found without shaping it.
    qreal upperBound(QStringView text) const;

private:
    int measure(const QString &text) const;

    QFont m_font;
    qreal m_maxCharWidth; // of any one character
    // Each Latin-1 character's own advance in 64ths of a pixel, rounded up, and last the bound
    // for any other: small whole numbers and no branch keep the sum over 100,000 lines quick.
    std::array<quint16, 257> m_charWidths;
};
