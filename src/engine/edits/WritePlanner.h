#pragma once

#include "ByteSource.h"
#include "ByteSplice.h"
#include "EmptyName.h"
#include "HugePages.h"
#include "StoredSet.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class StreamScan;

// One-shot changes planned without an index of the whole text: the headers are found by a
// streaming walk, and the change is planned on a document of only the lines it depends on. The
// text is bytes in memory, which must outlive the planner, or a file read as it goes.
class WritePlanner
{
public:
    explicit WritePlanner(std::string_view bytes);
    // A file open for reading: the walk reads it through one buffer of chunk bytes, and the plan
    // reads back only the lines it needs. The file must not change while the planner lives; a read
    // failure throws std::system_error.
    explicit WritePlanner(int fd, std::size_t chunk = std::size_t(128) << 10);
    ~WritePlanner();
    WritePlanner(const WritePlanner &) = delete;
    WritePlanner &operator=(const WritePlanner &) = delete;

    using Splice = ByteSplice;
    // A plan made on whole lines of the text, which are UTF-8 or not as the text is: the splices
    // of those lines, in order; nothing when the text would not change.
    using TextPlan = std::function<std::optional<std::vector<Splice>>(std::string_view lines, bool utf8)>;
    enum class Planned { OneSet, ManyChanges };
    // The plan made on only the lines it depends on, as splices of the text: the first line (its
    // line ending), the blocks of the sections (UTF-8 names; with EmptyName::TopKeys an empty
    // name's block is the lines above the first header) and, for a new section or many changes,
    // the last line. A Latin-1 text is planned on whole, as every byte of it decides whether the
    // change may make it UTF-8.
    std::optional<std::vector<Splice>> planOn(const std::vector<std::string_view> &sections, Planned planned,
                                              EmptyName emptyName, const TextPlan &plan);
    // The set of a value, all three given as UTF-8, planned as IniDocument::planValue plans it.
    // Throws RefusedWrite as planValue does.
    std::optional<std::vector<Splice>> planSet(std::string_view section, std::string_view key, std::string_view value);
    // Sets alone, planned in one pass as IniDocument::planChanges plans them into UTF-8 text.
    // Throws RefusedChange as planChanges does, and NotUtf8Text where the text is not UTF-8: there
    // a document replays them one after another.
    std::optional<std::vector<Splice>> planSets(const std::vector<GivenSet> &sets);
    // A removal, names given as UTF-8, planned as IniDocument::planDeleteKey and planEraseSection
    // plan it. Throws RefusedWrite as they do.
    std::optional<std::vector<Splice>> planDeleteKey(std::string_view section, std::string_view key, EmptyName emptyName);
    std::optional<std::vector<Splice>> planEraseSection(std::string_view section);
    class NotUtf8Text : public std::exception
    {
    public:
        const char *what() const noexcept override { return "sets into text that is not UTF-8"; }
    };
    // The bytes after the change: runs of the scanned bytes and new text. Bytes in memory only.
    std::vector<std::string_view> pieces(const std::vector<Splice> &splices) const;

private:
    struct Line
    {
        std::ptrdiff_t begin; // of its text
        std::ptrdiff_t end; // of its text, line break excluded
        std::ptrdiff_t next; // where the next line begins
    };
    struct Range
    {
        std::ptrdiff_t from;
        std::ptrdiff_t to;
    };

    // The lines a plan depends on, in order, none touching another, and their bytes laid end to
    // end; no ranges when the whole text must be read.
    struct Excerpt
    {
        std::vector<Range> ranges;
        HugePages::Buffer bytes; // its first size bytes: a thousand blocks are megabytes
        std::ptrdiff_t size = 0;
    };

    // The bytes [from, to), valid until the next read.
    std::string_view bytesAt(std::ptrdiff_t from, std::ptrdiff_t to);
    char byteAt(std::ptrdiff_t at);
    Line lineFrom(std::ptrdiff_t begin);
    // Where the line that ends at end, its line break included, begins.
    std::ptrdiff_t beginOfLineBefore(std::ptrdiff_t end);
    bool containsLineFeed();
    // Where the line of the "[" at bracket begins: blanks may come before it.
    std::ptrdiff_t lineBeginOf(std::ptrdiff_t bracket);
    // Reads [from, to) in one call and keeps it, unless it is too large to: the questions about
    // one block are then answered from it.
    void hold(std::ptrdiff_t from, std::ptrdiff_t to);
    // Adds the bytes of range to the excerpt, merged into its last range where they meet; false
    // where a CR that ends one range and an LF that begins the next would read as one line break.
    bool add(Excerpt &excerpt, Range range);
    // The byte range of the block of the header whose "[" is at from, and which ends at to: from
    // the line before its header through the next header line. What follows a block decides what
    // a removal of it takes, and what comes before it is what a new section follows once the
    // block is gone.
    Range blockAround(std::ptrdiff_t from, std::ptrdiff_t to);
    Excerpt excerptFor(const std::vector<std::string_view> &sections, Planned planned, EmptyName emptyName);
    // The plan made on the excerpt (or on the whole text, where there is none), as splices of the text.
    std::optional<std::vector<Splice>> planOnExcerpt(Excerpt excerpt, const TextPlan &plan);

    std::unique_ptr<StreamScan> m_scan; // the walk that finds the blocks
    ByteSource m_lines; // the lines around the changes
    std::string m_held; // the bytes of one block and the lines around it, read at once
    std::ptrdiff_t m_heldFrom = 0;
    std::ptrdiff_t m_lookaround = 0; // held on either side of a block
    std::string m_scratch;
    std::ptrdiff_t m_size = 0;
    std::ptrdiff_t m_bom = 0;
};
