/*
 * Runs a write command on a copy of the file in a temporary folder. It then sends the copy's
 * resulting bytes to the --output target: standard output for "-", or else the named file,
 * replaced atomically under its lock. The given file itself is only read here.
 */
#include "WorkingCopy.h"

#include "AtomicFile.h"
#include "FileContents.h"
#include "FileLock.h"
#include "IniError.h"
#include "IniFileOnDisk.h"
#include "IniText.h"
#include "ToolCommands.h"

#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

QByteArray bytesOf(const QString &path)
{
    std::optional<FileContents> contents = FileAccess::read(IniText::nativePath(path));
    // A missing file gives empty bytes, so a command that never created the copy produces an empty
    // result.
    return contents ? std::move(contents->bytes) : QByteArray();
}

// As every writer of a file does, under its lock.
void writeLocked(const QString &path, const QByteArray &bytes)
{
    FileLock lock(IniText::nativePath(path), FileLock::Access::ReadOnly, FileLock::DanglingLink::Follow);
    lock.acquireForWriting();
    AtomicFile::write(IniText::nativePath(path), IniText::bytesOf(bytes));
}

} // namespace

int runOnWorkingCopy(const ToolCommand &command, QStringList operands, const QString &givenFile,
                     const ToolOptions &options)
{
    const std::optional<FileContents> input = FileAccess::read(IniText::nativePath(operands[0]));
    const QTemporaryDir folder;
    if (!folder.isValid())
        throw WriteError("Unable to write a working copy", folder.errorString().toStdString());
    operands[0] = folder.filePath(QStringLiteral("copy.ini"));
    // A missing file stays missing, so that the command creates it as it would the file.
    if (input)
        AtomicFile::write(IniText::nativePath(operands[0]), IniText::bytesOf(input->bytes));
    IniFileOnDisk copy(operands[0]);
    const int status = runOn(copy, command, operands, givenFile, options);
    // A failed command returns its status before any output is written, so the --output target is
    // left untouched.
    if (status != 0)
        return status;
    const QByteArray result = bytesOf(operands[0]);
    // options.output is dereferenced without a check, so it must hold a value whenever this
    // function is called.
    if (*options.output == QLatin1String("-"))
        std::fwrite(result.constData(), 1, size_t(result.size()), stdout);
    else
        writeLocked(*options.output, result);
    return 0;
}
