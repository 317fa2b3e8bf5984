#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A one-shot set planned without an index of the whole text: the headers are found by a walk
// over the bytes, and the change is planned on a document of only the lines it depends on. The
// bytes must outlive the scan.
class IniScan
{
public:
    explicit IniScan(QByteArrayView bytes);

    // Of the whole text, as IniDocument decides it; worked out at the first query that needs it.
    bool isUtf8() const;

    // A change of the text: the bytes [from, to) give way to text.
    struct Splice
    {
        qsizetype from;
        qsizetype to;
        QByteArray text;
    };
    // The change that IniDocument::planValue makes of these bytes, in file order; nothing when
    // the text would not change. Throws RefusedWrite as planValue does. It is planned on a
    // document of only the lines the change depends on: the first (its line ending), the
    // section's blocks, and for a new section the last; a Latin-1 text is read whole, as every
    // byte of it decides whether the change may make it UTF-8.
    std::optional<std::vector<Splice>> planValue(const QString &section, const QString &key, const QString &value) const;
    // The bytes after the change: runs of the scanned bytes and new text.
    std::vector<QByteArrayView> pieces(const std::vector<Splice> &splices) const;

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

    Line lineFrom(qsizetype begin) const;
    QByteArrayView textOf(const Line &line) const;
    // The first header line that begins at or after pos; false when there is none.
    bool nextHeader(qsizetype pos, Line &header) const;
    // The byte ranges of the section's blocks, each from its header to the next header.
    std::vector<Range> blocksOf(QByteArrayView name) const;
    Range lastLine() const;
    // The ranges of whole lines that a set in the section depends on, in order, none touching
    // another; none when the whole text must be read.
    std::vector<Range> excerptFor(const QString &section) const;
    // The name as this text stores it; nothing when it cannot hold it or it is empty.
    std::optional<QByteArray> wanted(const QString &name) const;
    bool sameName(QByteArrayView a, QByteArrayView b) const;

    QByteArrayView m_bytes;
    qsizetype m_bom = 0;
    mutable std::optional<bool> m_utf8;
};
