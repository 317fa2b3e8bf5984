#pragma once

#include "EmptyName.h"
#include "GivenSet.h"
#include "IniError.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One set of a plan as the file stores it: names trimmed and encoded, checked for what no line
// can hold.
struct StoredSet
{
    std::string section;
    std::string key;
    std::string value;
    std::size_t change = 0;
};

// The set of a value given as UTF-8, in a text that is UTF-8 or Latin-1. Nothing for an empty
// key and value, which a blank line of the Add Section dialog gives; an empty section only with
// EmptyName::TopKeys. Throws RefusedWrite for what the file cannot hold: a line break, an empty
// or "="-holding key name, a character that is not valid UTF-8 or that Latin-1 lacks.
std::optional<StoredSet> storedSet(std::string_view section, std::string_view key, std::string_view value, bool utf8,
                                   EmptyName emptyName);

// A name given as UTF-8 as a text that is UTF-8 or Latin-1 stores it, trimmed as reading trims
// it; nothing when the text cannot hold it.
std::optional<std::string> storedName(std::string_view name, bool utf8);

// The sets of a plan of many into UTF-8 text, each numbered by its place in the plan, up to the
// first that the rules refuse on its own text; and that refusal, which the plan throws once the
// sets before it are planned: one of those may be refused too, and is named first.
struct StoredSets
{
    std::vector<StoredSet> sets;
    std::optional<RefusedChange> refusedEarly;
};
StoredSets storedSets(const std::vector<GivenSet> &given);

// Checks the text after a change, in pieces that hold whole lines, for what the rules of single
// lines cannot see, and tells whether it reads as UTF-8: a UTF-8 text stays so, and a Latin-1 one
// becomes UTF-8 only where all of it after its byte-order mark of bom bytes is ASCII. Throws
// RefusedWrite where the change would make the rest of a Latin-1 text read as UTF-8, or bring
// the bytes of a byte-order mark to the front of a text without one, where they would read as
// a mark and leave the line they begin.
bool checkResult(const std::vector<std::string_view> &pieces, bool utf8, std::size_t bom);
