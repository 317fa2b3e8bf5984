#pragma once

#include <QString>
#include <QStringList>

class TIniFile;

// Writes the Add Section dialog's lines into the section as one change: either every line
// lands or, when one is refused, nothing is written and RefusedWrite names that line.
void writeKeyLines(TIniFile &ini, const QString &section, const QStringList &lines);
