#pragma once

#include "ByteSource.h"
#include "ByteSplice.h"
#include "EmptyName.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniDocument;
class IniEdit;
class StreamScan;
struct IniChange;

// One-shot changes planned without an index of the whole text: the headers are found by a
// streaming walk, and the change is planned on a document of only the lines it depends on. The
// text is bytes in memory, which must outlive the planner, or a file read as it goes.
class WritePlanner
{
public:
    explicit WritePlanner(QByteArrayView bytes);
    // A file open for reading: the walk reads it through one buffer of chunk bytes, and the plan
    // reads back only the lines it needs. The file must not change while the planner lives; a read
    // failure throws std::system_error.
    explicit WritePlanner(int fd, std::size_t chunk = std::size_t(128) << 10);
    ~WritePlanner();
    WritePlanner(const WritePlanner &) = delete;
    WritePlanner &operator=(const WritePlanner &) = delete;

    using Splice = ByteSplice;
    // The change that IniDocument::planValue makes of these bytes, in file order; nothing when
    // the text would not change. Throws RefusedWrite as planValue does. It is planned on a
    // document of only the lines the change depends on: the first (its line ending), the
    // section's blocks, and for a new section the last; a Latin-1 text is read whole, as every
    // byte of it decides whether the change may make it UTF-8.
    std::optional<std::vector<Splice>> planValue(const QString &section, const QString &key, const QString &value);
    // The same for IniDocument::planChanges: planned on the first line, the blocks of every
    // section the changes name and the last line.
    std::optional<std::vector<Splice>> planChanges(const std::vector<IniChange> &changes);
    // The bytes after the change: runs of the scanned bytes and new text. Bytes in memory only.
    std::vector<std::string_view> pieces(const std::vector<Splice> &splices) const;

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

    // The lines a plan depends on, in order, none touching another, and their bytes laid end to
    // end; no ranges when the whole text must be read.
    struct Excerpt
    {
        std::vector<Range> ranges;
        QByteArray bytes; // its first size bytes
        qsizetype size = 0;
    };

    // The bytes [from, to), valid until the next read.
    QByteArrayView bytesAt(qsizetype from, qsizetype to);
    char byteAt(qsizetype at);
    Line lineFrom(qsizetype begin);
    // Where the line that ends at end, its line break included, begins.
    qsizetype beginOfLineBefore(qsizetype end);
    bool containsLineFeed();
    // Where the line of the "[" at bracket begins: blanks may come before it.
    qsizetype lineBeginOf(qsizetype bracket);
    // Reads [from, to) in one call and keeps it, unless it is too large to: the questions about
    // one block are then answered from it.
    void hold(qsizetype from, qsizetype to);
    // Adds the bytes of range to the excerpt, merged into its last range where they meet; false
    // where a CR that ends one range and an LF that begins the next would read as one line break.
    bool add(Excerpt &excerpt, Range range);
    // The byte range of the block of the header whose "[" is at from, and which ends at to: from
    // the line before its header through the next header line. What follows a block decides what
    // a removal of it takes, and what comes before it is what a new section follows once the
    // block is gone.
    Range blockAround(qsizetype from, qsizetype to);
    enum class Planned { OneSet, ManyChanges };
    // The first line, the blocks of the sections (with EmptyName::TopKeys, an empty name's block is
    // the lines above the first header) and, for a new section, the last line. Many changes
    // always need the last line.
    Excerpt excerptFor(const QStringList &sections, Planned planned, EmptyName emptyName = EmptyName::Nothing);
    // The plan made on the excerpt (or on the whole text, where there is none), as splices of the text.
    std::optional<std::vector<Splice>> planOn(Excerpt excerpt,
                                              const std::function<std::optional<IniEdit>(const IniDocument &)> &plan);

    std::unique_ptr<StreamScan> m_scan; // the walk that finds the blocks
    ByteSource m_lines; // the lines around the changes
    std::string m_held; // the bytes of one block and the lines around it, read at once
    qsizetype m_heldFrom = 0;
    qsizetype m_lookaround = 0; // held on either side of a block
    std::string m_scratch;
    qsizetype m_size = 0;
    qsizetype m_bom = 0;
};
