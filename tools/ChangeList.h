#pragma once

#include "IniChange.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// A change for the engine with the way the user gave it, to name it when it is refused.
struct GivenChange
{
    IniChange change;
    QString origin; // "--set a k v", "line 3 (k)"
};

// How `edit` is told its changes: --set, --delete-key, --delete-section in order, --merge for
// INI text on standard input; none of them: change lines on standard input.
struct EditArguments
{
    std::vector<GivenChange> changes;
    bool merge = false;
    QString mergeSection; // --merge=SECTION: where the text's keys above its first header go
    bool changesGiven = false;
};

// Throws UsageError for an unknown option or missing operands.
EditArguments parseEditArguments(const QStringList &arguments);

// Change lines: "[section]" names the section of the lines below it, "key=value" sets,
// "-key" deletes a key, "-[section]" deletes a section; blank lines and lines that begin with
// ";" or "#" are skipped. Throws RefusedWrite naming a line that is none of these.
std::vector<GivenChange> parseChangeLines(const QByteArray &text);

// Every key of the INI text set into its section, in the text's order; keys above the text's
// first header into topSection when it is given. Throws UsageError for a topSection that no
// header can name.
std::vector<GivenChange> mergeChanges(QByteArray iniText, const QString &topSection = QString());
