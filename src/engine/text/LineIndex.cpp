#include "LineIndex.h"

#include "ByteSource.h"
#include "IniError.h"
#include "LineWalker.h"
#include "NotReadBack.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <iterator>

using IniBytes::Bom;
using IniBytes::LineKind;
using Splice = LineSplice;

namespace IniIndex {

namespace {

// User-facing reasons for a refused write.
const char *const KeyComment = "A key name cannot begin with \";\" or \"#\": the line would read as a comment.";
const char *const KeyHeader = "A key whose name begins with \"[\" cannot have \"]\" in its line: "
                               "it would read as a section header.";

// The number of lines of [from, to): knowing it, the parser allocates its arrays once, at
// their final size.
std::ptrdiff_t countLines(std::string_view bytes, std::ptrdiff_t from, std::ptrdiff_t to)
{
    ByteSource source(bytes.substr(0, size_t(to)));
    LineWalker lines(source, size_t(from), LineWalker::Bom::IsText);
    std::ptrdiff_t count = 0;
    for (std::string_view line; lines.nextLine(line);)
        ++count;
    return count;
}

// Replaces the elements [from, to) of each splice by its new ones, in place; an element kept
// after splice k becomes shift(k, element). Runs left to right when no splice grows and right
// to left when none shrinks, so that nothing is overwritten before it is moved.
template <typename Vector, typename Added, typename Shift>
void spliceElements(Vector &v, const std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> &ranges, Added added,
                    Shift shift)
{
    using V = typename Vector::value_type;
    bool grows = false;
    bool shrinks = false;
    std::ptrdiff_t newSize = std::ptrdiff_t(v.size());
    for (size_t k = 0; k < ranges.size(); ++k) {
        const std::ptrdiff_t change = added(k).size() - (ranges[k].second - ranges[k].first);
        grows |= change > 0;
        shrinks |= change < 0;
        newSize += change;
    }
    if (grows && shrinks) {
        Vector out;
        out.reserve(size_t(newSize));
        std::ptrdiff_t r = 0;
        for (size_t k = 0; k < ranges.size(); ++k) {
            for (; r < ranges[k].first; ++r)
                out.push_back(k == 0 ? v[size_t(r)] : shift(k - 1, v[size_t(r)]));
            const auto in = added(k);
            out.insert(out.end(), in.begin(), in.end());
            r = ranges[k].second;
        }
        for (; r < std::ptrdiff_t(v.size()); ++r)
            out.push_back(shift(ranges.size() - 1, v[size_t(r)]));
        v.swap(out);
    } else if (!grows) {
        std::ptrdiff_t w = ranges.front().first;
        std::ptrdiff_t r = w;
        for (size_t k = 0; k < ranges.size(); ++k) {
            for (; r < ranges[k].first; ++r)
                v[size_t(w++)] = shift(k - 1, v[size_t(r)]);
            for (const V &e : added(k))
                v[size_t(w++)] = e;
            r = ranges[k].second;
        }
        const std::ptrdiff_t oldSize = std::ptrdiff_t(v.size());
        for (; r < oldSize; ++r)
            v[size_t(w++)] = shift(ranges.size() - 1, v[size_t(r)]);
        v.resize(size_t(newSize));
    } else {
        std::ptrdiff_t r = std::ptrdiff_t(v.size());
        v.resize(size_t(newSize));
        std::ptrdiff_t w = newSize;
        for (size_t k = ranges.size(); k-- > 0;) {
            while (r > ranges[k].second)
                v[size_t(--w)] = shift(k, v[size_t(--r)]);
            const auto in = added(k);
            for (auto e = in.end(); e != in.begin();)
                v[size_t(--w)] = *--e;
            r = ranges[k].first;
        }
    }
}


bool joinsCrLf(std::string_view bytes, std::ptrdiff_t at)
{
    return at > 0 && at < std::ssize(bytes) && bytes[at - 1] == '\r' && bytes[at] == '\n';
}

// The write is checked by parsing the very line it would write.
void checkKeyLine(std::string_view line, std::string_view key, std::string_view value)
{
    const IniBytes::LineParts parts = IniBytes::parseLine(line);
    if (parts.kind == LineKind::Header)
        throw RefusedWrite(KeyHeader);
    if (parts.kind == LineKind::Comment)
        throw RefusedWrite(KeyComment);
    if (parts.kind != LineKind::Key || IniBytes::name(line, parts) != key
        || IniBytes::unquoted(IniBytes::rawValue(line, parts)) != value)
        throw RefusedWrite(NotReadBack);
}

std::string keyLine(std::string_view key, std::string_view written, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + written.size() + 1);
    line.append(key).append("=").append(written);
    checkKeyLine(line, key, value);
    return line;
}

// The line with the value set, as a write into an existing key line makes it.
std::string withValue(const std::string &text, std::string_view value)
{
    const IniBytes::LineParts parts = IniBytes::parseLine(text);
    if (IniBytes::unquoted(IniBytes::rawValue(text, parts)) == value)
        return text;
    std::string newLine = text.substr(0, size_t(parts.valueBegin));
    newLine.append(IniBytes::quotedIfNeeded(value)).append(std::string_view(text).substr(size_t(parts.valueEnd)));
    checkKeyLine(newLine, IniBytes::name(text, parts), value);
    return newLine;
}

void checkHeader(std::string_view section)
{
    const std::string header = std::string("[").append(section).append("]");
    const IniBytes::LineParts parts = IniBytes::parseLine(header);
    if (parts.kind != LineKind::Header || IniBytes::name(header, parts) != section)
        throw RefusedWrite(NotReadBack);
}

void addRemoval(std::vector<Splice> &splices, std::ptrdiff_t from, std::ptrdiff_t to)
{
    if (from >= to)
        return;
    if (!splices.empty() && splices.back().toLine == from && splices.back().text.empty())
        splices.back().toLine = to;
    else
        splices.push_back(Splice{ { 0, 0, {} }, from, to });
}

} // namespace

void LineIndex::parse(std::string_view bytes, bool isUtf8)
{
    utf8 = isUtf8;
    bom = bytes.starts_with(Bom) ? Bom.size() : 0;
    const std::ptrdiff_t lines = countLines(bytes, bom, std::ssize(bytes));
    const size_t room = size_t(lines) + size_t(lines) / 64 + 64; // a little for later edits
    starts.clear();
    kinds.clear();
    starts.reserve(room + 1);
    kinds.reserve(room);
    appendLines(bytes, bom, std::ssize(bytes));
    assert(lineCount() == lines);
    starts.push_back(std::ssize(bytes));
    buildSections(bytes);
}

std::ptrdiff_t LineIndex::eolLength(std::string_view bytes, std::ptrdiff_t line) const
{
    const std::ptrdiff_t b = lineStart(line);
    const std::ptrdiff_t e = lineStart(line + 1);
    if (e == b)
        return 0;
    if (bytes[e - 1] == '\n')
        return (e - 2 >= b && bytes[e - 2] == '\r') ? 2 : 1;
    return bytes[e - 1] == '\r' ? 1 : 0;
}

std::string_view LineIndex::lineText(std::string_view bytes, std::ptrdiff_t line) const
{
    const std::ptrdiff_t b = lineStart(line);
    return bytes.substr(b, lineStart(line + 1) - eolLength(bytes, line) - b);
}

std::string_view LineIndex::headerName(std::string_view bytes, std::ptrdiff_t line) const
{
    const std::string_view text = lineText(bytes, line);
    return IniBytes::name(text, IniBytes::parseLine(text));
}

std::string_view LineIndex::keyName(std::string_view bytes, std::ptrdiff_t line) const
{
    return headerName(bytes, line);
}

std::string_view LineIndex::keyValue(std::string_view bytes, std::ptrdiff_t line) const
{
    const std::string_view text = lineText(bytes, line);
    return IniBytes::unquoted(IniBytes::rawValue(text, IniBytes::parseLine(text)));
}

std::string_view LineIndex::sectionName(std::string_view bytes, std::ptrdiff_t section) const
{
    return headerName(bytes, blockHeader[size_t(sectionFirst[size_t(section)])]);
}

std::ptrdiff_t LineIndex::blockEnd(std::ptrdiff_t block) const
{
    return size_t(block) + 1 < blockHeader.size() ? blockHeader[size_t(block) + 1] : lineCount();
}

std::ptrdiff_t LineIndex::findSection(std::string_view bytes, std::string_view name) const
{
    return name.empty() ? NotFound : findSection(bytes, name, CaseFolding::foldedHash(name, utf8));
}

std::ptrdiff_t LineIndex::findGivenSection(std::string_view bytes, std::string_view name, EmptyName emptyName) const
{
    if (emptyName == EmptyName::TopKeys && IniBytes::trimmed(name).empty())
        return Top;
    const std::optional<std::string> stored = storedName(name, utf8);
    return stored ? findSection(bytes, *stored) : NotFound;
}

std::ptrdiff_t LineIndex::findSection(std::string_view bytes, std::string_view name, std::uint32_t hash) const
{
    return findIn(sectionsByName, name, hash, [&](std::ptrdiff_t sid) { return sectionName(bytes, sid); });
}

std::ptrdiff_t LineIndex::findKey(std::string_view bytes, std::ptrdiff_t section, std::string_view key) const
{
    if (key.empty())
        return NotFound;
    // One lookup in a section scans it; a second builds a hash table, so that a caller
    // reading key after key stays linear, while a single write adds no memory.
    auto it = keyTables.find(section);
    if (it == keyTables.end()) {
        keyTables.emplace(section, nullptr);
        std::ptrdiff_t found = NotFound;
        forEachLine(section, [&](std::ptrdiff_t line) {
            if (found == NotFound && kind(line) == LineKind::Key && CaseFolding::foldedEqual(keyName(bytes, line), key, utf8))
                found = line;
        });
        return found;
    }
    return findKeyIn(bytes, keyTable(bytes, section), key);
}

std::ptrdiff_t LineIndex::firstNamelessKey() const
{
    for (size_t b = 0; b < blockHeader.size(); ++b) {
        if (blockSection[b] != NotFound)
            continue;
        for (std::ptrdiff_t line = blockHeader[b] + 1; line < blockEnd(std::ptrdiff_t(b)); ++line) {
            if (kind(line) == LineKind::Key)
                return line;
        }
    }
    return NotFound;
}

const IndexTable &LineIndex::keyTable(std::string_view bytes, std::ptrdiff_t section) const
{
    std::unique_ptr<IndexTable> &table = keyTables[section];
    if (!table)
        table = buildKeyTable(bytes, section);
    return *table;
}

std::unique_ptr<IndexTable> LineIndex::buildKeyTable(std::string_view bytes, std::ptrdiff_t section) const
{
    size_t keys = 0;
    forEachLine(section, [&](std::ptrdiff_t line) { keys += kind(line) == LineKind::Key; });
    auto table = std::make_unique<IndexTable>();
    table->expect(keys);
    forEachLine(section, [&](std::ptrdiff_t line) {
        if (kind(line) != LineKind::Key)
            return;
        const std::string_view name = keyName(bytes, line);
        const std::uint32_t hash = CaseFolding::foldedHash(name, utf8);
        // A later occurrence is left out: the first one counts.
        if (findIn(*table, name, hash, [&](std::ptrdiff_t at) { return keyName(bytes, at); }) == NotFound)
            table->insert(hash, size_t(line));
    });
    return table;
}

std::ptrdiff_t LineIndex::findKeyIn(std::string_view bytes, const IndexTable &table, std::string_view key) const
{
    return findIn(table, key, CaseFolding::foldedHash(key, utf8), [&](std::ptrdiff_t line) { return keyName(bytes, line); });
}

std::vector<Splice> LineIndex::planEraseSection(std::string_view bytes, std::string_view section) const
{
    std::vector<Splice> splices;
    const std::ptrdiff_t sid = findSection(bytes, section);
    if (sid == NotFound)
        return splices;
    for (std::ptrdiff_t b = sectionFirst[size_t(sid)]; b != NotFound; b = blockNext[size_t(b)]) {
        const std::ptrdiff_t from = blockHeader[size_t(b)];
        std::ptrdiff_t to = blockEnd(b);
        // The comments and blank lines right above the next header belong to that header.
        if (to < lineCount()) {
            while (to - 1 > from && (kind(to - 1) == LineKind::Blank || kind(to - 1) == LineKind::Comment))
                --to;
        }
        addRemoval(splices, from, to);
    }
    keepLineBreaksApart(bytes, splices);
    return splices;
}

std::vector<Splice> LineIndex::planDeleteKey(std::string_view bytes, std::ptrdiff_t section, std::string_view key) const
{
    std::vector<Splice> splices;
    if (section == NotFound || key.empty())
        return splices;
    forEachLine(section, [&](std::ptrdiff_t line) {
        if (kind(line) == LineKind::Key && CaseFolding::foldedEqual(keyName(bytes, line), key, utf8))
            addRemoval(splices, line, line + 1);
    });
    keepLineBreaksApart(bytes, splices);
    return splices;
}

// A removal between a line ending in a lone CR and one beginning with LF would make one CR LF
// of the two, and a line would vanish. It keeps the LF that ends its last line: the line before
// then ends in CR LF, and the lines after stay as they were.
void LineIndex::keepLineBreaksApart(std::string_view bytes, std::vector<Splice> &removals) const
{
    for (Splice &removal : removals) {
        const std::ptrdiff_t from = lineStart(removal.fromLine);
        const std::ptrdiff_t to = lineStart(removal.toLine);
        if (from > 0 && bytes[from - 1] == '\r' && to < std::ssize(bytes) && bytes[to] == '\n')
            removal.text = std::string("\n");
    }
}

// Many sets as one plan, made as they would be one after another: each set key keeps its line,
// new keys go after the last key line of their section's first block in the order set, new
// sections follow at the end in the order made. Works on this index alone, so the cost grows
// with the sets, not with the text.
std::vector<Splice> LineIndex::planSets(std::string_view bytes, const std::vector<StoredSet> &sets) const
{
    std::map<std::ptrdiff_t, std::string> replaced; // line: its text now, line break excluded
    std::map<std::ptrdiff_t, std::vector<AddedLine>> added; // insertion line: lines after it
    std::vector<NewSection> created;
    bool sectionsFirst = false; // the first new section came before any line added after the last
    auto setIn = [&](std::vector<AddedLine> &lines, const StoredSet &set) {
        for (AddedLine &line : lines) {
            if (CaseFolding::foldedEqual(line.key, set.key, utf8)) {
                line.text = withValue(line.text, set.value);
                return;
            }
        }
        lines.push_back({ set.key, keyLine(set.key, IniBytes::quotedIfNeeded(set.value), set.value) });
    };
    for (const StoredSet &set : sets) {
        try {
            const std::ptrdiff_t sid = set.section.empty() ? Top : findSection(bytes, set.section);
            if (sid != NotFound) {
                const std::ptrdiff_t line = findKey(bytes, sid, set.key);
                if (line != NotFound) {
                    auto it = replaced.find(line);
                    const std::string now = it != replaced.end() ? it->second : std::string(lineText(bytes, line));
                    replaced[line] = withValue(now, set.value);
                } else {
                    setIn(added[insertionLine(sid)], set);
                }
                continue;
            }
            auto same = std::find_if(created.begin(), created.end(), [&](const NewSection &n) {
                return CaseFolding::foldedEqual(n.name, set.section, utf8);
            });
            if (same == created.end()) {
                checkHeader(set.section);
                if (created.empty())
                    sectionsFirst = !added.contains(lineCount() - 1);
                created.push_back({ set.section, {} });
                same = created.end() - 1;
            }
            setIn(same->lines, set);
        } catch (const RefusedWrite &refused) {
            throw RefusedChange(set.change, refused.what());
        }
    }
    return assembleSets(bytes, replaced, added, created, sectionsFirst);
}

// NOTE: a cut that joins a carriage return to a line feed moves line boundaries, so the index
// is built afresh.
bool LineIndex::update(std::string_view bytes, const std::vector<Splice> &splices, const std::vector<std::ptrdiff_t> &textAt,
                       bool newUtf8)
{
    if (newUtf8 != utf8)
        return false;
    for (size_t k = 0; k < splices.size(); ++k) {
        if (joinsCrLf(bytes, textAt[k]) || joinsCrLf(bytes, textAt[k] + std::ssize(splices[k].text)))
            return false;
    }
    // The lines of the new texts, at their new offsets.
    LineIndex fresh;
    std::vector<size_t> addedFrom;
    std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> ranges;
    bool headersChange = false;
    for (size_t k = 0; k < splices.size(); ++k) {
        addedFrom.push_back(fresh.kinds.size());
        fresh.appendLines(bytes, textAt[k], textAt[k] + std::ssize(splices[k].text));
        ranges.emplace_back(splices[k].fromLine, splices[k].toLine);
        for (std::ptrdiff_t line = splices[k].fromLine; line < splices[k].toLine; ++line)
            headersChange |= kind(line) == LineKind::Header;
    }
    addedFrom.push_back(fresh.kinds.size());
    headersChange |= std::find(fresh.kinds.begin(), fresh.kinds.end(), std::uint8_t(LineKind::Header)) != fresh.kinds.end();

    std::vector<std::ptrdiff_t> byteDelta; // after splice k
    std::vector<std::ptrdiff_t> lineDelta;
    std::ptrdiff_t bytesSoFar = 0;
    std::ptrdiff_t linesSoFar = 0;
    for (size_t k = 0; k < splices.size(); ++k) {
        bytesSoFar += std::ssize(splices[k].text) - (splices[k].to - splices[k].from);
        linesSoFar += std::ptrdiff_t(addedFrom[k + 1] - addedFrom[k]) - (splices[k].toLine - splices[k].fromLine);
        byteDelta.push_back(bytesSoFar);
        lineDelta.push_back(linesSoFar);
    }
    auto addedRange = [&](const auto &v, size_t k) {
        return std::vector<std::decay_t<decltype(v[0])>>(v.begin() + std::ptrdiff_t(addedFrom[k]),
                                                         v.begin() + std::ptrdiff_t(addedFrom[k + 1]));
    };
    // The sentinel at the end of starts is kept like any line after the last splice.
    spliceElements(starts, ranges, [&](size_t k) { return addedRange(fresh.starts, k); },
                   [&](size_t k, std::ptrdiff_t start) { return start + byteDelta[k]; });
    spliceElements(kinds, ranges, [&](size_t k) { return addedRange(fresh.kinds, k); },
                   [](size_t, std::uint8_t kind) { return kind; });
    keyTables.clear();
    if (headersChange) {
        buildSections(bytes);
    } else {
        // Headers stay, only their line numbers move.
        size_t k = 0;
        for (std::ptrdiff_t &header : blockHeader) {
            while (k < splices.size() && splices[k].toLine <= header)
                ++k;
            if (k > 0)
                header += lineDelta[k - 1];
        }
    }
    return true;
}

LineIndex LineIndex::clone() const
{
    LineIndex c;
    c.utf8 = utf8;
    c.bom = bom;
    c.starts = starts;
    c.kinds = kinds;
    c.blockHeader = blockHeader;
    c.blockSection = blockSection;
    c.blockNext = blockNext;
    c.sectionFirst = sectionFirst;
    c.sectionLast = sectionLast;
    c.sectionsByName = sectionsByName;
    return c;
}

bool LineIndex::equals(const LineIndex &o) const
{
    return utf8 == o.utf8 && bom == o.bom && starts == o.starts && kinds == o.kinds && blockHeader == o.blockHeader
        && blockSection == o.blockSection && blockNext == o.blockNext && sectionFirst == o.sectionFirst
        && sectionLast == o.sectionLast && sectionsByName == o.sectionsByName;
}

std::ptrdiff_t LineIndex::memoryUsage() const
{
    auto bytesOf = [](const auto &v) { return std::ptrdiff_t(v.capacity() * sizeof(v[0])); };
    std::ptrdiff_t total = bytesOf(starts) + bytesOf(kinds) + bytesOf(blockHeader) + bytesOf(blockSection)
        + bytesOf(blockNext) + bytesOf(sectionFirst) + bytesOf(sectionLast) + std::ptrdiff_t(sectionsByName.memoryUsage());
    for (const auto &entry : keyTables)
        total += std::ptrdiff_t(sizeof(entry)) + (entry.second ? std::ptrdiff_t(entry.second->memoryUsage()) : 0);
    return total;
}

// Splits [from, to) of bytes into lines; `to` ends a line or the text.
void LineIndex::appendLines(std::string_view bytes, std::ptrdiff_t from, std::ptrdiff_t to)
{
    ByteSource source(bytes.substr(0, size_t(to)));
    LineWalker lines(source, size_t(from), LineWalker::Bom::IsText);
    const char *const d = bytes.data();
    IniBytes::ByteFinder equals(d, size_t(to), '=', '=');
    auto findEquals = [&](const char *p) { return d + equals.next(size_t(p - d)); };
    std::string_view line;
    for (std::size_t start = size_t(from); lines.nextLine(line); start = lines.offset()) {
        starts.push_back(std::ptrdiff_t(start));
        kinds.push_back(std::uint8_t(IniBytes::classifyWith(line.data(), line.data() + line.size(), findEquals)));
    }
}

void LineIndex::buildSections(std::string_view bytes)
{
    blockHeader.clear();
    blockSection.clear();
    blockNext.clear();
    sectionFirst.clear();
    sectionLast.clear();
    sectionsByName = IndexTable();
    const std::uint8_t *k = kinds.data();
    const size_t n = kinds.size();
    for (size_t i = 0; i < n;) {
        const void *hit = std::memchr(k + i, int(LineKind::Header), n - i);
        if (!hit)
            break;
        const size_t line = size_t(static_cast<const std::uint8_t *>(hit) - k);
        blockHeader.push_back(std::ptrdiff_t(line));
        i = line + 1;
    }
    // Sized once: most headers name a section of their own.
    const size_t blocks = blockHeader.size();
    blockSection.reserve(blocks);
    blockNext.assign(blocks, NotFound);
    sectionFirst.reserve(blocks);
    sectionLast.reserve(blocks);
    sectionsByName.expect(blocks);
    // Names are hashed a few headers ahead, so that their slots are on their way meanwhile.
    struct Named
    {
        std::string_view name;
        std::uint32_t hash = 0;
    };
    constexpr size_t ahead = 16;
    std::array<Named, ahead> pending;
    auto prepare = [&](size_t block) {
        if (block >= blocks)
            return;
        Named &next = pending[block % ahead];
        next.name = headerName(bytes, blockHeader[block]);
        next.hash = CaseFolding::foldedHash(next.name, utf8);
        sectionsByName.prefetch(next.hash);
    };
    for (size_t block = 0; block < ahead; ++block)
        prepare(block);
    for (size_t block = 0; block < blocks; ++block) {
        const Named now = pending[block % ahead];
        prepare(block + ahead);
        // "[]" starts a nameless block: kept, never listed, never found.
        blockSection.push_back(now.name.empty() ? NotFound : addBlock(bytes, now.name, now.hash, std::ptrdiff_t(block)));
    }
}

std::ptrdiff_t LineIndex::addBlock(std::string_view bytes, std::string_view name, std::uint32_t hash, std::ptrdiff_t block)
{
    const std::ptrdiff_t found = findSection(bytes, name, hash);
    if (found != NotFound) {
        blockNext[size_t(sectionLast[size_t(found)])] = block;
        sectionLast[size_t(found)] = block;
        return found;
    }
    const std::ptrdiff_t sid = sectionCount();
    sectionFirst.push_back(block);
    sectionLast.push_back(block);
    sectionsByName.insert(hash, size_t(sid));
    return sid;
}

// New lines take the file's first line ending; a file without one gets the platform's, LF. A
// file whose first ending is a lone CR but that has an LF somewhere gets CR LF: a new line
// ending in CR right before a line that begins with LF would make one CR LF of the two, and a
// line would vanish.
std::string LineIndex::newLineEnding(std::string_view bytes) const
{
    const std::ptrdiff_t eol = lineCount() > 0 ? eolLength(bytes, 0) : 0;
    if (eol == 0)
        return std::string("\n");
    const std::string_view first = bytes.substr(lineStart(1) - eol, eol);
    if (first == "\r" && bytes.find('\n') != std::string_view::npos)
        return std::string("\r\n");
    return std::string(first);
}

// The line after which a new key goes: the last line of the section's first block that is
// neither blank nor a comment, else its header. So a value that continues on the lines below
// its key (indented lines without "=") keeps them, and the comments above the next header stay
// with it. Above the first header, with no such line, the key goes before the first line, as
// those comments are the header's; in a text without a header, after its last comment.
std::ptrdiff_t LineIndex::insertionLine(std::ptrdiff_t section) const
{
    const std::ptrdiff_t block = section == Top ? NotFound : sectionFirst[size_t(section)];
    const std::ptrdiff_t header = section == Top ? BeforeFirstLine : blockHeader[size_t(block)];
    const std::ptrdiff_t end = section != Top ? blockEnd(block) : blockHeader.empty() ? lineCount() : blockHeader.front();
    std::ptrdiff_t lastComment = BeforeFirstLine;
    for (std::ptrdiff_t line = end - 1; line > header; --line) {
        if (kind(line) == LineKind::Key || kind(line) == LineKind::Other)
            return line;
        if (kind(line) == LineKind::Comment && lastComment == BeforeFirstLine)
            lastComment = line;
    }
    return section == Top && blockHeader.empty() ? lastComment : header;
}

std::vector<Splice> LineIndex::assembleSets(std::string_view bytes, const std::map<std::ptrdiff_t, std::string> &replaced,
                                            const std::map<std::ptrdiff_t, std::vector<AddedLine>> &added,
                                            const std::vector<NewSection> &created, bool sectionsFirst) const
{
    const std::string eol = newLineEnding(bytes);
    // Per changed line: its text now and what follows it.
    std::map<std::ptrdiff_t, std::pair<std::optional<std::string>, std::string>> changed;
    for (const auto &[line, text] : replaced)
        changed[line].first = text;
    for (const auto &[line, lines] : added) {
        for (const auto &a : lines)
            changed[line].second.append(a.text).append(eol);
    }
    std::string sections;
    for (const auto &n : created) {
        if (!sections.empty())
            sections.append(eol);
        sections.append("[").append(n.name).append("]").append(eol);
        for (const auto &a : n.lines)
            sections.append(a.text).append(eol);
    }
    std::vector<Splice> splices;
    const std::ptrdiff_t n = lineCount();
    if (n == 0) {
        // An empty text: the new keys above any header, then the new sections, after an empty
        // line where the keys came first, as writes one after another make it.
        const auto top = changed.find(BeforeFirstLine);
        std::string text = top != changed.end() ? top->second.second : std::string();
        if (!text.empty() && !sections.empty() && !sectionsFirst)
            text.append(eol);
        text.append(sections);
        if (text.empty())
            return {};
        return { Splice{ { 0, 0, text }, 0, 0 } };
    }
    if (!sections.empty()) {
        const std::ptrdiff_t last = n - 1;
        const auto it = changed.find(last);
        const bool endsWithAdded = it != changed.end() && !it->second.second.empty();
        // One empty line before the new sections, unless the file already ends with one. Made
        // first after a lone CR, its LF ended that line as a CR LF, and the lines added since
        // came below it.
        if (endsWithAdded && sectionsFirst && eol == "\n" && bytes.back() == '\r')
            it->second.second.insert(0, eol);
        else if (endsWithAdded || kind(last) != LineKind::Blank)
            sections.insert(0, eol);
        if (it != changed.end() || eolLength(bytes, last) == 0) {
            changed[last].second.append(sections);
            sections.clear();
        }
    }
    for (const auto &[line, change] : changed) {
        if (line == BeforeFirstLine) {
            splices.push_back(Splice{ { 0, 0, change.second }, 0, 0 });
            continue;
        }
        const std::string_view old = bytes.substr(lineStart(line), lineStart(line + 1) - lineStart(line));
        const std::string_view oldText = lineText(bytes, line);
        std::string ending(old.substr(oldText.size()));
        // A last line without a line break gets one before anything after it.
        if (ending.empty() && !change.second.empty())
            ending = eol;
        std::string text = change.first.value_or(std::string(oldText)) + ending + change.second;
        if (text != old)
            splices.push_back(Splice{ { 0, 0, std::move(text) }, line, line + 1 });
    }
    if (!sections.empty())
        splices.push_back(Splice{ { 0, 0, sections }, n, n });
    return splices;
}

} // namespace IniIndex
