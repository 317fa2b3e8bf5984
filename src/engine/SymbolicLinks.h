#pragma once

#include <QByteArray>

namespace SymbolicLinks {

// Follows a chain of symbolic links to the path that holds the bytes; a dangling link gives the
// path its target would have. A link that another user planted in a sticky folder anyone may
// write to (such as /tmp) is refused with EACCES unless the folder is its owner's: the rule
// Linux's protected_symlinks applies, kept here whatever that setting says. False with errno set.
bool resolveTrusted(QByteArray &path);

} // namespace SymbolicLinks
