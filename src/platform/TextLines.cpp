/*
 * Splits a text into lines and builds the text that appends lines, both taking a final line break
 * as the end of the last line, not the start of an empty one.
 */
#include "TextLines.h"

QStringList textLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    // "a\nb\n" splits into "a", "b" and "": the "" goes.
    if (text.endsWith(u'\n'))
        lines.removeLast();
    return lines;
}

QString textForAddedLines(const QString &text, const QStringList &lines)
{
    if (lines.isEmpty())
        return {};
    if (text.isEmpty() || text.endsWith(u'\n'))
        return lines.join(u'\n') + u'\n';
    return u'\n' + lines.join(u'\n');
}
