// quelmark-ini: the editor's INI engine from the shell, reading and writing through IniFileOnDisk.

#include "IniBytes.h"
#include "IniError.h"
#include "IniFileOnDisk.h"
#include "IniText.h"
#include "OutputFormat.h"
#include "Posix.h"
#include "StandardInput.h"
#include "ToolCommands.h"
#include "ToolFailure.h"
#include "ToolOutput.h"
#include "WorkingCopy.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

// Printed only when --help or -h is the sole argument. Among other arguments, --help reaches
// takeOptions as an unknown option, and -h is taken as an unknown command name.
const char *const UsageText =
    "Usage: quelmark-ini [OPTION]... COMMAND FILE [OPERAND]...\n"
    "  quelmark-ini sections FILE                     one section name per line\n"
    "  quelmark-ini keys FILE SECTION                 key names, file order, repeats included\n"
    "  quelmark-ini get FILE SECTION KEY              the value; exit 1 when the key is missing\n"
    "  quelmark-ini values FILE SECTION               the key lines as the editor lists them\n"
    "  quelmark-ini set FILE SECTION KEY VALUE        creates the file when it is missing\n"
    "  quelmark-ini delete-key FILE SECTION KEY       no error when it is not there\n"
    "  quelmark-ini delete-section FILE SECTION       no error when it is not there\n"
    "  quelmark-ini add-to-list FILE SECTION KEY ITEM\n"
    "  quelmark-ini remove-from-list FILE SECTION KEY ITEM\n"
    "      ITEM added to or removed from the key's list: items joined by \", \" or as the list joins\n"
    "      them where it always does so alike (--list-sep=SEP: by SEP), such as \"a, b, c\".\n"
    "  quelmark-ini edit FILE [CHANGE]...             all changes as one write, or none\n"
    "      CHANGE: --set SECTION KEY VALUE, --delete-key SECTION KEY, --delete-section SECTION,\n"
    "      --merge (sets every key of the INI text on standard input), --merge=SECTION (the\n"
    "      same, with the keys above the text's first header going into SECTION). Without a\n"
    "      CHANGE, change lines come from standard input: [SECTION], KEY=VALUE, -KEY, -[SECTION].\n"
    "  quelmark-ini --help | --version\n"
    "\n"
    "FILE - reads standard input (the reading commands, and the others with --output).\n"
    "--quiet: no message when get or --existing finds no such key or section, nor when --format=sh\n"
    "  skips a key.\n"
    "--format=FORMAT, for sections and values: lines (the default, one item per line; values leaves\n"
    "  out empty ones), ini (each section as [SECTION] and a line for every key), sh (values:\n"
    "  KEY='VALUE' for every key, skipping names that are no shell variable names; sections: the\n"
    "  names as one line of quoted words).\n"
    "--existing[=WHAT], for set, delete-key, delete-section and edit: write nothing and exit 1 unless\n"
    "  every key (WHAT=key), section (WHAT=section) or the file (WHAT=file, exit 2) the command names\n"
    "  is there before it runs; alone, all three.\n"
    "--output=TARGET, for the commands that write: FILE is only read; the changed text goes to the\n"
    "  file TARGET, or to standard output for -. Nothing goes there when the change is refused.\n"
    "--verbose, for the commands that write: \"FILE: changed\" or \"FILE: unchanged\" on standard\n"
    "  error.\n"
    "Arguments are UTF-8 text. Output is UTF-8, one item per line.\n"
    "Exit status: 0 success, 1 get or --existing found no such key or section, 2 an error (a message\n"
    "on standard error says which).\n";

QString quoted(const QString &text)
{
    // Wraps the text in double quotes without escaping anything inside, so a name that holds a
    // quote shows as it is.
    return u'"' + text + u'"';
}

// --existing alone requires all three; --existing=WHAT one of them, repeatable.
void takeExisting(const QString &what, ToolOptions &options)
{
    // The Existing is created by the first --existing only, so repeats accumulate: --existing=file
    // --existing=key sets file and key and leaves section as it was.
    Existing &existing = options.existing ? *options.existing : options.existing.emplace();
    // "--existing" is ten characters, so mid(11) gives an empty string for it, as it does for
    // "--existing=". Both forms set all three.
    if (what.isEmpty())
        existing = Existing{ true, true, true };
    else if (what == QLatin1String("file"))
        existing.file = true;
    else if (what == QLatin1String("section"))
        existing.section = true;
    else if (what == QLatin1String("key"))
        existing.key = true;
    else
        throw UsageError(QStringLiteral("unknown --existing=%1: use file, section or key").arg(quoted(what)).toStdString());
}

// Takes the options among args from position at on, up to the first operand.
void takeOptions(const QStringList &args, qsizetype &at, ToolOptions &options)
{
    // Only arguments that begin with "--" are options, so "-" or any other single-dash word ends
    // the options and becomes the command or an operand.
    for (; at < args.size() && args[at].startsWith(QLatin1String("--")); ++at) {
        // A bare "--" is consumed and ends the options, so the next argument is taken as it stands
        // even when it begins with "--".
        if (args[at] == QLatin1String("--")) {
            ++at;
            return;
        }
        if (args[at] == QLatin1String("--quiet")) {
            options.quiet = true;
        } else if (args[at] == QLatin1String("--verbose")) {
            options.verbose = true;
        } else if (args[at] == QLatin1String("--existing") || args[at].startsWith(QLatin1String("--existing="))) {
            takeExisting(args[at].mid(11), options);
        } else if (args[at].startsWith(QLatin1String("--output="))) {
            // mid(9) drops the nine characters of "--output=". An empty target is refused, leaving
            // "-" as the only way to name standard output.
            options.output = args[at].mid(9);
            if (options.output->isEmpty())
                throw UsageError("--output= takes a file, or - for standard output");
        } else if (args[at].startsWith(QLatin1String("--list-sep="))) {
            // mid(11) drops "--list-sep=". A later --list-sep replaces an earlier one.
            options.listSeparator = args[at].mid(11);
            if (options.listSeparator->isEmpty())
                throw UsageError("--list-sep= takes a separator");
        } else if (args[at].startsWith(QLatin1String("--format="))) {
            const QString name = args[at].mid(9);
            // A name OutputFormats::named does not know leaves the format empty, and that is
            // refused just below.
            options.format = OutputFormats::named(name);
            if (!options.format) {
                throw UsageError(
                    QStringLiteral("unknown format %1: use lines, ini or sh").arg(quoted(name)).toStdString());
            }
        } else
            throw UsageError(QStringLiteral("unknown option %1").arg(quoted(args[at])).toStdString());
    }
}

QString operandList(const ToolCommand &command)
{
    // For a command whose operands are SECTION and KEY, this gives "FILE SECTION KEY" for the
    // operand-count message.
    return (QStringList{ QStringLiteral("FILE") } + command.operands).join(u' ');
}

// The reason a missing file has; nothing when it exists.
std::optional<int> missingReason(const QString &path)
{
    // stat only decides whether the file is missing; the file itself is read later by other code.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return std::nullopt;
    // ENOTDIR covers a path through a non-directory: "a/b" where a is a regular file. Both codes
    // mean nothing is there to read.
    if (errno == ENOENT || errno == ENOTDIR)
        return errno;
    return std::nullopt; // any other failure shows when the file is read
}

int runCommand(const ToolCommand &command, QStringList operands, ToolOptions options)
{
    // Kept before operands[0] may be replaced by the standard input's path, so later code still
    // has the name exactly as the user gave it.
    const QString givenFile = operands[0];
    std::unique_ptr<StandardInput> input;
    if (operands[0] == QLatin1String("-")) {
        // A write to "-" has nowhere to go back to, so it needs --output. Reads of "-" need
        // nothing more.
        if (command.use != FileUse::Read && !options.output) {
            throw UsageError(QStringLiteral("%1 cannot write to standard input: give a file, or --output=TARGET")
                                 .arg(command.name)
                                 .toStdString());
        }
        // The StandardInput lives until runCommand returns, so the path put into operands[0] stays
        // usable for the whole run below.
        input = std::make_unique<StandardInput>();
        operands[0] = input->path();
        options.fileFromStandardInput = true;
    } else if (command.use == FileUse::Read || (options.existing && options.existing->file)) {
        // A write takes a missing file as empty, as it takes a missing section: a delete from it
        // changes nothing, so a script need not look first. --existing=file asks for the file.
        if (const std::optional<int> reason = missingReason(operands[0])) {
            throw ReadError("Unable to read " + Posix::absolutePath(IniText::nativePath(operands[0])),
                            std::strerror(*reason));
        }
    }
    // With --output, the file at operands[0] is only read, and the changed text goes to the target
    // instead.
    if (options.output)
        return runOnWorkingCopy(command, operands, givenFile, options);
    // Without --output, the command reads and writes the named file in place through
    // IniFileOnDisk.
    IniFileOnDisk ini(operands[0]);
    return runOn(ini, command, operands, givenFile, options);
}

int usageFailure(const std::string &message)
{
    // Usage problems print their message, then the hint line, on standard error, and exit with
    // status 2 like every other error.
    ToolOutput::printMessage(QString::fromStdString(message));
    std::fputs("Try 'quelmark-ini --help' for more information.\n", stderr);
    return 2;
}

int runTool(const QStringList &args)
{
    // The help and version answers are given only when the flag is the sole argument; any other
    // mix goes through the parser.
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fputs(UsageText, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == QLatin1String("--version")) {
        std::puts("quelmark-ini " QUELMARK_VERSION);
        return 0;
    }
    try {
        ToolOptions options;
        qsizetype at = 0;
        // Options may stand before the command as well as between the command and its operands;
        // both passes fill the same ToolOptions.
        takeOptions(args, at, options);
        if (at == args.size())
            throw UsageError("no command given");
        const ToolCommand *command = findToolCommand(args[at]);
        if (!command)
            throw UsageError(QStringLiteral("unknown command %1").arg(quoted(args[at])).toStdString());
        // ++at steps past the command name before the second pass of options.
        takeOptions(args, ++at, options);
        const QStringList operands = args.mid(at);
        // FILE counts as an operand. For example, a command with SECTION and KEY needs exactly 3,
        // unless moreOperands allows extra ones after them, as edit's changes do.
        const qsizetype needed = command->operands.size() + 1;
        if (command->moreOperands ? operands.size() < needed : operands.size() != needed) {
            throw UsageError(QString::fromLatin1(command->moreOperands ? "%1 takes at least %2 operands (%3), not %4"
                                                                       : "%1 takes %2 operands (%3), not %4")
                                 .arg(command->name)
                                 .arg(command->operands.size() + 1)
                                 .arg(operandList(*command))
                                 .arg(operands.size())
                                 .toStdString());
        }
        // These checks come after the command is known, because which options apply depends on the
        // command.
        if (options.format && !command->takesFormat)
            throw UsageError(QStringLiteral("%1 takes no --format").arg(command->name).toStdString());
        if (options.output && command->use == FileUse::Read)
            throw UsageError(QStringLiteral("%1 takes no --output").arg(command->name).toStdString());
        if (options.existing && !command->takesExisting)
            throw UsageError(QStringLiteral("%1 takes no --existing").arg(command->name).toStdString());
        const int status = runCommand(*command, operands, options);
        // Output that could not be written, such as to a closed pipe, turns any status into 2, so
        // a script never takes a truncated answer for success.
        if (!ToolOutput::flushed()) {
            std::fputs("quelmark-ini: cannot write to standard output\n", stderr);
            return 2;
        }
        return status;
    } catch (const UsageError &error) {
        // ReadError and WriteError carry a separate reason for reportFailure. Any other
        // std::exception reports its text with an empty reason.
        return usageFailure(error.what());
    } catch (const ReadError &error) {
        return reportFailure(error.what(), error.reason());
    } catch (const WriteError &error) {
        return reportFailure(error.what(), error.reason());
    } catch (const std::exception &error) {
        return reportFailure(error.what(), std::string());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    // argv[0] is skipped, so argument i in the message below matches its position after the
    // program name.
    for (int i = 1; i < argc; ++i) {
        // Decoding would put U+FFFD in place of each bad byte: a write of text nobody typed.
        const std::string_view argument(argv[i]);
        // Every argument is checked before any is decoded, so a bad one stops the tool before it
        // reads or writes anything.
        if (!IniBytes::isValidUtf8(argument)) {
            std::fprintf(stderr, "quelmark-ini: Argument %d is not valid UTF-8 text.\n", i);
            return 2;
        }
        args.append(IniText::decode(argument, true)); // keeps a leading U+FEFF
    }
    return runTool(args);
}
