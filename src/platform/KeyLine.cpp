/*
 * Splits key lines at the first "=", and quotes stored values through IniBytes when needed.
 */
#include "KeyLine.h"

#include "IniBytes.h"
#include "IniText.h"

KeyLine splitKeyLine(const QString &line)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return {QString(), line};
    // "a=b=c" gives name "a" and value "b=c".
    return {line.left(equals), line.mid(equals + 1)};
}

QString storedKeyLine(const QString &line)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return line;
    const std::string value = IniBytes::quotedIfNeeded(QStringView(line).sliced(equals + 1).toString().toStdString());
    return line.first(equals + 1) + IniText::decode(value, true);
}
