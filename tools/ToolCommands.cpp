#include "ToolCommands.h"

#include "IniFiles.h"
#include "ToolOutput.h"

namespace {

// No value can hold a line break, so this default tells a missing key from an empty value.
const QString kMissing = QStringLiteral("\n");

int sections(TIniFile &ini, const QStringList &, const ToolOptions &)
{
    QStringList names;
    ini.ReadSections(names);
    ToolOutput::printLines(names);
    return 0;
}

int keys(TIniFile &ini, const QStringList &a, const ToolOptions &)
{
    QStringList names;
    ini.ReadSection(a[1], names);
    ToolOutput::printLines(names);
    return 0;
}

// Exit 1 tells a script the key is missing; the message tells a person why.
int get(TIniFile &ini, const QStringList &a, const ToolOptions &options)
{
    const QString value = ini.ReadString(a[1], a[2], kMissing);
    if (value != kMissing) {
        ToolOutput::printLines({ value });
        return 0;
    }
    if (!options.quiet) {
        ToolOutput::printMessage(ini.SectionExists(a[1])
                                     ? QStringLiteral("no key %1 in section %2").arg(a[2], a[1])
                                     : QStringLiteral("no section %1").arg(a[1]));
    }
    return 1;
}

int values(TIniFile &ini, const QStringList &a, const ToolOptions &)
{
    QStringList lines;
    ini.ReadSectionValues(a[1], lines);
    ToolOutput::printLines(lines);
    return 0;
}

int set(TIniFile &ini, const QStringList &a, const ToolOptions &)
{
    ini.WriteString(a[1], a[2], a[3]);
    return 0;
}

int deleteKey(TIniFile &ini, const QStringList &a, const ToolOptions &)
{
    ini.DeleteKey(a[1], a[2]);
    return 0;
}

int deleteSection(TIniFile &ini, const QStringList &a, const ToolOptions &)
{
    ini.EraseSection(a[1]);
    return 0;
}

} // namespace

const std::vector<ToolCommand> &toolCommands()
{
    static const std::vector<ToolCommand> table = {
        { QStringLiteral("sections"), {}, FileUse::Read, sections },
        { QStringLiteral("keys"), { QStringLiteral("SECTION") }, FileUse::Read, keys },
        { QStringLiteral("get"), { QStringLiteral("SECTION"), QStringLiteral("KEY") }, FileUse::Read, get },
        { QStringLiteral("values"), { QStringLiteral("SECTION") }, FileUse::Read, values },
        { QStringLiteral("set"), { QStringLiteral("SECTION"), QStringLiteral("KEY"), QStringLiteral("VALUE") },
          FileUse::Create, set },
        { QStringLiteral("delete-key"), { QStringLiteral("SECTION"), QStringLiteral("KEY") }, FileUse::Change,
          deleteKey },
        { QStringLiteral("delete-section"), { QStringLiteral("SECTION") }, FileUse::Change, deleteSection },
    };
    return table;
}

const ToolCommand *findToolCommand(const QString &name)
{
    for (const ToolCommand &command : toolCommands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}
