#pragma once

#include <QString>
#include <QStringList>

struct ToolCommand;
struct ToolOptions;

// A write command run on a copy of its file, the copy as changed going to --output (a file, or
// standard output for "-"): the file itself is only read, so FILE may be "-" too.
int runOnWorkingCopy(const ToolCommand &command, QStringList operands, const QString &givenFile,
                     const ToolOptions &options);
