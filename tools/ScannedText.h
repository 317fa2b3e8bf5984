#pragma once

#include "IniScan.h"
#include "MappedFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A file's text for one read, as TIniFile reads it: a missing file is empty, and UTF-16 text
// with its mark is read as its UTF-8 view. Other files are scanned where they lie, mapped.
class ScannedText
{
public:
    explicit ScannedText(const QString &fileName); // throws ReadError "Unable to read <path>"
    ScannedText(const ScannedText &) = delete;
    ScannedText &operator=(const ScannedText &) = delete;

    const IniScan &scan() const { return m_scan; }

private:
    static QByteArrayView textOf(const std::optional<MappedFile> &file, QByteArray &utf8View);

    std::optional<MappedFile> m_file;
    QByteArray m_utf8View; // of a UTF-16 file
    IniScan m_scan;
};
