#pragma once

#include <optional>
#include <string>
#include <vector>

// An invocation that the front end answers itself: a plain read of a named file, in the
// default output format, or a plain write: a set, an edit of sets, a deletion of a key or a
// section. Everything else goes to the full tool, which then gives every message.
struct FastRead
{
    enum class Command { Sections, Keys, Get, Values, Set, Edit, DeleteKey, DeleteSection };

    struct Set
    {
        std::string section;
        std::string key;
        std::string value;
    };

    Command command;
    std::string file;
    std::string section; // of keys, get, values, set and the deletions
    std::string key; // of get, set and delete-key
    std::string value; // of set
    std::vector<Set> sets; // of edit, each given as --set SECTION KEY VALUE

    bool writes() const { return command >= Command::Set; }

    // Nothing when the full tool must answer: another command or option, a wrong count of
    // operands, standard input, or an argument that is not UTF-8 text.
    static std::optional<FastRead> recognised(int argc, char *argv[]);
};
