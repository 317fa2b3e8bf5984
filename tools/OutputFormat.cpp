/*
 * Names the output formats and supplies what the sh and ini formats print with: shell quoting, a
 * check of shell variable names, and a section's INI text built from its key lines.
 */
#include "OutputFormat.h"

#include "KeyLine.h"

namespace {

bool isShellNameStart(QChar c)
{
    // Only ASCII letters and the underscore count; isShellName also allows digits after the first
    // character.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

} // namespace

namespace OutputFormats {

std::optional<OutputFormat> named(QStringView name)
{
    if (name == u"lines")
        return OutputFormat::Lines;
    if (name == u"ini")
        return OutputFormat::Ini;
    if (name == u"sh")
        return OutputFormat::Sh;
    return std::nullopt;
}

QString shellQuoted(QStringView text)
{
    QString quoted = QStringLiteral("'");
    for (const QChar c : text) {
        // A quote cannot appear inside single quotes, so each one closes the quoting, adds an
        // escaped quote and reopens it: it's gives 'it'\''s'.
        if (c == u'\'')
            quoted += QStringLiteral("'\\''");
        else
            quoted += c;
    }
    return quoted + u'\'';
}

bool isShellName(QStringView name)
{
    if (name.isEmpty() || !isShellNameStart(name.front()))
        return false;
    for (const QChar c : name) {
        if (!isShellNameStart(c) && !(c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

QStringList iniSection(const QString &section, const QStringList &keyLines)
{
    QStringList text{ u'[' + section + u']' };
    for (const QString &line : keyLines)
        text.append(storedKeyLine(line));
    return text;
}

} // namespace OutputFormats
