/*
 * Decides from the raw argv whether the front end can answer an invocation itself; if so it
 * returns the parsed FastRead, and if not it returns nothing. Every argument must be UTF-8.
 * Options are taken before and after the command name, the command is looked up in Commands, and
 * the operand count is checked against its shape. An edit qualifies only when each of its changes
 * is a --set with three operands.
 */
#include "FastRead.h"

#include "IniBytes.h"

#include <array>
#include <string_view>

namespace {

struct Options
{
    // Set by "--format=lines"; only a command whose takesFormat is true accepts it.
    bool formatGiven = false;
};

// The options from position at on, up to the first operand, as the full tool takes them;
// false at any option that only the full tool knows ("--" among them).
bool takeOptions(int argc, char *argv[], int &at, Options &options)
{
    // The loop stops at the first argument that does not begin with "--", so "-" and "-x" are
    // operands here; "--quiet" is accepted and has no effect.
    for (; at < argc && std::string_view(argv[at]).starts_with("--"); ++at) {
        const std::string_view option = argv[at];
        if (option == "--format=lines")
            options.formatGiven = true;
        else if (option != "--quiet")
            return false;
    }
    return true;
}

struct CommandShape
{
    std::string_view name;
    FastRead::Command command;
    // For example, get takes FILE SECTION KEY, so 3.
    int operands; // FILE included; 0: FILE and changes
    bool takesFormat;
};

constexpr std::array<CommandShape, 8> Commands = { {
    { "sections", FastRead::Command::Sections, 1, true },
    { "keys", FastRead::Command::Keys, 2, false },
    { "get", FastRead::Command::Get, 3, false },
    { "values", FastRead::Command::Values, 2, true },
    { "set", FastRead::Command::Set, 4, false },
    { "edit", FastRead::Command::Edit, 0, false },
    { "delete-key", FastRead::Command::DeleteKey, 3, false },
    { "delete-section", FastRead::Command::DeleteSection, 2, false },
} };

// The changes of an edit from position at on, when every one is a set: "--set" and its three
// operands.
bool takeSets(int argc, char *argv[], int at, std::vector<FastRead::Set> &sets)
{
    for (; at < argc; at += 4) {
        // argc - at < 4 catches a --set cut short at the end of the arguments.
        if (std::string_view(argv[at]) != "--set" || argc - at < 4)
            return false;
        sets.push_back({ argv[at + 1], argv[at + 2], argv[at + 3] });
    }
    // An edit with no changes at all is left to the full tool.
    return !sets.empty();
}

const CommandShape *commandNamed(std::string_view name)
{
    for (const CommandShape &shape : Commands) {
        if (shape.name == name)
            return &shape;
    }
    return nullptr;
}

} // namespace

std::optional<FastRead> FastRead::recognised(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (!IniBytes::isValidUtf8(argv[i]))
            return std::nullopt;
    }
    Options options;
    int at = 1;
    // at == argc means only options were given, with no command.
    if (!takeOptions(argc, argv, at, options) || at == argc)
        return std::nullopt;
    const CommandShape *shape = commandNamed(argv[at]);
    // ++at steps past the command name, so the options after it are taken too.
    if (!shape || !takeOptions(argc, argv, ++at, options))
        return std::nullopt;
    const bool fileAndChanges = shape->operands == 0;
    // A fixed shape needs exactly its count, e.g. "get f s k" leaves 3; an edit needs FILE and at
    // least one more argument.
    if ((fileAndChanges ? argc - at < 2 : argc - at != shape->operands) || (options.formatGiven && !shape->takesFormat))
        return std::nullopt;
    const std::string_view file = argv[at];
    // "-" names standard input, which the front end does not read.
    if (file == "-")
        return std::nullopt;
    FastRead read{ shape->command, std::string(file), {}, {}, {}, {} };
    if (fileAndChanges)
        return takeSets(argc, argv, at + 1, read.sets) ? std::optional(read) : std::nullopt;
    // Fields are filled by the operand count, so keys (2) gets a section only and set (4) gets all
    // three.
    if (shape->operands > 1)
        read.section = argv[at + 1];
    if (shape->operands > 2)
        read.key = argv[at + 2];
    if (shape->operands > 3)
        read.value = argv[at + 3];
    return read;
}
