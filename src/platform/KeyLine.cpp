#include "KeyLine.h"

KeyLine splitKeyLine(const QString &line)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return {QString(), line};
    return {line.left(equals), line.mid(equals + 1)};
}
