#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One-shot reads of an INI text without an index: each query walks the bytes once, from header
// to header, reads only the lines of the blocks it asks about and stops where its answer is
// known. The answers are exactly IniDocument's over the same bytes. Names and values come as
// the text stores them, views into the bytes, which must outlive the scan.
class IniScan
{
public:
    explicit IniScan(QByteArrayView bytes);

    // Of the whole text, as IniDocument decides it; worked out at the first query that needs it.
    bool isUtf8() const;

    // Every section name once, in the order of its first header.
    std::vector<QByteArrayView> sectionNames() const;
    bool hasSection(const QString &section) const;
    // The key names of all the section's blocks, in file order, repeats included.
    std::vector<QByteArrayView> keyNames(const QString &section) const;

    struct Lookup
    {
        std::optional<QByteArrayView> value; // unquoted, of the key's first occurrence
        bool sectionFound = false;
    };
    Lookup value(const QString &section, const QString &key) const;
    // As IniDocument::appendKeyLines.
    bool appendKeyLines(const QString &section, QStringList &lines) const;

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

    // Whether stored text is its own UTF-8 form: it is, unless the text is Latin-1 and this is
    // not ASCII.
    bool isUtf8Already(QByteArrayView stored) const;
    QString decoded(QByteArrayView stored) const;

private:
    struct Line
    {
        qsizetype begin; // of its text
        qsizetype end; // of its text, line break excluded
        qsizetype next; // where the next line begins
    };
    enum class Block { Skip, Read, Stop };
    struct Range
    {
        qsizetype from;
        qsizetype to;
    };

    Line lineFrom(qsizetype begin) const;
    QByteArrayView textOf(const Line &line) const;
    // The first header line that begins at or after pos; false when there is none.
    bool nextHeader(qsizetype pos, Line &header) const;
    // Calls onHeader(name) at every header, and for a block it reads onKey(text, parts) at every
    // key line, until either says to stop.
    template <typename OnHeader, typename OnKey>
    void walk(OnHeader onHeader, OnKey onKey) const;
    // The byte ranges of the section's blocks, each from its header to the next header.
    std::vector<Range> blocksOf(QByteArrayView name) const;
    Range lastLine() const;
    // The ranges of whole lines that a set in the section depends on, in order, none touching
    // another; none when the whole text must be read.
    std::vector<Range> excerptFor(const QString &section) const;
    // The name as this text stores it; nothing when it cannot hold it or it is empty.
    std::optional<QByteArray> wanted(const QString &name) const;
    bool sameName(QByteArrayView a, QByteArrayView b) const;
    quint32 nameHash(QByteArrayView name) const;

    QByteArrayView m_bytes;
    qsizetype m_bom = 0;
    mutable std::optional<bool> m_utf8;
};
