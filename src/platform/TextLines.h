#pragma once

#include <QString>
#include <QStringList>

// The lines of a multi-line text: an empty line after the last line break does not count.
QStringList textLines(const QString &text);

// The text to put at the end of text so that each of lines becomes a new last line: after a
// final line break (or into an empty text) each line comes with its own break; otherwise a
// break goes before each line and the text then ends without one.
QString textForAddedLines(const QString &text, const QStringList &lines);
