#include "ToolCommands.h"

#include "ChangeList.h"
#include "IniError.h"
#include "IniFileOnDisk.h"
#include "IniText.h"
#include "KeyLineAssignment.h"
#include "ListValue.h"
#include "ScannedText.h"
#include "StreamScan.h"
#include "TextEncoding.h"
#include "ToolOutput.h"
#include "Utf16Text.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The section's every key for a script: each name as the file spells it, once, with the value
// reading it finds, empty ones included.
QStringList everyKeyLine(IniFileOnDisk &ini, const QString &section)
{
    QStringList names;
    ini.readSection(section, names);
    names.removeDuplicates();
    for (QString &name : names)
        name += u'=' + ini.readString(section, name, QString());
    return names;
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

// The tool's empty section name names the keys above the first header.
constexpr EmptyName Top = EmptyName::TopKeys;

bool namesTop(const QString &section)
{
    return IniText::trimmed(QStringView(section)).isEmpty();
}

QString missingItem(const QString &section, const QString &key, bool sectionFound)
{
    if (namesTop(section))
        return QStringLiteral("no key %1 above the first section").arg(key);
    return sectionFound ? QStringLiteral("no key %1 in section %2").arg(key, section)
                        : QStringLiteral("no section %1").arg(section);
}

// What --existing requires of a change of this kind before the file is changed.
IniChange::Requirement requirement(IniChange::Kind kind, const ToolOptions &options)
{
    using Requirement = IniChange::Requirement;
    if (!options.existing)
        return Requirement::Nothing;
    if (options.existing->key && kind != IniChange::Kind::EraseSection)
        return Requirement::Key;
    return (options.existing->section || options.existing->key) ? Requirement::Section : Requirement::Nothing;
}

// Exit 1 for a write that --existing refused, as for a get that found nothing.
int missingFailure(const MissingItem &missing, const IniChange &change, const QString &origin,
                   const ToolOptions &options)
{
    if (!options.quiet) {
        const QString what = missingItem(change.section, change.key, missing.sectionFound());
        ToolOutput::printMessage(origin.isEmpty() ? what : QStringLiteral("%1: %2. Nothing was written.").arg(origin, what));
    }
    return 1;
}

// A single change through the plan of many, when --existing requires something of it.
int writeRequiring(IniFileOnDisk &ini, IniChange change, const ToolOptions &options)
{
    change.required = requirement(change.kind, options);
    change.emptyName = Top;
    try {
        ini.writeChangesOnce({ change });
    } catch (const MissingItem &missing) {
        return missingFailure(missing, change, QString(), options);
    }
    return 0;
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
    return IniText::decode(scan.utf8(stored, scratch), true);
}

// Appends the section's key lines as name=value, as StreamScan::keyLines gives them.
bool appendKeyLines(StreamScan &scan, const std::string &section, QStringList &lines)
{
    std::string joined;
    std::string scratch;
    return scan.keyLines(section, [&](std::string_view name, std::string_view value) {
        joined.assign(scan.utf8(name, scratch));
        joined += '=';
        joined.append(scan.utf8(value, scratch));
        lines.append(IniText::decode(joined, true));
    }, Top);
}

int sections(IniFileOnDisk &ini, const QStringList &, const ToolOptions &options)
{
    const OutputFormat format = options.format.value_or(OutputFormat::Lines);
    if (format == OutputFormat::Ini) {
        // The keys above the first header first, without a header, so that edit --merge of this
        // text copies them too.
        QStringList top;
        ScannedText(ini.fileName()).answer([&](StreamScan &scan) { appendKeyLines(scan, std::string(), top); });
        top.removeDuplicates();
        ToolOutput::printLines(OutputFormats::iniSection(QString(), top).mid(1));
        // Every section's key lines: one pass over the document's index, not a scan per section.
        QStringList names;
        ini.readSections(names);
        for (const QString &name : names)
            ToolOutput::printLines(OutputFormats::iniSection(name, everyKeyLine(ini, name)));
        return 0;
    }
    ScannedText text(ini.fileName());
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

int keys(IniFileOnDisk &ini, const QStringList &a, const ToolOptions &)
{
    ScannedText text(ini.fileName());
    text.answer([&](StreamScan &scan) {
        scan.keyNames(utf8Of(a[1]), [&](std::string_view name) { printStored(scan, name); }, Top);
    });
    return 0;
}

// Exit 1 tells a script the key is missing; the message tells a person why.
int get(IniFileOnDisk &ini, const QStringList &a, const ToolOptions &options)
{
    ScannedText text(ini.fileName());
    const bool found = text.answer([&](StreamScan &scan) {
        const StreamScan::Lookup lookup = scan.value(utf8Of(a[1]), utf8Of(a[2]), Top);
        if (lookup.value) {
            printStored(scan, *lookup.value);
            return true;
        }
        if (!options.quiet)
            ToolOutput::printMessage(missingItem(a[1], a[2], lookup.sectionFound));
        return false;
    });
    return found ? 0 : 1;
}

int values(IniFileOnDisk &ini, const QStringList &a, const ToolOptions &options)
{
    const OutputFormat format = options.format.value_or(OutputFormat::Lines);
    ScannedText text(ini.fileName());
    QStringList lines;
    const std::string section = utf8Of(a[1]);
    text.answer([&](StreamScan &scan) {
        const bool distinct = appendKeyLines(scan, section, lines);
        // A name's every line carries the value of its first: one line per spelling is all of it.
        if (format != OutputFormat::Lines)
            lines.removeDuplicates();
        else
            KeyLineAssignment::settle(lines, 0, distinct, [&scan] { return scan.isUtf8(); });
    });
    switch (format) {
    case OutputFormat::Lines:
        ToolOutput::printLines(lines);
        break;
    case OutputFormat::Ini:
        // The keys above the first header have no header of their own.
        if (namesTop(a[1]))
            ToolOutput::printLines(OutputFormats::iniSection(a[1], lines).mid(1));
        else if (!lines.isEmpty() || text.answer([&](StreamScan &scan) { return scan.hasSection(section); }))
            ToolOutput::printLines(OutputFormats::iniSection(a[1], lines));
        break;
    case OutputFormat::Sh:
        printShellAssignments(lines, options);
        break;
    }
    return 0;
}

int set(IniFileOnDisk &ini, const QStringList &a, const ToolOptions &options)
{
    // Only a plan of changes says which keys the empty name names.
    if (namesTop(a[1]) || requirement(IniChange::Kind::Set, options) != IniChange::Requirement::Nothing)
        return writeRequiring(ini, IniChange{ IniChange::Kind::Set, a[1], a[2], a[3] }, options);
    ini.writeStringOnce(a[1], a[2], a[3]);
    return 0;
}

int deleteKey(IniFileOnDisk &ini, const QStringList &a, const ToolOptions &options)
{
    if (requirement(IniChange::Kind::DeleteKey, options) != IniChange::Requirement::Nothing)
        return writeRequiring(ini, IniChange{ IniChange::Kind::DeleteKey, a[1], a[2], QString() }, options);
    // Planned on a scan, as set is: a large file is never indexed whole for one line.
    ini.writeChangesOnce({ IniChange{ IniChange::Kind::DeleteKey, a[1], a[2], QString(), IniChange::Requirement::Nothing, Top } });
    return 0;
}

int deleteSection(IniFileOnDisk &ini, const QStringList &a, const ToolOptions &options)
{
    if (requirement(IniChange::Kind::EraseSection, options) != IniChange::Requirement::Nothing)
        return writeRequiring(ini, IniChange{ IniChange::Kind::EraseSection, a[1], QString(), QString() }, options);
    ini.writeChangesOnce({ IniChange{ IniChange::Kind::EraseSection, a[1], QString(), QString() } });
    return 0;
}

// An item that reading the list gives back as itself, or a UsageError.
QString listItem(const QString &command, const QString &item, const ToolOptions &options)
{
    if (item.trimmed().isEmpty())
        throw UsageError(QStringLiteral("%1: the item is empty").arg(command).toStdString());
    const QString separator = options.listSeparator.value_or(ListValue::DefaultSeparator);
    const QString mark = separator.trimmed();
    if (mark.isEmpty() ? item.trimmed().contains(QRegularExpression(QStringLiteral("\\s"))) : item.contains(mark)) {
        throw UsageError(QStringLiteral("%1: the item holds the list separator \"%2\"")
                             .arg(command, mark.isEmpty() ? separator : mark)
                             .toStdString());
    }
    return item;
}

// The one a list is joined by again: --list-sep's, else the list's own as it is when written.
QString separatorFor(const std::optional<QString> &value, const ToolOptions &options)
{
    return options.listSeparator ? *options.listSeparator : ListValue::separatorOf(value);
}

int addToList(IniFileOnDisk &ini, const QStringList &a, const ToolOptions &options)
{
    const QString item = listItem(QStringLiteral("add-to-list"), a[3], options);
    ini.updateString(a[1], a[2], [&](const std::optional<QString> &value) {
        return ListValue::withItem(value, item, separatorFor(value, options));
    }, Top);
    return 0;
}

int removeFromList(IniFileOnDisk &ini, const QStringList &a, const ToolOptions &options)
{
    const QString item = listItem(QStringLiteral("remove-from-list"), a[3], options);
    ini.updateString(a[1], a[2], [&](const std::optional<QString> &value) {
        return ListValue::withoutItem(value, item, separatorFor(value, options));
    }, Top);
    return 0;
}

// Taken as the files are: UTF-16 text with its mark as its UTF-8 view, and no text they refuse.
QByteArray standardInput()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw ReadError("Unable to read standard input", std::string());
    QByteArray bytes = in.readAll();
    const TextEncoding::Kind encoding = TextEncoding::of(IniText::bytesOf(bytes));
    if (encoding == TextEncoding::Kind::Bytes)
        return bytes;
    std::string why = TextEncoding::refusal(encoding, TextEncoding::Access::Read);
    const std::optional<Utf16Text::ByteOrder> order = Utf16Text::byteOrder(encoding);
    std::optional<QByteArray> view = order ? Utf16Text::toUtf8(bytes, *order, why) : std::nullopt;
    if (!view)
        throw ReadError("Unable to read standard input", why);
    return std::move(*view);
}

// All changes as one write; a refused one is named as the user gave it.
int edit(IniFileOnDisk &ini, const QStringList &a, const ToolOptions &options)
{
    EditArguments arguments = parseEditArguments(a.mid(1));
    if (options.fileFromStandardInput && (arguments.merge || !arguments.changesGiven))
        throw UsageError("edit: standard input is the file to edit already: give the changes as arguments");
    std::vector<GivenChange> changes = arguments.changes;
    if (arguments.merge) {
        const std::vector<GivenChange> merged = mergeChanges(standardInput(), arguments.mergeSection);
        changes.insert(changes.begin(), merged.begin(), merged.end());
    } else if (!arguments.changesGiven) {
        changes = parseChangeLines(standardInput());
    }
    std::vector<IniChange> plan;
    plan.reserve(changes.size());
    for (const GivenChange &g : changes) {
        plan.push_back(g.change);
        plan.back().required = requirement(g.change.kind, options);
        plan.back().emptyName = Top;
    }
    try {
        ini.writeChangesOnce(plan);
    } catch (const MissingItem &missing) {
        return missingFailure(missing, plan[missing.change()], changes[missing.change()].origin, options);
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
          FileUse::Write, set, false, false, true },
        { QStringLiteral("delete-key"), { QStringLiteral("SECTION"), QStringLiteral("KEY") }, FileUse::Write,
          deleteKey, false, false, true },
        { QStringLiteral("delete-section"), { QStringLiteral("SECTION") }, FileUse::Write, deleteSection, false,
          false, true },
        { QStringLiteral("edit"), {}, FileUse::Write, edit, true, false, true },
        { QStringLiteral("add-to-list"), { QStringLiteral("SECTION"), QStringLiteral("KEY"), QStringLiteral("ITEM") },
          FileUse::Write, addToList },
        { QStringLiteral("remove-from-list"), { QStringLiteral("SECTION"), QStringLiteral("KEY"), QStringLiteral("ITEM") },
          FileUse::Write, removeFromList },
    };
    return table;
}

int runOn(IniFileOnDisk &ini, const ToolCommand &command, const QStringList &operands, const QString &givenFile,
          const ToolOptions &options)
{
    const int status = command.run(ini, operands, options);
    if (options.verbose && status == 0 && command.use != FileUse::Read)
        ToolOutput::printMessage(QStringLiteral("%1: %2").arg(givenFile, ini.lastWriteChanged() ? "changed" : "unchanged"));
    return status;
}

const ToolCommand *findToolCommand(const QString &name)
{
    for (const ToolCommand &command : toolCommands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}
