#pragma once

#include "Posix.h"

#include <optional>
#include <string>

namespace SymbolicLinks {

// Follows every symbolic link on the path, in its folders as at its end, to the path that holds
// the bytes, with no link left on it; a dangling link at the end gives the path its target would
// have. A link that another user planted in a sticky folder anyone may write to (such as /tmp) is
// refused with EACCES unless the folder is its owner's: the rule Linux's protected_symlinks
// applies, kept here whatever that setting says. False with errno set.
bool resolveTrusted(std::string &path);

// An entry of a folder: the folder open, reached without following any link, and the entry's name.
struct Place
{
    Posix::Descriptor folder; // readable where the caller may read it; else only for *at() calls
    std::string folderPath;
    std::string name;
};

// The place of the file the path leads to, its links resolved as resolveTrusted() does. Nothing
// with errno set when it cannot be had: a link put on the path since it was resolved is EACCES.
std::optional<Place> trustedPlace(const std::string &path);

} // namespace SymbolicLinks
