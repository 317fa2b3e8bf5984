#pragma once

#include <QString>

// One change of a plan of many, as a caller asks for it: set a value, delete a key, or
// delete a section. key and value are unused where the kind takes none.
struct IniChange
{
    enum class Kind { Set, DeleteKey, EraseSection };

    Kind kind = Kind::Set;
    QString section;
    QString key;
    QString value;
};
