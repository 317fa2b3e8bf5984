#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// How `values` and `sections` print what they read.
enum class OutputFormat {
    Lines, // one item per line
    Ini, // sections as INI text with every key, values quoted where the file would quote them
    Sh, // shell assignments of every key, and words, quoted for a POSIX shell
};

namespace OutputFormats {

// The format that --format=<name> names.
std::optional<OutputFormat> named(QStringView name);

// The text in single quotes, each quote in it written '\'': the shell reads it back unchanged,
// expanding nothing.
QString shellQuoted(QStringView text);
// Whether the key can be a shell variable's name: [A-Za-z_][A-Za-z0-9_]*.
bool isShellName(QStringView name);

// The section's header and its key lines, each value quoted where it needs to be to read back
// as itself, as the key list's lines are stored.
QStringList iniSection(const QString &section, const QStringList &keyLines);

} // namespace OutputFormats
