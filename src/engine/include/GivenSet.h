#pragma once

#include "EmptyName.h"

#include <string_view>

// One set of a plan of many, as a caller gives it: UTF-8 text.
struct GivenSet
{
    std::string_view section;
    std::string_view key;
    std::string_view value;
    EmptyName emptyName = EmptyName::Nothing;
};
