#pragma once

#include "FileIdentity.h"

#include <QByteArray>

#include <optional>
#include <string>

// A file's bytes with the identity they were read under.
struct FileContents
{
    QByteArray bytes;
    FileIdentity identity;
};

namespace FileAccess {

// The whole file, read as open() reads it, into huge pages where it is large. Nothing when the
// file does not exist; ReadError "Unable to read <path>" when it cannot be read.
std::optional<FileContents> read(const std::string &path, WhenLocked whenLocked = WhenLocked::ReadAnyway);

} // namespace FileAccess
