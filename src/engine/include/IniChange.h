#pragma once

#include "EmptyName.h"

#include <QString>

// One change of a plan of many, as a caller asks for it: set a value, delete a key, or
// delete a section. key and value are unused where the kind takes none.
struct IniChange
{
    enum class Kind { Set, DeleteKey, EraseSection };
    // What must already be in the file, as it is before the plan, for the plan to be made.
    enum class Requirement { Nothing, Section, Key };

    Kind kind = Kind::Set;
    QString section;
    QString key;
    QString value;
    Requirement required = Requirement::Nothing;
    EmptyName emptyName = EmptyName::Nothing;
};
