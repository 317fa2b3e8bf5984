/*
 * Turns the three ways `edit` can be given its changes into one ordered list of GivenChange:
 * command-line options, change lines read as text, and INI text merged key by key. Every path
 * builds its changes through given and records an origin string that names the change as the user
 * gave it. parseChangeLines carries the current section from line to line, so each change belongs
 * to the last header above it. mergeChanges reads the text as an IniDocument and emits the keys
 * above the first header first, then each section's keys in the document's order.
 */
#include "ChangeList.h"

#include "IniDocument.h"
#include "IniError.h"
#include "ToolCommands.h"

namespace {

GivenChange given(IniChange::Kind kind, const QStringList &operands, const QString &origin)
{
    // QStringList::value returns a null QString past the end, so a change given fewer than three
    // operands gets null fields, e.g. an EraseSection has a null key and value.
    GivenChange g{ { kind, operands.value(0), operands.value(1), operands.value(2) }, origin };
    return g;
}

QString lineOrigin(qsizetype number, const QString &line)
{
    return QStringLiteral("line %1 (%2)").arg(number).arg(line);
}

// "[name]": the name; a null string for any other line.
QString headerName(QStringView line)
{
    const QStringView t = line.trimmed();
    // A size below 2 rejects a lone "[" that would otherwise both start and end with a bracket.
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']'))
        return QString();
    return t.sliced(1, t.size() - 2).toString();
}

} // namespace

EditArguments parseEditArguments(const QStringList &arguments)
{
    struct Option
    {
        const char *name;
        qsizetype operands;
        IniChange::Kind kind;
    };
    static const Option options[] = {
        { "--set", 3, IniChange::Kind::Set },
        { "--delete-key", 2, IniChange::Kind::DeleteKey },
        { "--delete-section", 1, IniChange::Kind::EraseSection },
    };
    EditArguments parsed;
    for (qsizetype at = 0; at < arguments.size();) {
        const QString &name = arguments[at];
        // "--merge=" is eight characters, so mid(8) is the section after it; for a plain "--merge"
        // it is past the end and gives no section. A later --merge overwrites mergeSection.
        if (name == QLatin1String("--merge") || name.startsWith(QLatin1String("--merge="))) {
            parsed.merge = true;
            parsed.mergeSection = name.mid(8);
            ++at;
            continue;
        }
        const Option *option = nullptr;
        for (const Option &o : options) {
            // The loop does not stop at a match, but the names are distinct, so at most one option
            // matches.
            if (name == QLatin1String(o.name))
                option = &o;
        }
        if (!option)
            throw UsageError(QStringLiteral("edit: unknown change \"%1\"").arg(name).toStdString());
        // mid stops at the end of the arguments, so "--set a k" yields 2 operands, which the check
        // below refuses.
        const QStringList operands = arguments.mid(at + 1, option->operands);
        if (operands.size() != option->operands) {
            throw UsageError(QStringLiteral("edit: %1 takes %2 operands, not %3")
                                 .arg(name)
                                 .arg(option->operands)
                                 .arg(operands.size())
                                 .toStdString());
        }
        // The origin is the option and its operands joined by spaces, e.g. "--set a k v".
        parsed.changes.push_back(given(option->kind, operands, (QStringList{ name } + operands).join(u' ')));
        parsed.changesGiven = true;
        at += 1 + option->operands;
    }
    return parsed;
}

std::vector<GivenChange> parseChangeLines(const QByteArray &text)
{
    std::vector<GivenChange> changes;
    QStringList lines = QString::fromUtf8(text).split(u'\n');
    // split leaves an empty last piece after a final newline; dropping it keeps one entry per
    // line, so i + 1 is the line's number.
    if (text.endsWith('\n'))
        lines.removeLast();
    QString section;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Lines ending in CRLF lose the CR before anything else, so neither the origin nor the
        // value keeps it.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString origin = lineOrigin(i + 1, line);
        const QStringView t = QStringView(line).trimmed();
        if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#'))
            continue;
        // The '=' is found in the untrimmed line, so the key and value of a set keep the blanks
        // around them.
        const qsizetype equals = line.indexOf(u'=');
        // A '-' line holding '=' but no section header is a set as written: "-a=b" sets the key
        // "-a" to "b" in the current section.
        if (t.startsWith(u'-')) {
            const QString erased = headerName(t.sliced(1));
            if (!erased.isNull())
                changes.push_back(given(IniChange::Kind::EraseSection, { erased }, origin));
            else if (equals < 0)
                changes.push_back(given(IniChange::Kind::DeleteKey, { section, t.sliced(1).toString() }, origin));
            else
                changes.push_back(given(IniChange::Kind::Set, { section, line.left(equals), line.mid(equals + 1) }, origin));
            continue;
        }
        const QString header = headerName(t);
        if (!header.isNull()) {
            // A header only changes the section for the lines below it; it makes no change itself.
            section = header;
            continue;
        }
        // The first line that is no change stops the whole parse, so none of the changes before it
        // are returned.
        if (equals < 0)
            throw RefusedWrite(QStringLiteral("%1: not a change: write key=value, -key, [section] or -[section]. "
                                              "Nothing was written.")
                                   .arg(origin)
                                   .toStdString());
        changes.push_back(given(IniChange::Kind::Set, { section, line.left(equals), line.mid(equals + 1) }, origin));
    }
    return changes;
}

std::vector<GivenChange> mergeChanges(QByteArray iniText, const QString &topSection)
{
    if (!topSection.isEmpty()) {
        // Prepending a header puts the text's keys above its first header into topSection.
        const QByteArray header = '[' + topSection.toUtf8() + "]\n";
        // The header is parsed back, and unless exactly one section named the trimmed topSection
        // results, the merge is refused.
        if (IniDocument(header).sectionNames() != QStringList{ topSection.trimmed() })
            throw UsageError(QStringLiteral("edit: --merge=%1: no header can name that section").arg(topSection).toStdString());
        const QByteArray utf8Mark("\xEF\xBB\xBF");
        // The header goes after a UTF-8 byte order mark, if there is one, so the mark stays at the
        // start of the text.
        iniText.insert(iniText.startsWith(utf8Mark) ? utf8Mark.size() : 0, header);
    }
    const IniDocument text(iniText);
    if (const std::optional<IniDocument::Line> nameless = text.firstNamelessKey()) {
        throw RefusedWrite(QStringLiteral("%1: a key below \"[]\", which names no section: the merge would drop it. "
                                          "Nothing was written.")
                               .arg(lineOrigin(nameless->number - (topSection.isEmpty() ? 0 : 1), nameless->text))
                               .toStdString());
    }
    std::vector<GivenChange> changes;
    // The keys above the first header go to the target's keys above its first header.
    const QStringList sections = QStringList{ QString() } + text.sectionNames();
    for (const QString &section : sections) {
        QStringList lines;
        text.appendKeyLines(section, lines, EmptyName::TopKeys);
        for (const QString &line : lines) {
            const qsizetype equals = line.indexOf(u'=');
            // A key above the first header is named by its line alone; other keys get a "[section]
            // " prefix, e.g. "[a] k=v".
            changes.push_back(given(IniChange::Kind::Set, { section, line.left(equals), line.mid(equals + 1) },
                                    section.isEmpty() ? line : QStringLiteral("[%1] %2").arg(section, line)));
        }
    }
    return changes;
}
