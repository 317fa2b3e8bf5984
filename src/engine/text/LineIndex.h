#pragma once

// The engine's own: IniDocument holds one of these over its bytes. Not for the editor or tool.

#include "IniEdit.h"
#include "IniText.h"
#include "LargeBuffer.h"
#include "NameTable.h"

#include <QByteArray>
#include <QByteArrayView>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace IniIndex {

inline constexpr qsizetype NotFound = -1;
// The section number of the lines above the first header, for a caller that asks for them.
inline constexpr qsizetype Top = -2;

// One set of a plan as the file stores it: names trimmed and encoded, checked for what no line
// can hold.
struct StoredSet
{
    QByteArray section;
    QByteArray key;
    QByteArray value;
    size_t change = 0;
};

// The sections of a text, or the key lines of one section, by name: section and line numbers
// are 64 bits wide like every number of the index.
using IndexTable = NameTable<quint64>;

// The index over one text, in arrays rather than objects: a file of 50 MB has a million lines.
// Lines are numbered from 0; a block is one header line and the lines below it up to the next
// header; a section is the blocks of one name, in file order. Every offset, line, block and
// section number is 64 bits wide, so that no size of text needs a second layout.
class LineIndex
{
public:
    void parse(QByteArrayView bytes, bool isUtf8);

    qsizetype lineCount() const { return qsizetype(kinds.size()); }
    qsizetype lineStart(qsizetype line) const { return starts[size_t(line)]; }
    IniText::LineKind kind(qsizetype line) const { return IniText::LineKind(kinds[size_t(line)]); }
    qsizetype eolLength(QByteArrayView bytes, qsizetype line) const;
    QByteArrayView lineText(QByteArrayView bytes, qsizetype line) const;
    QByteArrayView keyName(QByteArrayView bytes, qsizetype line) const;
    QByteArrayView keyValue(QByteArrayView bytes, qsizetype line) const;

    qsizetype sectionCount() const { return qsizetype(sectionFirst.size()); }
    QByteArrayView sectionName(QByteArrayView bytes, qsizetype section) const;
    qsizetype findSection(QByteArrayView bytes, QByteArrayView name) const;
    // The first key line below a header without a name, or NotFound.
    qsizetype firstNamelessKey() const;
    // The line of the key's first occurrence in the section, or NotFound.
    qsizetype findKey(QByteArrayView bytes, qsizetype section, QByteArrayView key) const;

    // Calls f with every line of the section below its headers, block by block, in file order;
    // for Top, every line above the first header.
    template <typename F>
    void forEachLine(qsizetype section, F f) const
    {
        if (section == Top) {
            const qsizetype end = blockHeader.empty() ? lineCount() : blockHeader.front();
            for (qsizetype line = 0; line < end; ++line)
                f(line);
            return;
        }
        for (qsizetype b = sectionFirst[size_t(section)]; b != NotFound; b = blockNext[size_t(b)]) {
            const qsizetype end = blockEnd(b);
            for (qsizetype line = blockHeader[size_t(b)] + 1; line < end; ++line)
                f(line);
        }
    }

    // Calls f(name, value, first) with every key line of the section in file order, the value
    // being that of the name's first occurrence, first whether this line is it.
    template <typename F>
    void forEachKeyValue(QByteArrayView bytes, qsizetype section, F f) const
    {
        const IndexTable &table = keyTable(bytes, section);
        forEachLine(section, [&](qsizetype line) {
            if (kind(line) != IniText::LineKind::Key)
                return;
            const QByteArrayView text = lineText(bytes, line);
            const IniText::LineParts parts = IniText::parseLine(text);
            const QByteArrayView name = IniText::name(text, parts);
            const qsizetype first = findKeyIn(bytes, table, name);
            if (first == line)
                f(name, IniText::unquoted(IniText::rawValue(text, parts)), true);
            else
                f(name, keyValue(bytes, first), false);
        });
    }

    // Plans: the splices that make a change, in file order, with line numbers only. A refused
    // change throws RefusedWrite; planSets names the set in a RefusedChange, and takes a set of
    // an empty section name for a set above the first header.
    std::vector<IniEdit::Splice> planEraseSection(QByteArrayView bytes, QByteArrayView section) const;
    std::vector<IniEdit::Splice> planDeleteKey(QByteArrayView bytes, qsizetype section, QByteArrayView key) const;
    std::vector<IniEdit::Splice> planSets(QByteArrayView bytes, const std::vector<StoredSet> &sets) const;

    // Brings the index in line with the spliced bytes, where splice k's text now begins at
    // textAt[k]. False when the index must be built afresh.
    bool update(QByteArrayView bytes, const std::vector<IniEdit::Splice> &splices,
                const std::vector<qsizetype> &textAt, bool newUtf8);

    // A copy without the lookup cache.
    LineIndex clone() const;
    // Equal in all but the lookup cache.
    bool equals(const LineIndex &other) const;
    qsizetype memoryUsage() const;

    bool utf8 = true;
    qsizetype bom = 0;

private:
    qsizetype blockEnd(qsizetype block) const;
    QByteArrayView headerName(QByteArrayView bytes, qsizetype line) const;
    void appendLines(QByteArrayView bytes, qsizetype from, qsizetype to);
    void buildSections(QByteArrayView bytes);
    qsizetype addBlock(QByteArrayView bytes, QByteArrayView name, quint32 hash, qsizetype block);
    qsizetype findSection(QByteArrayView bytes, QByteArrayView name, quint32 hash) const;
    const IndexTable &keyTable(QByteArrayView bytes, qsizetype section) const;
    std::unique_ptr<IndexTable> buildKeyTable(QByteArrayView bytes, qsizetype section) const;
    qsizetype findKeyIn(QByteArrayView bytes, const IndexTable &table, QByteArrayView key) const;
    // The number in table whose name, as nameOf(number) gives it, equals name; or NotFound.
    template <typename NameOf>
    qsizetype findIn(const IndexTable &table, QByteArrayView name, quint32 hash, NameOf nameOf) const
    {
        return table.find(hash, [&](size_t number) { return IniText::foldedEqual(nameOf(qsizetype(number)), name, utf8); });
    }
    QByteArray newLineEnding(QByteArrayView bytes) const;
    // The line "before the first line", where new keys above the first header go when no line
    // there holds one.
    static constexpr qsizetype BeforeFirstLine = -1;
    qsizetype insertionLine(qsizetype section) const;
    void keepLineBreaksApart(QByteArrayView bytes, std::vector<IniEdit::Splice> &removals) const;
    struct AddedLine
    {
        QByteArray key;
        QByteArray text;
    };
    struct NewSection
    {
        QByteArray name;
        std::vector<AddedLine> lines;
    };
    std::vector<IniEdit::Splice> assembleSets(QByteArrayView bytes,
                                              const std::map<qsizetype, QByteArray> &replaced,
                                              const std::map<qsizetype, std::vector<AddedLine>> &added,
                                              const std::vector<NewSection> &created, bool sectionsFirst) const;

    // An entry per line, block or section: a large file has millions, so they take huge pages.
    template <typename T>
    using Entries = std::vector<T, LargeBuffer::Allocator<T>>;
    Entries<qsizetype> starts; // line i begins at starts[i]; the last entry is the text's size
    Entries<quint8> kinds; // a LineKind per line
    Entries<qsizetype> blockHeader; // header line of each block, in file order
    Entries<qsizetype> blockSection; // NotFound for a nameless block
    Entries<qsizetype> blockNext; // the next block of the same section
    Entries<qsizetype> sectionFirst; // sections in the order of their first header
    Entries<qsizetype> sectionLast;
    IndexTable sectionsByName;
    // NOTE: a lookup cache filled by const reads; a document is used by one thread at a time.
    mutable std::unordered_map<qsizetype, std::unique_ptr<IndexTable>> keyTables;
};

} // namespace IniIndex
