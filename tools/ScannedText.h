#pragma once

#include "FileIdentity.h"
#include "IniError.h"
#include "StreamScan.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <optional>
#include <system_error>

// A file's text for one read, as IniFileOnDisk reads it: a missing file is empty, UTF-16 text with
// its mark is read as its UTF-8 view, and text that IniFileOnDisk refuses is a ReadError. Other files
// are read as a stream, chunk by chunk.
class ScannedText
{
public:
    explicit ScannedText(const QString &fileName); // throws ReadError "Unable to read <path>"
    ScannedText(const ScannedText &) = delete;
    ScannedText &operator=(const ScannedText &) = delete;

    // What query(scan) gives; a failed read throws ReadError "Unable to read <path>".
    template <typename Query>
    auto answer(Query query)
    {
        try {
            return query(m_scan);
        } catch (const std::system_error &failure) {
            throw ReadError("Unable to read " + m_path, std::strerror(failure.code().value()));
        }
    }

private:
    std::string m_path; // as messages name it
    std::optional<OpenFile> m_file; // nothing for a missing file
    QByteArray m_utf8View; // of a UTF-16 file
    StreamScan m_scan;
};
