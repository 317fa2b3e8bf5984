#include "KeyLine.h"

#include "IniText.h"

KeyLine splitKeyLine(const QString &line)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return {QString(), line};
    return {line.left(equals), line.mid(equals + 1)};
}

QString storedKeyLine(const QString &line)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return line;
    const QByteArray value = IniText::quotedIfNeeded(QStringView(line).sliced(equals + 1).toUtf8());
    return line.first(equals + 1) + IniText::decode(value, true);
}
