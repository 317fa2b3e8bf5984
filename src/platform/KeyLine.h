#pragma once

#include <QString>

// A line "name=value" split at its first "="; without "=" the whole line is the value.
struct KeyLine
{
    QString name;
    QString value;
};

KeyLine splitKeyLine(const QString &line);

// The line as the file stores it: a value that would not read back as itself (blanks at its ends,
// a pair of quotes of its own) goes in double quotes. A line without "=" stays as it is.
QString storedKeyLine(const QString &line);
