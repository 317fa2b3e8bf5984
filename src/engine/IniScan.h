#pragma once

#include "ByteSplice.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class StreamScan;

// A one-shot set planned without an index of the whole text: the headers are found by a
// streaming walk, and the change is planned on a document of only the lines it depends on. The
// text is bytes in memory, which must outlive the scan, or a file read as it goes.
class IniScan
{
public:
    explicit IniScan(QByteArrayView bytes);
    // A file open for reading: the walk reads it through one buffer of chunk bytes, and the plan
    // reads back only the lines it needs. The file must not change while the scan lives; a read
    // failure throws std::system_error.
    explicit IniScan(int fd, std::size_t chunk = std::size_t(128) << 10);
    ~IniScan();
    IniScan(const IniScan &) = delete;
    IniScan &operator=(const IniScan &) = delete;

    using Splice = ByteSplice;
    // The change that IniDocument::planValue makes of these bytes, in file order; nothing when
    // the text would not change. Throws RefusedWrite as planValue does. It is planned on a
    // document of only the lines the change depends on: the first (its line ending), the
    // section's blocks, and for a new section the last; a Latin-1 text is read whole, as every
    // byte of it decides whether the change may make it UTF-8.
    std::optional<std::vector<Splice>> planValue(const QString &section, const QString &key, const QString &value);
    // The bytes after the change: runs of the scanned bytes and new text. Bytes in memory only.
    std::vector<QByteArrayView> pieces(const std::vector<Splice> &splices) const;

    // The size of the text as the last plan read it.
    qsizetype size() const { return m_size; }

private:
    struct Line
    {
        qsizetype begin; // of its text
        qsizetype end; // of its text, line break excluded
        qsizetype next; // where the next line begins
    };
    struct Range
    {
        qsizetype from;
        qsizetype to;
    };

    // The bytes [from, to), from memory or read into scratch.
    QByteArrayView bytesAt(qsizetype from, qsizetype to, QByteArray &scratch) const;
    char byteAt(qsizetype at) const;
    Line lineFrom(qsizetype begin) const;
    Range lastLine() const;
    bool containsLineFeed() const;
    // Where the line of the "[" at bracket begins: blanks may come before it.
    qsizetype lineBeginOf(qsizetype bracket) const;
    // The byte ranges of the section's blocks, each from its header line to the next one.
    std::vector<Range> blocksOf(const QString &section);
    // The ranges of whole lines that a set in the section depends on, in order, none touching
    // another; none when the whole text must be read.
    std::vector<Range> excerptFor(const QString &section);

    QByteArrayView m_bytes;
    int m_fd = -1;
    qsizetype m_lineChunk = 0; // what one read of the lines around a change takes
    std::unique_ptr<StreamScan> m_scan;
    qsizetype m_size = 0;
    qsizetype m_bom = 0;
};
