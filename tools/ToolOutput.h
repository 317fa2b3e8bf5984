#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// What the tool prints: items on standard output, messages on standard error, in UTF-8.
namespace ToolOutput {

void printLines(const QStringList &lines);
// One item given as UTF-8 bytes, printed as they are.
void printLine(QByteArrayView utf8);
// "quelmark-ini: " and the message, on standard error.
void printMessage(const QString &message);
// Whether everything printed reached standard output.
bool flushed();

} // namespace ToolOutput
