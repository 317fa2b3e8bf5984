#include "ToolCommands.h"

#include "ChangeList.h"
#include "IniError.h"
#include "IniFiles.h"
#include "IniText.h"
#include "KeyLineAssignment.h"
#include "ScannedText.h"
#include "StreamScan.h"
#include "ToolOutput.h"
#include "Utf16Text.h"

#include <QFile>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The section's key lines as the editor lists them: no empty values, each name once.
QStringList keyLines(TIniFile &ini, const QString &section)
{
    QStringList lines;
    ini.ReadSectionValues(section, lines);
    return lines;
}

// One assignment per key line; a key that no shell variable can be named after is skipped,
// with a message, rather than printed as a command.
void printShellAssignments(const QStringList &lines, const ToolOptions &options)
{
    QStringList assignments;
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        const QStringView key = QStringView(line).first(equals);
        if (OutputFormats::isShellName(key)) {
            assignments.append(key.toString() + u'=' + OutputFormats::shellQuoted(QStringView(line).sliced(equals + 1)));
        } else if (!options.quiet) {
            ToolOutput::printMessage(QStringLiteral("skipped key %1: not a shell variable name").arg(key));
        }
    }
    ToolOutput::printLines(assignments);
}

std::string utf8Of(const QString &text)
{
    return text.toStdString();
}

QByteArrayView viewOf(std::string_view bytes)
{
    return QByteArrayView(bytes.data(), qsizetype(bytes.size()));
}

// Stored text printed straight from the file's bytes where they are its UTF-8 already.
void printStored(StreamScan &scan, std::string_view stored)
{
    std::string scratch;
    ToolOutput::printLine(viewOf(scan.utf8(stored, scratch)));
}

QString decoded(StreamScan &scan, std::string_view stored)
{
    std::string scratch;
    return IniText::decode(viewOf(scan.utf8(stored, scratch)), true);
}

int sections(TIniFile &ini, const QStringList &, const ToolOptions &options)
{
    const OutputFormat format = options.format.value_or(OutputFormat::Lines);
    if (format == OutputFormat::Ini) {
        // Every section's key lines: one pass over the document's index, not a scan per section.
        QStringList names;
        ini.ReadSections(names);
        for (const QString &name : names)
            ToolOutput::printLines(OutputFormats::iniSection(name, keyLines(ini, name)));
        return 0;
    }
    ScannedText text(ini.FileName());
    if (format == OutputFormat::Lines) {
        text.answer([](StreamScan &scan) {
            scan.sectionNames([&](std::string_view name) { printStored(scan, name); });
        });
        return 0;
    }
    // All names as words of one line: eval "set -- $(...)" makes them the arguments.
    QStringList words;
    text.answer([&](StreamScan &scan) {
        scan.sectionNames([&](std::string_view name) { words.append(OutputFormats::shellQuoted(decoded(scan, name))); });
    });
    if (!words.isEmpty())
        ToolOutput::printLines({ words.join(u' ') });
    return 0;
}

int keys(TIniFile &ini, const QStringList &a, const ToolOptions &)
{
    ScannedText text(ini.FileName());
    text.answer([&](StreamScan &scan) {
        scan.keyNames(utf8Of(a[1]), [&](std::string_view name) { printStored(scan, name); });
    });
    return 0;
}

// Exit 1 tells a script the key is missing; the message tells a person why.
int get(TIniFile &ini, const QStringList &a, const ToolOptions &options)
{
    ScannedText text(ini.FileName());
    const bool found = text.answer([&](StreamScan &scan) {
        const StreamScan::Lookup lookup = scan.value(utf8Of(a[1]), utf8Of(a[2]));
        if (lookup.value) {
            printStored(scan, *lookup.value);
            return true;
        }
        if (!options.quiet) {
            ToolOutput::printMessage(lookup.sectionFound ? QStringLiteral("no key %1 in section %2").arg(a[2], a[1])
                                                         : QStringLiteral("no section %1").arg(a[1]));
        }
        return false;
    });
    return found ? 0 : 1;
}

int values(TIniFile &ini, const QStringList &a, const ToolOptions &options)
{
    ScannedText text(ini.FileName());
    QStringList lines;
    const std::string section = utf8Of(a[1]);
    text.answer([&](StreamScan &scan) {
        std::string joined;
        std::string scratch;
        const bool distinct = scan.keyLines(section, [&](std::string_view name, std::string_view value) {
            joined.assign(scan.utf8(name, scratch));
            joined += '=';
            joined.append(scan.utf8(value, scratch));
            lines.append(IniText::decode(viewOf(joined), true));
        });
        KeyLineAssignment::settle(lines, 0, distinct, [&scan] { return scan.isUtf8(); });
    });
    switch (options.format.value_or(OutputFormat::Lines)) {
    case OutputFormat::Lines:
        ToolOutput::printLines(lines);
        break;
    case OutputFormat::Ini:
        if (!lines.isEmpty() || text.answer([&](StreamScan &scan) { return scan.hasSection(section); }))
            ToolOutput::printLines(OutputFormats::iniSection(a[1], lines));
        break;
    case OutputFormat::Sh:
        printShellAssignments(lines, options);
        break;
    }
    return 0;
}

int set(TIniFile &ini, const QStringList &a, const ToolOptions &)
{
    ini.WriteStringOnce(a[1], a[2], a[3]);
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

// UTF-16 text with its mark is taken as the files are: as its UTF-8 view.
QByteArray standardInput()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw ReadError("Unable to read standard input", std::string());
    QByteArray bytes = in.readAll();
    const std::optional<Utf16Text::ByteOrder> order = Utf16Text::byteOrderMark(bytes);
    if (!order)
        return bytes;
    std::string why;
    std::optional<QByteArray> view = Utf16Text::toUtf8(bytes, *order, why);
    if (!view)
        throw ReadError("Unable to read standard input", why);
    return std::move(*view);
}

// All changes as one write; a refused one is named as the user gave it.
int edit(TIniFile &ini, const QStringList &a, const ToolOptions &)
{
    EditArguments arguments = parseEditArguments(a.mid(1));
    std::vector<GivenChange> changes = arguments.changes;
    if (arguments.merge) {
        const std::vector<GivenChange> merged = mergeChanges(standardInput());
        changes.insert(changes.begin(), merged.begin(), merged.end());
    } else if (!arguments.changesGiven) {
        changes = parseChangeLines(standardInput());
    }
    std::vector<IniChange> plan;
    plan.reserve(changes.size());
    for (const GivenChange &g : changes)
        plan.push_back(g.change);
    try {
        ini.WriteChanges(plan);
    } catch (const RefusedChange &refused) {
        throw RefusedWrite(QStringLiteral("%1: %2 Nothing was written.")
                               .arg(changes[refused.change()].origin, QString::fromUtf8(refused.what()))
                               .toStdString());
    }
    return 0;
}

} // namespace

const std::vector<ToolCommand> &toolCommands()
{
    static const std::vector<ToolCommand> table = {
        { QStringLiteral("sections"), {}, FileUse::Read, sections, false, true },
        { QStringLiteral("keys"), { QStringLiteral("SECTION") }, FileUse::Read, keys },
        { QStringLiteral("get"), { QStringLiteral("SECTION"), QStringLiteral("KEY") }, FileUse::Read, get },
        { QStringLiteral("values"), { QStringLiteral("SECTION") }, FileUse::Read, values, false, true },
        { QStringLiteral("set"), { QStringLiteral("SECTION"), QStringLiteral("KEY"), QStringLiteral("VALUE") },
          FileUse::Create, set },
        { QStringLiteral("delete-key"), { QStringLiteral("SECTION"), QStringLiteral("KEY") }, FileUse::Change,
          deleteKey },
        { QStringLiteral("delete-section"), { QStringLiteral("SECTION") }, FileUse::Change, deleteSection },
        { QStringLiteral("edit"), {}, FileUse::Create, edit, true },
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
