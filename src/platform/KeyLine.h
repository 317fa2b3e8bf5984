#pragma once

#include <QString>

// A line "name=value" split at its first "="; without "=" the whole line is the value.
struct KeyLine
{
    QString name;
    QString value;
};

KeyLine splitKeyLine(const QString &line);
