/*
 * Turns the dialog's key=value lines into Set changes for one section and hands them to the ini in
 * a single WriteChanges call; a refused change's index leads back to its line, which the error
 * quotes.
 */
#include "MemoLines.h"

#include "IniChange.h"
#include "IniError.h"
#include "IniFiles.h"
#include "KeyLine.h"

#include <vector>

namespace {

// The user reads which line to mend and, for a line without a key name, how to write it.
QString refusalOfLine(qsizetype number, const QString &text, const char *reason)
{
    const KeyLine line = splitKeyLine(text);
    // A blank key name gets this advice in place of the ini's own reason.
    const QString explained = line.name.trimmed().isEmpty()
        ? QStringLiteral("a key name cannot be empty; write key=value.")
        : QString::fromUtf8(reason);
    return QStringLiteral("Line %1 (%2): %3").arg(number).arg(text, explained);
}

} // namespace

void writeKeyLines(TIniFile &ini, const QString &section, const QStringList &lines)
{
    std::vector<IniChange> changes;
    changes.reserve(size_t(lines.size()));
    for (const QString &text : lines) {
        const KeyLine line = splitKeyLine(text);
        changes.push_back({ IniChange::Kind::Set, section, line.name, line.value });
    }
    try {
        ini.WriteChanges(changes);
    } catch (const RefusedChange &refused) {
        const qsizetype index = qsizetype(refused.change());
        throw RefusedWrite(refusalOfLine(index + 1, lines[index], refused.what()).toStdString());
    }
}
