#include "WholeTextTip.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QString>
#include <QTextLayout>
#include <QToolTip>

namespace {

constexpr qsizetype MaxShownCharacters = 3000;
// Narrower than the 80 average characters at which a tooltip label wraps by itself, so that
// the lines broken here stay as they are.
constexpr int CharactersPerLine = 64;

// Breaks at blanks where it can and anywhere else where it must: URLs and base64 have no blanks.
QString wrapped(const QString &text)
{
    const QFont font = QToolTip::font();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    const qreal width = QFontMetricsF(font).averageCharWidth() * CharactersPerLine;
    QString lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (!lines.isEmpty() && !lines.endsWith(u'\n'))
            lines += u'\n';
        lines += QStringView(text).mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

} // namespace

QString wholeTextTip(const QString &text)
{
    if (text.size() <= MaxShownCharacters)
        return Qt::convertFromPlainText(wrapped(text), Qt::WhiteSpaceNormal);
    const qsizetype keep = text[MaxShownCharacters - 1].isHighSurrogate() ? MaxShownCharacters - 1 : MaxShownCharacters;
    const QString length = QLocale(QLocale::English).toString(text.size());
    return Qt::convertFromPlainText(wrapped(text.left(keep)) + QStringLiteral("\n\u2026 (%1 characters)").arg(length),
                                    Qt::WhiteSpaceNormal);
}
