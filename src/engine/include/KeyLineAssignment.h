#pragma once

#include <QStringList>

#include <functional>

// Name-value assignment of key lines, as the windows' key list stores what it reads.
namespace KeyLineAssignment {

// Settles the key lines appended to strings after its first `given`: distinct says no name was
// appended twice, isUtf8 whether the file's names fold as Unicode (asked only when needed).
void settle(QStringList &strings, qsizetype given, bool distinct, const std::function<bool()> &isUtf8);

} // namespace KeyLineAssignment
