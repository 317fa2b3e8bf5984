#include "LineIndex.h"

#include "ByteSource.h"
#include "IniError.h"
#include "LineWalker.h"

#include <algorithm>
#include <array>
#include <cstring>

using IniText::Bom;
using IniText::LineKind;
using Splice = IniEdit::Splice;

namespace IniIndex {

namespace {

// User-facing reasons for a refused write.
const char *const KeyComment = "A key name cannot begin with \";\" or \"#\": the line would read as a comment.";
const char *const KeyHeader = "A key whose name begins with \"[\" cannot have \"]\" in its line: "
                               "it would read as a section header.";
const char *const NotReadBack = "This change would not read back as written.";

// The number of lines of [from, to): knowing it, the parser allocates its arrays once, at
// their final size.
qsizetype countLines(QByteArrayView bytes, qsizetype from, qsizetype to)
{
    ByteSource source(IniText::bytesOf(bytes.first(to)));
    LineWalker lines(source, size_t(from), LineWalker::Bom::IsText);
    qsizetype count = 0;
    for (std::string_view line; lines.nextLine(line);)
        ++count;
    return count;
}

// Replaces the elements [from, to) of each splice by its new ones, in place; an element kept
// after splice k becomes shift(k, element). Runs left to right when no splice grows and right
// to left when none shrinks, so that nothing is overwritten before it is moved.
template <typename Vector, typename Added, typename Shift>
void spliceElements(Vector &v, const std::vector<std::pair<qsizetype, qsizetype>> &ranges, Added added,
                    Shift shift)
{
    using V = typename Vector::value_type;
    bool grows = false;
    bool shrinks = false;
    qsizetype newSize = qsizetype(v.size());
    for (size_t k = 0; k < ranges.size(); ++k) {
        const qsizetype change = added(k).size() - (ranges[k].second - ranges[k].first);
        grows |= change > 0;
        shrinks |= change < 0;
        newSize += change;
    }
    if (grows && shrinks) {
        Vector out;
        out.reserve(size_t(newSize));
        qsizetype r = 0;
        for (size_t k = 0; k < ranges.size(); ++k) {
            for (; r < ranges[k].first; ++r)
                out.push_back(k == 0 ? v[size_t(r)] : shift(k - 1, v[size_t(r)]));
            const auto in = added(k);
            out.insert(out.end(), in.begin(), in.end());
            r = ranges[k].second;
        }
        for (; r < qsizetype(v.size()); ++r)
            out.push_back(shift(ranges.size() - 1, v[size_t(r)]));
        v.swap(out);
    } else if (!grows) {
        qsizetype w = ranges.front().first;
        qsizetype r = w;
        for (size_t k = 0; k < ranges.size(); ++k) {
            for (; r < ranges[k].first; ++r)
                v[size_t(w++)] = shift(k - 1, v[size_t(r)]);
            for (const V &e : added(k))
                v[size_t(w++)] = e;
            r = ranges[k].second;
        }
        const qsizetype oldSize = qsizetype(v.size());
        for (; r < oldSize; ++r)
            v[size_t(w++)] = shift(ranges.size() - 1, v[size_t(r)]);
        v.resize(size_t(newSize));
    } else {
        qsizetype r = qsizetype(v.size());
        v.resize(size_t(newSize));
        qsizetype w = newSize;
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


bool joinsCrLf(QByteArrayView bytes, qsizetype at)
{
    return at > 0 && at < bytes.size() && bytes[at - 1] == '\r' && bytes[at] == '\n';
}

// The write is checked by parsing the very line it would write.
void checkKeyLine(QByteArrayView line, QByteArrayView key, QByteArrayView value)
{
    const IniText::LineParts parts = IniText::parseLine(line);
    if (parts.kind == LineKind::Header)
        throw RefusedWrite(KeyHeader);
    if (parts.kind == LineKind::Comment)
        throw RefusedWrite(KeyComment);
    if (parts.kind != LineKind::Key || IniText::name(line, parts) != key
        || IniText::unquoted(IniText::rawValue(line, parts)) != value)
        throw RefusedWrite(NotReadBack);
}

QByteArray keyLine(QByteArrayView key, QByteArrayView written, QByteArrayView value)
{
    QByteArray line;
    line.reserve(key.size() + written.size() + 1);
    line.append(key).append('=').append(written);
    checkKeyLine(line, key, value);
    return line;
}

// The line with the value set, as a write into an existing key line makes it.
QByteArray withValue(const QByteArray &text, QByteArrayView value)
{
    const IniText::LineParts parts = IniText::parseLine(text);
    if (IniText::unquoted(IniText::rawValue(text, parts)) == value)
        return text;
    QByteArray newLine = text.first(parts.valueBegin) + IniText::quotedIfNeeded(value) + text.sliced(parts.valueEnd);
    checkKeyLine(newLine, IniText::name(QByteArrayView(text), parts), value);
    return newLine;
}

void checkHeader(QByteArrayView section)
{
    const QByteArray header = '[' + section.toByteArray() + ']';
    const IniText::LineParts parts = IniText::parseLine(header);
    if (parts.kind != LineKind::Header || IniText::name(QByteArrayView(header), parts) != section)
        throw RefusedWrite(NotReadBack);
}

void addRemoval(std::vector<Splice> &splices, qsizetype from, qsizetype to)
{
    if (from >= to)
        return;
    if (!splices.empty() && splices.back().toLine == from && splices.back().text.isEmpty())
        splices.back().toLine = to;
    else
        splices.push_back(Splice{ { 0, 0, QByteArray() }, from, to });
}

} // namespace

void LineIndex::parse(QByteArrayView bytes, bool isUtf8)
{
    utf8 = isUtf8;
    bom = bytes.startsWith(Bom) ? Bom.size() : 0;
    const qsizetype lines = countLines(bytes, bom, bytes.size());
    const size_t room = size_t(lines) + size_t(lines) / 64 + 64; // a little for later edits
    starts.clear();
    kinds.clear();
    starts.reserve(room + 1);
    kinds.reserve(room);
    appendLines(bytes, bom, bytes.size());
    Q_ASSERT(lineCount() == lines);
    starts.push_back(bytes.size());
    buildSections(bytes);
}

qsizetype LineIndex::eolLength(QByteArrayView bytes, qsizetype line) const
{
    const qsizetype b = lineStart(line);
    const qsizetype e = lineStart(line + 1);
    if (e == b)
        return 0;
    if (bytes[e - 1] == '\n')
        return (e - 2 >= b && bytes[e - 2] == '\r') ? 2 : 1;
    return bytes[e - 1] == '\r' ? 1 : 0;
}

QByteArrayView LineIndex::lineText(QByteArrayView bytes, qsizetype line) const
{
    const qsizetype b = lineStart(line);
    return bytes.sliced(b, lineStart(line + 1) - eolLength(bytes, line) - b);
}

QByteArrayView LineIndex::headerName(QByteArrayView bytes, qsizetype line) const
{
    const QByteArrayView text = lineText(bytes, line);
    return IniText::name(text, IniText::parseLine(text));
}

QByteArrayView LineIndex::keyName(QByteArrayView bytes, qsizetype line) const
{
    return headerName(bytes, line);
}

QByteArrayView LineIndex::keyValue(QByteArrayView bytes, qsizetype line) const
{
    const QByteArrayView text = lineText(bytes, line);
    return IniText::unquoted(IniText::rawValue(text, IniText::parseLine(text)));
}

QByteArrayView LineIndex::sectionName(QByteArrayView bytes, qsizetype section) const
{
    return headerName(bytes, blockHeader[size_t(sectionFirst[size_t(section)])]);
}

qsizetype LineIndex::blockEnd(qsizetype block) const
{
    return size_t(block) + 1 < blockHeader.size() ? blockHeader[size_t(block) + 1] : lineCount();
}

qsizetype LineIndex::findSection(QByteArrayView bytes, QByteArrayView name) const
{
    return name.isEmpty() ? NotFound : findSection(bytes, name, IniText::foldedHash(name, utf8));
}

qsizetype LineIndex::findSection(QByteArrayView bytes, QByteArrayView name, quint32 hash) const
{
    return findIn(sectionsByName, name, hash, [&](qsizetype sid) { return sectionName(bytes, sid); });
}

qsizetype LineIndex::findKey(QByteArrayView bytes, qsizetype section, QByteArrayView key) const
{
    if (key.isEmpty())
        return NotFound;
    // One lookup in a section scans it; a second builds a hash table, so that a caller
    // reading key after key stays linear, while a single write adds no memory.
    auto it = keyTables.find(section);
    if (it == keyTables.end()) {
        keyTables.emplace(section, nullptr);
        qsizetype found = NotFound;
        forEachLine(section, [&](qsizetype line) {
            if (found == NotFound && kind(line) == LineKind::Key && IniText::foldedEqual(keyName(bytes, line), key, utf8))
                found = line;
        });
        return found;
    }
    return findKeyIn(bytes, keyTable(bytes, section), key);
}

qsizetype LineIndex::firstNamelessKey() const
{
    for (size_t b = 0; b < blockHeader.size(); ++b) {
        if (blockSection[b] != NotFound)
            continue;
        for (qsizetype line = blockHeader[b] + 1; line < blockEnd(qsizetype(b)); ++line) {
            if (kind(line) == LineKind::Key)
                return line;
        }
    }
    return NotFound;
}

const IndexTable &LineIndex::keyTable(QByteArrayView bytes, qsizetype section) const
{
    std::unique_ptr<IndexTable> &table = keyTables[section];
    if (!table)
        table = buildKeyTable(bytes, section);
    return *table;
}

std::unique_ptr<IndexTable> LineIndex::buildKeyTable(QByteArrayView bytes, qsizetype section) const
{
    size_t keys = 0;
    forEachLine(section, [&](qsizetype line) { keys += kind(line) == LineKind::Key; });
    auto table = std::make_unique<IndexTable>();
    table->expect(keys);
    forEachLine(section, [&](qsizetype line) {
        if (kind(line) != LineKind::Key)
            return;
        const QByteArrayView name = keyName(bytes, line);
        const quint32 hash = IniText::foldedHash(name, utf8);
        // A later occurrence is left out: the first one counts.
        if (findIn(*table, name, hash, [&](qsizetype at) { return keyName(bytes, at); }) == NotFound)
            table->insert(hash, size_t(line));
    });
    return table;
}

qsizetype LineIndex::findKeyIn(QByteArrayView bytes, const IndexTable &table, QByteArrayView key) const
{
    return findIn(table, key, IniText::foldedHash(key, utf8), [&](qsizetype line) { return keyName(bytes, line); });
}

std::vector<Splice> LineIndex::planEraseSection(QByteArrayView bytes, QByteArrayView section) const
{
    std::vector<Splice> splices;
    const qsizetype sid = findSection(bytes, section);
    if (sid == NotFound)
        return splices;
    for (qsizetype b = sectionFirst[size_t(sid)]; b != NotFound; b = blockNext[size_t(b)]) {
        const qsizetype from = blockHeader[size_t(b)];
        qsizetype to = blockEnd(b);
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

std::vector<Splice> LineIndex::planDeleteKey(QByteArrayView bytes, qsizetype section, QByteArrayView key) const
{
    std::vector<Splice> splices;
    if (section == NotFound || key.isEmpty())
        return splices;
    forEachLine(section, [&](qsizetype line) {
        if (kind(line) == LineKind::Key && IniText::foldedEqual(keyName(bytes, line), key, utf8))
            addRemoval(splices, line, line + 1);
    });
    keepLineBreaksApart(bytes, splices);
    return splices;
}

// A removal between a line ending in a lone CR and one beginning with LF would make one CR LF
// of the two, and a line would vanish. It keeps the LF that ends its last line: the line before
// then ends in CR LF, and the lines after stay as they were.
void LineIndex::keepLineBreaksApart(QByteArrayView bytes, std::vector<Splice> &removals) const
{
    for (Splice &removal : removals) {
        const qsizetype from = lineStart(removal.fromLine);
        const qsizetype to = lineStart(removal.toLine);
        if (from > 0 && bytes[from - 1] == '\r' && to < bytes.size() && bytes[to] == '\n')
            removal.text = QByteArrayLiteral("\n");
    }
}

// Many sets as one plan, made as they would be one after another: each set key keeps its line,
// new keys go after the last key line of their section's first block in the order set, new
// sections follow at the end in the order made. Works on this index alone, so the cost grows
// with the sets, not with the text.
std::vector<Splice> LineIndex::planSets(QByteArrayView bytes, const std::vector<StoredSet> &sets) const
{
    std::map<qsizetype, QByteArray> replaced; // line: its text now, line break excluded
    std::map<qsizetype, std::vector<AddedLine>> added; // insertion line: lines after it
    std::vector<NewSection> created;
    bool sectionsFirst = false; // the first new section came before any line added after the last
    auto setIn = [&](std::vector<AddedLine> &lines, const StoredSet &set) {
        for (AddedLine &line : lines) {
            if (IniText::foldedEqual(line.key, set.key, utf8)) {
                line.text = withValue(line.text, set.value);
                return;
            }
        }
        lines.push_back({ set.key, keyLine(set.key, IniText::quotedIfNeeded(set.value), set.value) });
    };
    for (const StoredSet &set : sets) {
        try {
            const qsizetype sid = set.section.isEmpty() ? Top : findSection(bytes, set.section);
            if (sid != NotFound) {
                const qsizetype line = findKey(bytes, sid, set.key);
                if (line != NotFound) {
                    auto it = replaced.find(line);
                    const QByteArray now = it != replaced.end() ? it->second : lineText(bytes, line).toByteArray();
                    replaced[line] = withValue(now, set.value);
                } else {
                    setIn(added[insertionLine(sid)], set);
                }
                continue;
            }
            auto same = std::find_if(created.begin(), created.end(), [&](const NewSection &n) {
                return IniText::foldedEqual(n.name, set.section, utf8);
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
bool LineIndex::update(QByteArrayView bytes, const std::vector<Splice> &splices, const std::vector<qsizetype> &textAt,
                       bool newUtf8)
{
    if (newUtf8 != utf8)
        return false;
    for (size_t k = 0; k < splices.size(); ++k) {
        if (joinsCrLf(bytes, textAt[k]) || joinsCrLf(bytes, textAt[k] + splices[k].text.size()))
            return false;
    }
    // The lines of the new texts, at their new offsets.
    LineIndex fresh;
    std::vector<size_t> addedFrom;
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    bool headersChange = false;
    for (size_t k = 0; k < splices.size(); ++k) {
        addedFrom.push_back(fresh.kinds.size());
        fresh.appendLines(bytes, textAt[k], textAt[k] + splices[k].text.size());
        ranges.emplace_back(splices[k].fromLine, splices[k].toLine);
        for (qsizetype line = splices[k].fromLine; line < splices[k].toLine; ++line)
            headersChange |= kind(line) == LineKind::Header;
    }
    addedFrom.push_back(fresh.kinds.size());
    headersChange |= std::find(fresh.kinds.begin(), fresh.kinds.end(), quint8(LineKind::Header)) != fresh.kinds.end();

    std::vector<qsizetype> byteDelta; // after splice k
    std::vector<qsizetype> lineDelta;
    qsizetype bytesSoFar = 0;
    qsizetype linesSoFar = 0;
    for (size_t k = 0; k < splices.size(); ++k) {
        bytesSoFar += splices[k].text.size() - (splices[k].to - splices[k].from);
        linesSoFar += qsizetype(addedFrom[k + 1] - addedFrom[k]) - (splices[k].toLine - splices[k].fromLine);
        byteDelta.push_back(bytesSoFar);
        lineDelta.push_back(linesSoFar);
    }
    auto addedRange = [&](const auto &v, size_t k) {
        return std::vector<std::decay_t<decltype(v[0])>>(v.begin() + qsizetype(addedFrom[k]),
                                                         v.begin() + qsizetype(addedFrom[k + 1]));
    };
    // The sentinel at the end of starts is kept like any line after the last splice.
    spliceElements(starts, ranges, [&](size_t k) { return addedRange(fresh.starts, k); },
                   [&](size_t k, qsizetype start) { return start + byteDelta[k]; });
    spliceElements(kinds, ranges, [&](size_t k) { return addedRange(fresh.kinds, k); },
                   [](size_t, quint8 kind) { return kind; });
    keyTables.clear();
    if (headersChange) {
        buildSections(bytes);
    } else {
        // Headers stay, only their line numbers move.
        size_t k = 0;
        for (qsizetype &header : blockHeader) {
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

qsizetype LineIndex::memoryUsage() const
{
    auto bytesOf = [](const auto &v) { return qsizetype(v.capacity() * sizeof(v[0])); };
    qsizetype total = bytesOf(starts) + bytesOf(kinds) + bytesOf(blockHeader) + bytesOf(blockSection)
        + bytesOf(blockNext) + bytesOf(sectionFirst) + bytesOf(sectionLast) + qsizetype(sectionsByName.memoryUsage());
    for (const auto &entry : keyTables)
        total += qsizetype(sizeof(entry)) + (entry.second ? qsizetype(entry.second->memoryUsage()) : 0);
    return total;
}

// Splits [from, to) of bytes into lines; `to` ends a line or the text.
void LineIndex::appendLines(QByteArrayView bytes, qsizetype from, qsizetype to)
{
    ByteSource source(IniText::bytesOf(bytes.first(to)));
    LineWalker lines(source, size_t(from), LineWalker::Bom::IsText);
    const char *const d = bytes.data();
    IniBytes::ByteFinder equals(d, size_t(to), '=', '=');
    auto findEquals = [&](const char *p) { return d + equals.next(size_t(p - d)); };
    std::string_view line;
    for (std::size_t start = size_t(from); lines.nextLine(line); start = lines.offset()) {
        starts.push_back(qsizetype(start));
        kinds.push_back(quint8(IniText::classifyWith(line.data(), line.data() + line.size(), findEquals)));
    }
}

void LineIndex::buildSections(QByteArrayView bytes)
{
    blockHeader.clear();
    blockSection.clear();
    blockNext.clear();
    sectionFirst.clear();
    sectionLast.clear();
    sectionsByName = IndexTable();
    const quint8 *k = kinds.data();
    const size_t n = kinds.size();
    for (size_t i = 0; i < n;) {
        const void *hit = std::memchr(k + i, int(LineKind::Header), n - i);
        if (!hit)
            break;
        const size_t line = size_t(static_cast<const quint8 *>(hit) - k);
        blockHeader.push_back(qsizetype(line));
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
        QByteArrayView name;
        quint32 hash = 0;
    };
    constexpr size_t ahead = 16;
    std::array<Named, ahead> pending;
    auto prepare = [&](size_t block) {
        if (block >= blocks)
            return;
        Named &next = pending[block % ahead];
        next.name = headerName(bytes, blockHeader[block]);
        next.hash = IniText::foldedHash(next.name, utf8);
        sectionsByName.prefetch(next.hash);
    };
    for (size_t block = 0; block < ahead; ++block)
        prepare(block);
    for (size_t block = 0; block < blocks; ++block) {
        const Named now = pending[block % ahead];
        prepare(block + ahead);
        // "[]" starts a nameless block: kept, never listed, never found.
        blockSection.push_back(now.name.isEmpty() ? NotFound : addBlock(bytes, now.name, now.hash, qsizetype(block)));
    }
}

qsizetype LineIndex::addBlock(QByteArrayView bytes, QByteArrayView name, quint32 hash, qsizetype block)
{
    const qsizetype found = findSection(bytes, name, hash);
    if (found != NotFound) {
        blockNext[size_t(sectionLast[size_t(found)])] = block;
        sectionLast[size_t(found)] = block;
        return found;
    }
    const qsizetype sid = sectionCount();
    sectionFirst.push_back(block);
    sectionLast.push_back(block);
    sectionsByName.insert(hash, size_t(sid));
    return sid;
}

// New lines take the file's first line ending; a file without one gets the platform's, LF. A
// file whose first ending is a lone CR but that has an LF somewhere gets CR LF: a new line
// ending in CR right before a line that begins with LF would make one CR LF of the two, and a
// line would vanish.
QByteArray LineIndex::newLineEnding(QByteArrayView bytes) const
{
    const qsizetype eol = lineCount() > 0 ? eolLength(bytes, 0) : 0;
    if (eol == 0)
        return QByteArrayLiteral("\n");
    const QByteArrayView first = bytes.sliced(lineStart(1) - eol, eol);
    if (first == "\r" && bytes.contains('\n'))
        return QByteArrayLiteral("\r\n");
    return first.toByteArray();
}

// The line after which a new key goes: the last line of the section's first block that is
// neither blank nor a comment, else its header. So a value that continues on the lines below
// its key (indented lines without "=") keeps them, and the comments above the next header stay
// with it. Above the first header, with no such line, the key goes before the first line, as
// those comments are the header's; in a text without a header, after its last comment.
qsizetype LineIndex::insertionLine(qsizetype section) const
{
    const qsizetype block = section == Top ? NotFound : sectionFirst[size_t(section)];
    const qsizetype header = section == Top ? BeforeFirstLine : blockHeader[size_t(block)];
    const qsizetype end = section != Top ? blockEnd(block) : blockHeader.empty() ? lineCount() : blockHeader.front();
    qsizetype lastComment = BeforeFirstLine;
    for (qsizetype line = end - 1; line > header; --line) {
        if (kind(line) == LineKind::Key || kind(line) == LineKind::Other)
            return line;
        if (kind(line) == LineKind::Comment && lastComment == BeforeFirstLine)
            lastComment = line;
    }
    return section == Top && blockHeader.empty() ? lastComment : header;
}

std::vector<Splice> LineIndex::assembleSets(QByteArrayView bytes, const std::map<qsizetype, QByteArray> &replaced,
                                            const std::map<qsizetype, std::vector<AddedLine>> &added,
                                            const std::vector<NewSection> &created, bool sectionsFirst) const
{
    const QByteArray eol = newLineEnding(bytes);
    // Per changed line: its text now and what follows it.
    std::map<qsizetype, std::pair<std::optional<QByteArray>, QByteArray>> changed;
    for (const auto &[line, text] : replaced)
        changed[line].first = text;
    for (const auto &[line, lines] : added) {
        for (const auto &a : lines)
            changed[line].second.append(a.text).append(eol);
    }
    QByteArray sections;
    for (const auto &n : created) {
        if (!sections.isEmpty())
            sections.append(eol);
        sections.append('[').append(n.name).append(']').append(eol);
        for (const auto &a : n.lines)
            sections.append(a.text).append(eol);
    }
    std::vector<Splice> splices;
    const qsizetype n = lineCount();
    if (n == 0) {
        // An empty text: the new keys above any header, then the new sections, after an empty
        // line where the keys came first, as writes one after another make it.
        const auto top = changed.find(BeforeFirstLine);
        QByteArray text = top != changed.end() ? top->second.second : QByteArray();
        if (!text.isEmpty() && !sections.isEmpty() && !sectionsFirst)
            text.append(eol);
        text.append(sections);
        if (text.isEmpty())
            return {};
        return { Splice{ { 0, 0, text }, 0, 0 } };
    }
    if (!sections.isEmpty()) {
        const qsizetype last = n - 1;
        const auto it = changed.find(last);
        const bool endsWithAdded = it != changed.end() && !it->second.second.isEmpty();
        // One empty line before the new sections, unless the file already ends with one. Made
        // first after a lone CR, its LF ended that line as a CR LF, and the lines added since
        // came below it.
        if (endsWithAdded && sectionsFirst && eol == "\n" && bytes.back() == '\r')
            it->second.second.prepend(eol);
        else if (endsWithAdded || kind(last) != LineKind::Blank)
            sections.prepend(eol);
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
        const QByteArrayView old = bytes.sliced(lineStart(line), lineStart(line + 1) - lineStart(line));
        const QByteArrayView oldText = lineText(bytes, line);
        QByteArray ending = old.sliced(oldText.size()).toByteArray();
        // A last line without a line break gets one before anything after it.
        if (ending.isEmpty() && !change.second.isEmpty())
            ending = eol;
        QByteArray text = change.first.value_or(oldText.toByteArray()) + ending + change.second;
        if (text != old)
            splices.push_back(Splice{ { 0, 0, std::move(text) }, line, line + 1 });
    }
    if (!sections.isEmpty())
        splices.push_back(Splice{ { 0, 0, sections }, n, n });
    return splices;
}

} // namespace IniIndex
