#pragma once

// The engine's own: IniDocument holds one of these over its bytes. Not for the editor or tool.

#include "ByteSplice.h"
#include "CaseFolding.h"
#include "HugePages.h"
#include "IniBytes.h"
#include "NameTable.h"
#include "StoredSet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace IniIndex {

inline constexpr std::ptrdiff_t NotFound = -1;
// The section number of the lines above the first header, for a caller that asks for them.
inline constexpr std::ptrdiff_t Top = -2;

// The sections of a text, or the key lines of one section, by name: section and line numbers
// are 64 bits wide like every number of the index.
using IndexTable = NameTable<std::uint64_t>;

// The index over one text, in arrays rather than objects: a file of 50 MB has a million lines.
// Lines are numbered from 0; a block is one header line and the lines below it up to the next
// header; a section is the blocks of one name, in file order. Every offset, line, block and
// section number is 64 bits wide, so that no size of text needs a second layout.
class LineIndex
{
public:
    void parse(std::string_view bytes, bool isUtf8);

    std::ptrdiff_t lineCount() const { return std::ptrdiff_t(kinds.size()); }
    std::ptrdiff_t lineStart(std::ptrdiff_t line) const { return starts[size_t(line)]; }
    IniBytes::LineKind kind(std::ptrdiff_t line) const { return IniBytes::LineKind(kinds[size_t(line)]); }
    std::ptrdiff_t eolLength(std::string_view bytes, std::ptrdiff_t line) const;
    std::string_view lineText(std::string_view bytes, std::ptrdiff_t line) const;
    std::string_view keyName(std::string_view bytes, std::ptrdiff_t line) const;
    std::string_view keyValue(std::string_view bytes, std::ptrdiff_t line) const;

    std::ptrdiff_t sectionCount() const { return std::ptrdiff_t(sectionFirst.size()); }
    std::string_view sectionName(std::string_view bytes, std::ptrdiff_t section) const;
    std::ptrdiff_t findSection(std::string_view bytes, std::string_view name) const;
    // The section that a name given as UTF-8 names, as reads take it: Top for a blank name with
    // EmptyName::TopKeys; NotFound where the text cannot hold the name.
    std::ptrdiff_t findGivenSection(std::string_view bytes, std::string_view name, EmptyName emptyName) const;
    // The first key line below a header without a name, or NotFound.
    std::ptrdiff_t firstNamelessKey() const;
    // The line of the key's first occurrence in the section, or NotFound.
    std::ptrdiff_t findKey(std::string_view bytes, std::ptrdiff_t section, std::string_view key) const;

    // Calls f with every line of the section below its headers, block by block, in file order;
    // for Top, every line above the first header.
    template <typename F>
    void forEachLine(std::ptrdiff_t section, F f) const
    {
        if (section == Top) {
            const std::ptrdiff_t end = blockHeader.empty() ? lineCount() : blockHeader.front();
            for (std::ptrdiff_t line = 0; line < end; ++line)
                f(line);
            return;
        }
        for (std::ptrdiff_t b = sectionFirst[size_t(section)]; b != NotFound; b = blockNext[size_t(b)]) {
            const std::ptrdiff_t end = blockEnd(b);
            for (std::ptrdiff_t line = blockHeader[size_t(b)] + 1; line < end; ++line)
                f(line);
        }
    }

    // Calls f(name, value, first) with every key line of the section in file order, the value
    // being that of the name's first occurrence, first whether this line is it.
    template <typename F>
    void forEachKeyValue(std::string_view bytes, std::ptrdiff_t section, F f) const
    {
        const IndexTable &table = keyTable(bytes, section);
        forEachLine(section, [&](std::ptrdiff_t line) {
            if (kind(line) != IniBytes::LineKind::Key)
                return;
            const std::string_view text = lineText(bytes, line);
            const IniBytes::LineParts parts = IniBytes::parseLine(text);
            const std::string_view name = IniBytes::name(text, parts);
            const std::ptrdiff_t first = findKeyIn(bytes, table, name);
            if (first == line)
                f(name, IniBytes::unquoted(IniBytes::rawValue(text, parts)), true);
            else
                f(name, keyValue(bytes, first), false);
        });
    }

    // Plans: the splices that make a change, in file order, with line numbers only. A refused
    // change throws RefusedWrite; planSets names the set in a RefusedChange, and takes a set of
    // an empty section name for a set above the first header.
    std::vector<LineSplice> planEraseSection(std::string_view bytes, std::string_view section) const;
    std::vector<LineSplice> planDeleteKey(std::string_view bytes, std::ptrdiff_t section, std::string_view key) const;
    std::vector<LineSplice> planSets(std::string_view bytes, const std::vector<StoredSet> &sets) const;

    // Brings the index in line with the spliced bytes, where splice k's text now begins at
    // textAt[k]. False when the index must be built afresh.
    bool update(std::string_view bytes, const std::vector<LineSplice> &splices,
                const std::vector<std::ptrdiff_t> &textAt, bool newUtf8);

    // A copy without the lookup cache.
    LineIndex clone() const;
    // Equal in all but the lookup cache.
    bool equals(const LineIndex &other) const;
    std::ptrdiff_t memoryUsage() const;

    bool utf8 = true;
    std::ptrdiff_t bom = 0;

private:
    std::ptrdiff_t blockEnd(std::ptrdiff_t block) const;
    std::string_view headerName(std::string_view bytes, std::ptrdiff_t line) const;
    void appendLines(std::string_view bytes, std::ptrdiff_t from, std::ptrdiff_t to);
    void buildSections(std::string_view bytes);
    std::ptrdiff_t addBlock(std::string_view bytes, std::string_view name, std::uint32_t hash, std::ptrdiff_t block);
    std::ptrdiff_t findSection(std::string_view bytes, std::string_view name, std::uint32_t hash) const;
    const IndexTable &keyTable(std::string_view bytes, std::ptrdiff_t section) const;
    std::unique_ptr<IndexTable> buildKeyTable(std::string_view bytes, std::ptrdiff_t section) const;
    std::ptrdiff_t findKeyIn(std::string_view bytes, const IndexTable &table, std::string_view key) const;
    // The number in table whose name, as nameOf(number) gives it, equals name; or NotFound.
    template <typename NameOf>
    std::ptrdiff_t findIn(const IndexTable &table, std::string_view name, std::uint32_t hash, NameOf nameOf) const
    {
        return table.find(hash, [&](size_t number) { return CaseFolding::foldedEqual(nameOf(std::ptrdiff_t(number)), name, utf8); });
    }
    std::string newLineEnding(std::string_view bytes) const;
    // The line "before the first line", where new keys above the first header go when no line
    // there holds one.
    static constexpr std::ptrdiff_t BeforeFirstLine = -1;
    std::ptrdiff_t insertionLine(std::ptrdiff_t section) const;
    void keepLineBreaksApart(std::string_view bytes, std::vector<LineSplice> &removals) const;
    struct AddedLine
    {
        std::string key;
        std::string text;
    };
    struct NewSection
    {
        std::string name;
        std::vector<AddedLine> lines;
    };
    std::vector<LineSplice> assembleSets(std::string_view bytes,
                                              const std::map<std::ptrdiff_t, std::string> &replaced,
                                              const std::map<std::ptrdiff_t, std::vector<AddedLine>> &added,
                                              const std::vector<NewSection> &created, bool sectionsFirst) const;

    // An entry per line, block or section: a large file has millions, so they take huge pages.
    template <typename T>
    using Entries = std::vector<T, HugePages::Allocator<T>>;
    Entries<std::ptrdiff_t> starts; // line i begins at starts[i]; the last entry is the text's size
    Entries<std::uint8_t> kinds; // a LineKind per line
    Entries<std::ptrdiff_t> blockHeader; // header line of each block, in file order
    Entries<std::ptrdiff_t> blockSection; // NotFound for a nameless block
    Entries<std::ptrdiff_t> blockNext; // the next block of the same section
    Entries<std::ptrdiff_t> sectionFirst; // sections in the order of their first header
    Entries<std::ptrdiff_t> sectionLast;
    IndexTable sectionsByName;
    // NOTE: a lookup cache filled by const reads; a document is used by one thread at a time.
    mutable std::unordered_map<std::ptrdiff_t, std::unique_ptr<IndexTable>> keyTables;
};

} // namespace IniIndex
