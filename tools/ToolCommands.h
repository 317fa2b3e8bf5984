#pragma once

#include "OutputFormat.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class IniFileOnDisk;

// Arguments the tool could not make sense of; what() says what was wrong.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What --existing asks to be in place before a write: the file, the sections and the keys
// its changes name.
struct Existing
{
    bool file = false;
    bool section = false;
    bool key = false;
};

// The tool's options that every command shares.
struct ToolOptions
{
    bool quiet = false; // no message for a missing key or section, nor for a skipped key
    bool verbose = false; // a write command says whether it changed the file
    std::optional<OutputFormat> format; // as --format= gave it
    std::optional<Existing> existing; // as --existing gave it
    std::optional<QString> listSeparator; // as --list-sep= gave it; nothing: the list's own
    std::optional<QString> output; // as --output= gave it: where a write command's result goes
    bool fileFromStandardInput = false; // FILE was "-": standard input is taken
};

// What a command may do to its file.
enum class FileUse {
    Read, // the file must exist; "-" reads standard input
    Write, // a missing file is empty text: created by a change that adds to it, by no other
};

// One command of the tool: its name, its operands after FILE, and how it runs.
struct ToolCommand
{
    QString name;
    QStringList operands; // their names, for messages and the summary
    FileUse use;
    std::function<int(IniFileOnDisk &, const QStringList &, const ToolOptions &)> run; // FILE is operand 0
    bool moreOperands = false; // takes any number after these
    bool takesFormat = false; // --format applies
    bool takesExisting = false; // --existing applies
};

const std::vector<ToolCommand> &toolCommands();
// Runs the command on ini; for --verbose, a write command that succeeded then says whether it
// changed the file, named as the user gave it.
int runOn(IniFileOnDisk &ini, const ToolCommand &command, const QStringList &operands, const QString &givenFile,
          const ToolOptions &options);
const ToolCommand *findToolCommand(const QString &name);
