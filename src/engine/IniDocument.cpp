#include "IniDocument.h"

#include "IniError.h"
#include "IniText.h"
#include "LargeBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <variant>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using IniText::LineKind;
using Splice = IniEdit::Splice;

namespace {

const QByteArrayView kBom("\xEF\xBB\xBF");

// One set of a plan as the file stores it: names trimmed and encoded, checked for what no line
// can hold.
struct StoredSet
{
    QByteArray section;
    QByteArray key;
    QByteArray value;
    size_t change = 0;
};

// User-facing reasons for a refused write.
const char *const kEmptySection = "A section name cannot be empty.";
const char *const kSectionBreak = "A section name cannot contain a line break.";
const char *const kEmptyKey = "A key name cannot be empty.";
const char *const kKeyBreak = "A key name cannot contain a line break.";
const char *const kKeyEquals = "A key name cannot contain \"=\".";
const char *const kValueBreak = "A value cannot contain a line break.";
const char *const kKeyComment = "A key name cannot begin with \";\" or \"#\": the line would read as a comment.";
const char *const kKeyHeader = "A key whose name begins with \"[\" cannot have \"]\" in its line: "
                               "it would read as a section header.";
const char *const kInvalidChar = "The text contains an invalid character.";
const char *const kBecomesUtf8 = "This change would make the rest of this Latin-1 file read as UTF-8 text.";
const char *const kNotReadBack = "This change would not read back as written.";

bool hasLineBreak(QStringView text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

void copyBytes(char *to, const char *from, qsizetype n)
{
    if (n > 0)
        std::memmove(to, from, size_t(n));
}

qsizetype commonPrefix(const char *a, const char *b, qsizetype n)
{
    const qsizetype block = 4096;
    qsizetype at = 0;
    while (at + block <= n && std::memcmp(a + at, b + at, size_t(block)) == 0)
        at += block;
    while (at < n && a[at] == b[at])
        ++at;
    return at;
}

size_t roundUpToPowerOfTwo(size_t n)
{
    size_t p = 16;
    while (p < n)
        p *= 2;
    return p;
}

// Finds the next byte equal to a or b at or after a position, sixty-four bytes at a time.
// Positions must not go back.
class ByteFinder
{
public:
    ByteFinder(const char *data, qsizetype size, char a, char b)
        : m_data(data)
        , m_size(size)
        , m_a(a)
        , m_b(b)
    {
    }

    qsizetype next(qsizetype pos)
    {
        const qsizetype chunk = pos & ~qsizetype(63);
        if (chunk != m_chunk)
            load(chunk);
        quint64 mask = m_mask & (~quint64(0) << (pos - chunk));
        while (mask == 0) {
            if (m_chunk + 64 >= m_size)
                return m_size;
            load(m_chunk + 64);
            mask = m_mask;
        }
        return m_chunk + __builtin_ctzll(mask);
    }

private:
    void load(qsizetype chunk)
    {
        m_chunk = chunk;
        m_mask = 0;
#if defined(__SSE2__)
        if (chunk + 64 <= m_size) {
            const __m128i a = _mm_set1_epi8(m_a);
            const __m128i b = _mm_set1_epi8(m_b);
            for (int i = 0; i < 4; ++i) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_data + chunk + 16 * i));
                const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b));
                m_mask |= quint64(quint32(_mm_movemask_epi8(hit))) << (16 * i);
            }
            return;
        }
#endif
        const qsizetype end = std::min(chunk + 64, m_size);
        for (qsizetype i = chunk; i < end; ++i) {
            if (m_data[i] == m_a || m_data[i] == m_b)
                m_mask |= quint64(1) << (i - chunk);
        }
    }

    const char *m_data;
    qsizetype m_size;
    char m_a;
    char m_b;
    qsizetype m_chunk = -1;
    quint64 m_mask = 0;
};

// The number of lines of the text: line breaks (LF, CR LF, lone CR) plus an unterminated last
// line. Knowing it, the parser allocates its arrays once, at their final size.
qsizetype countLines(const char *data, qsizetype size)
{
    // Every LF and CR, less each CR that an LF follows, counted where the CR stands.
    qsizetype breaks = 0;
    qsizetype at = 0;
#if defined(__SSE2__)
    // Byte-wide counters, sixteen at a time, summed before they can overflow. NOTE: no
    // popcount: without a target flag it is a library call per word.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    auto sum = [zero](__m128i counts) {
        const __m128i halves = _mm_sad_epu8(counts, zero);
        return qsizetype(_mm_cvtsi128_si64(halves) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
    };
    // Each block also reads the byte after it.
    for (qsizetype blocks; (blocks = std::min<qsizetype>((size - 1 - at) / 16, 255)) > 0;) {
        __m128i ends = zero;
        __m128i pairs = zero;
        for (qsizetype i = 0; i < blocks; ++i, at += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + 1));
            const __m128i isCr = _mm_cmpeq_epi8(v, cr);
            ends = _mm_sub_epi8(ends, _mm_or_si128(_mm_cmpeq_epi8(v, lf), isCr));
            pairs = _mm_sub_epi8(pairs, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lf)));
        }
        breaks += sum(ends) - sum(pairs);
    }
#endif
    for (; at < size; ++at) {
        if (data[at] == '\n')
            ++breaks;
        else if (data[at] == '\r' && !(at + 1 < size && data[at + 1] == '\n'))
            ++breaks;
    }
    const bool unterminated = size > 0 && data[size - 1] != '\n' && data[size - 1] != '\r';
    return breaks + (unterminated ? 1 : 0);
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

} // namespace

namespace IniIndex {

// The index over one text. T is the width of every offset, line, block and section number:
// 32 bits for texts under 4 GiB, which halves the index.
template <typename T>
class LineIndex
{
public:
    static constexpr T kNone = std::numeric_limits<T>::max();
    static constexpr qsizetype kMaxSize =
        qsizetype(std::min<quint64>(kNone, quint64(std::numeric_limits<qsizetype>::max())));

    void parse(QByteArrayView bytes, bool isUtf8)
    {
        utf8 = isUtf8;
        bom = bytes.startsWith(kBom) ? kBom.size() : 0;
        const qsizetype lines = countLines(bytes.data() + bom, bytes.size() - bom);
        const size_t room = size_t(lines) + size_t(lines) / 64 + 64; // a little for later edits
        starts.clear();
        kinds.clear();
        starts.reserve(room + 1);
        kinds.reserve(room);
        appendLines(bytes, bom, bytes.size());
        Q_ASSERT(lineCount() == lines);
        starts.push_back(T(bytes.size()));
        buildSections(bytes);
    }

    qsizetype lineCount() const { return qsizetype(kinds.size()); }
    qsizetype lineStart(qsizetype line) const { return qsizetype(starts[size_t(line)]); }
    LineKind kind(qsizetype line) const { return LineKind(kinds[size_t(line)]); }

    qsizetype eolLength(QByteArrayView bytes, qsizetype line) const
    {
        const qsizetype b = lineStart(line);
        const qsizetype e = lineStart(line + 1);
        if (e == b)
            return 0;
        if (bytes[e - 1] == '\n')
            return (e - 2 >= b && bytes[e - 2] == '\r') ? 2 : 1;
        return bytes[e - 1] == '\r' ? 1 : 0;
    }

    QByteArrayView lineText(QByteArrayView bytes, qsizetype line) const
    {
        const qsizetype b = lineStart(line);
        return bytes.sliced(b, lineStart(line + 1) - eolLength(bytes, line) - b);
    }

    QByteArrayView headerName(QByteArrayView bytes, qsizetype line) const
    {
        const QByteArrayView text = lineText(bytes, line);
        return IniText::name(text, IniText::parseLine(text));
    }

    QByteArrayView keyName(QByteArrayView bytes, qsizetype line) const { return headerName(bytes, line); }

    QByteArrayView keyValue(QByteArrayView bytes, qsizetype line) const
    {
        const QByteArrayView text = lineText(bytes, line);
        return IniText::unquoted(IniText::rawValue(text, IniText::parseLine(text)));
    }

    qsizetype sectionCount() const { return qsizetype(sectionFirst.size()); }
    QByteArrayView sectionName(QByteArrayView bytes, qsizetype section) const
    {
        return headerName(bytes, qsizetype(blockHeader[size_t(sectionFirst[size_t(section)])]));
    }

    qsizetype blockEnd(T block) const
    {
        return size_t(block) + 1 < blockHeader.size() ? qsizetype(blockHeader[block + 1]) : lineCount();
    }

    // Calls f with every line of the section below its headers, block by block, in file order.
    template <typename F>
    void forEachLine(T section, F f) const
    {
        for (T b = sectionFirst[section]; b != kNone; b = blockNext[b]) {
            const qsizetype end = blockEnd(b);
            for (qsizetype line = qsizetype(blockHeader[b]) + 1; line < end; ++line)
                f(line);
        }
    }

    T findSection(QByteArrayView bytes, QByteArrayView name) const
    {
        return name.isEmpty() ? kNone : findSection(bytes, name, IniText::foldedHash(name, utf8));
    }

    // The line of the key's first occurrence in the section, or -1.
    qsizetype findKey(QByteArrayView bytes, T section, QByteArrayView key) const
    {
        if (key.isEmpty())
            return -1;
        // One lookup in a section scans it; a second builds a hash table, so that a caller
        // reading key after key stays linear, while a single write adds no memory.
        auto it = keyTables.find(section);
        if (it == keyTables.end()) {
            keyTables.emplace(section, nullptr);
            qsizetype found = -1;
            forEachLine(section, [&](qsizetype line) {
                if (found < 0 && kind(line) == LineKind::Key
                    && IniText::foldedEqual(keyName(bytes, line), key, utf8))
                    found = line;
            });
            return found;
        }
        if (!it->second)
            it->second = buildKeyTable(bytes, section);
        return probeKey(bytes, *it->second, key, IniText::foldedHash(key, utf8));
    }

    template <typename F>
    void forEachKeyValue(QByteArrayView bytes, T section, F f) const
    {
        auto &table = keyTables[section];
        if (!table)
            table = buildKeyTable(bytes, section);
        forEachLine(section, [&](qsizetype line) {
            if (kind(line) != LineKind::Key)
                return;
            const QByteArrayView text = lineText(bytes, line);
            const IniText::LineParts parts = IniText::parseLine(text);
            const QByteArrayView name = IniText::name(text, parts);
            const qsizetype first = probeKey(bytes, *table, name, IniText::foldedHash(name, utf8));
            if (first == line)
                f(name, IniText::unquoted(IniText::rawValue(text, parts)), true);
            else
                f(name, keyValue(bytes, first), false);
        });
    }

    // Plans: the splices that make a change, in file order, with line numbers only.

    std::vector<Splice> planWrite(QByteArrayView bytes, QByteArrayView section, QByteArrayView key,
                                  QByteArrayView value) const
    {
        const QByteArray written = IniText::quotedIfNeeded(value);
        const T sid = findSection(bytes, section);
        if (sid != kNone) {
            const qsizetype line = findKey(bytes, sid, key);
            if (line >= 0) {
                const QByteArrayView text = lineText(bytes, line);
                const IniText::LineParts parts = IniText::parseLine(text);
                if (IniText::unquoted(IniText::rawValue(text, parts)) == value)
                    return {};
                // Only the value's text changes: indentation, spelling and spacing stay.
                QByteArray newLine;
                newLine.reserve(text.size() + written.size() + 2);
                newLine.append(text.first(parts.valueBegin)).append(written).append(text.sliced(parts.valueEnd));
                checkKeyLine(newLine, IniText::name(text, parts), value);
                newLine.append(bytes.sliced(lineStart(line) + text.size(), eolLength(bytes, line)));
                return { Splice{ line, line + 1, 0, 0, newLine } };
            }
            QByteArray newLine = keyLine(key, written, value);
            return { insertAfter(bytes, insertionLine(sid), newLine.append(newLineEnding(bytes))) };
        }
        QByteArray header;
        header.reserve(section.size() + 2);
        header.append('[').append(section).append(']');
        const QByteArrayView check(header);
        const IniText::LineParts parts = IniText::parseLine(check);
        if (parts.kind != LineKind::Header || IniText::name(check, parts) != section)
            throw RefusedWrite(kNotReadBack);
        const QByteArray eol = newLineEnding(bytes);
        const QByteArray newLine = keyLine(key, written, value);
        return { append(bytes, header + eol + newLine + eol) };
    }

    std::vector<Splice> planEraseSection(QByteArrayView bytes, QByteArrayView section) const
    {
        std::vector<Splice> splices;
        const T sid = findSection(bytes, section);
        if (sid == kNone)
            return splices;
        for (T b = sectionFirst[sid]; b != kNone; b = blockNext[b]) {
            const qsizetype from = qsizetype(blockHeader[b]);
            qsizetype to = blockEnd(b);
            // The comments and blank lines right above the next header belong to that header.
            if (to < lineCount()) {
                while (to - 1 > from && (kind(to - 1) == LineKind::Blank || kind(to - 1) == LineKind::Comment))
                    --to;
            }
            addRemoval(splices, from, to);
        }
        return splices;
    }

    std::vector<Splice> planDeleteKey(QByteArrayView bytes, QByteArrayView section, QByteArrayView key) const
    {
        std::vector<Splice> splices;
        const T sid = findSection(bytes, section);
        if (sid == kNone || key.isEmpty())
            return splices;
        forEachLine(sid, [&](qsizetype line) {
            if (kind(line) == LineKind::Key && IniText::foldedEqual(keyName(bytes, line), key, utf8))
                addRemoval(splices, line, line + 1);
        });
        return splices;
    }

    // Many sets as one plan, made as they would be one after another: each set key keeps its
    // line, new keys go after the last key line of their section's first block in the order
    // set, new sections follow at the end in the order made. Works on this index alone, so the
    // cost grows with the sets, not with the text. failed(i, reason) turns a refusal into the
    // caller's error.
    template <typename Failed>
    std::vector<Splice> planSets(QByteArrayView bytes, const std::vector<StoredSet> &sets, Failed failed) const
    {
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
        std::map<qsizetype, QByteArray> replaced; // line: its text now, line break excluded
        std::map<qsizetype, std::vector<AddedLine>> added; // insertion line: lines after it
        std::vector<NewSection> created;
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
                const T sid = findSection(bytes, set.section);
                if (sid != kNone) {
                    const qsizetype line = findKey(bytes, sid, set.key);
                    if (line >= 0) {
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
                    created.push_back({ set.section, {} });
                    same = created.end() - 1;
                }
                setIn(same->lines, set);
            } catch (const RefusedWrite &refused) {
                failed(set.change, refused.what());
            }
        }
        return assembleSets(bytes, replaced, added, created);
    }

    // Brings the index in line with the spliced bytes, where splice k's text now begins at
    // textAt[k]. False when the index must be built afresh: a cut that joins a carriage return
    // to a line feed moves line boundaries, and a text may outgrow the offset width.
    bool update(QByteArrayView bytes, const std::vector<Splice> &splices, const std::vector<qsizetype> &textAt,
                bool newUtf8)
    {
        if (bytes.size() >= kMaxSize || newUtf8 != utf8)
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
            bytesSoFar += splices[k].text.size() - (splices[k].toByte - splices[k].fromByte);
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
                       [&](size_t k, T start) { return T(qsizetype(start) + byteDelta[k]); });
        spliceElements(kinds, ranges, [&](size_t k) { return addedRange(fresh.kinds, k); },
                       [](size_t, quint8 kind) { return kind; });
        keyTables.clear();
        if (headersChange) {
            buildSections(bytes);
        } else {
            // Headers stay, only their line numbers move.
            size_t k = 0;
            for (T &header : blockHeader) {
                while (k < splices.size() && splices[k].toLine <= qsizetype(header))
                    ++k;
                if (k > 0)
                    header = T(qsizetype(header) + lineDelta[k - 1]);
            }
        }
        return true;
    }

    template <typename U>
    bool equals(const LineIndex<U> &o) const
    {
        auto same = [](const auto &a, const auto &b) {
            return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                              [](auto x, auto y) { return quint64(x) == quint64(y); });
        };
        auto sameIds = [](const auto &a, const auto &b) {
            // kNone differs between widths.
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](auto x, auto y) {
                const bool xNone = x == std::numeric_limits<decltype(x)>::max();
                const bool yNone = y == std::numeric_limits<decltype(y)>::max();
                return xNone == yNone && (xNone || quint64(x) == quint64(y));
            });
        };
        return utf8 == o.utf8 && bom == o.bom && same(starts, o.starts) && kinds == o.kinds
            && same(blockHeader, o.blockHeader) && sameIds(blockSection, o.blockSection)
            && sameIds(blockNext, o.blockNext) && same(sectionFirst, o.sectionFirst)
            && same(sectionLast, o.sectionLast) && sectionHash == o.sectionHash
            && same(sectionSlots, o.sectionSlots);
    }

    qsizetype memoryUsage() const
    {
        auto bytesOf = [](const auto &v) { return qsizetype(v.capacity() * sizeof(v[0])); };
        qsizetype total = bytesOf(starts) + bytesOf(kinds) + bytesOf(blockHeader) + bytesOf(blockSection)
            + bytesOf(blockNext) + bytesOf(sectionFirst) + bytesOf(sectionLast) + bytesOf(sectionHash)
            + bytesOf(sectionSlots);
        for (const auto &entry : keyTables)
            total += qsizetype(sizeof(entry)) + (entry.second ? bytesOf(entry.second->entries) : 0);
        return total;
    }

    // A copy without the lookup cache.
    LineIndex clone() const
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
        c.sectionHash = sectionHash;
        c.sectionSlots = sectionSlots;
        return c;
    }

    bool utf8 = true;
    qsizetype bom = 0;

private:
    template <typename U>
    friend class LineIndex;

    struct KeySlot
    {
        T linePlusOne; // 0: free
        quint32 hash;
    };
    struct KeyTable
    {
        std::vector<KeySlot> entries;
    };

    static bool joinsCrLf(QByteArrayView bytes, qsizetype at)
    {
        return at > 0 && at < bytes.size() && bytes[at - 1] == '\r' && bytes[at] == '\n';
    }

    // Splits [from, to) of bytes into lines; `to` ends a line or the text.
    void appendLines(QByteArrayView bytes, qsizetype from, qsizetype to)
    {
        const char *const d = bytes.data() + from;
        const qsizetype n = to - from;
        // A line ends at LF, CR LF or a lone CR.
        ByteFinder lineEnds(d, n, '\n', '\r');
        ByteFinder equals(d, n, '=', '=');
        qsizetype pos = 0;
        while (pos < n) {
            const qsizetype end = lineEnds.next(pos);
            starts.push_back(T(from + pos));
            kinds.push_back(quint8(IniText::classifyWith(d + pos, d + end, [&](const char *p) {
                return d + equals.next(p - d);
            })));
            if (end == n)
                pos = n;
            else if (d[end] == '\r' && end + 1 < n && d[end + 1] == '\n')
                pos = end + 2;
            else
                pos = end + 1;
        }
    }

    void buildSections(QByteArrayView bytes)
    {
        blockHeader.clear();
        blockSection.clear();
        blockNext.clear();
        sectionFirst.clear();
        sectionLast.clear();
        sectionHash.clear();
        sectionSlots.clear();
        const quint8 *k = kinds.data();
        const size_t n = kinds.size();
        size_t i = 0;
        while (i < n) {
            const void *hit = std::memchr(k + i, int(LineKind::Header), n - i);
            if (!hit)
                break;
            const size_t line = size_t(static_cast<const quint8 *>(hit) - k);
            const T block = T(blockHeader.size());
            blockHeader.push_back(T(line));
            blockNext.push_back(kNone);
            const QByteArrayView name = headerName(bytes, qsizetype(line));
            // "[]" starts a nameless block: kept, never listed, never found.
            blockSection.push_back(name.isEmpty() ? kNone : addBlock(bytes, name, block));
            i = line + 1;
        }
    }

    T addBlock(QByteArrayView bytes, QByteArrayView name, T block)
    {
        const quint32 hash = IniText::foldedHash(name, utf8);
        const T found = findSection(bytes, name, hash);
        if (found != kNone) {
            blockNext[sectionLast[found]] = block;
            sectionLast[found] = block;
            return found;
        }
        const T sid = T(sectionFirst.size());
        sectionFirst.push_back(block);
        sectionLast.push_back(block);
        sectionHash.push_back(hash);
        if (sectionFirst.size() * 2 > sectionSlots.size()) {
            sectionSlots.assign(roundUpToPowerOfTwo(sectionFirst.size() * 2), 0);
            for (size_t s = 0; s < sectionFirst.size(); ++s)
                insertSection(T(s));
        } else {
            insertSection(sid);
        }
        return sid;
    }

    void insertSection(T sid)
    {
        const size_t mask = sectionSlots.size() - 1;
        size_t slot = sectionHash[sid] & mask;
        while (sectionSlots[slot] != 0)
            slot = (slot + 1) & mask;
        sectionSlots[slot] = sid + 1;
    }

    T findSection(QByteArrayView bytes, QByteArrayView name, quint32 hash) const
    {
        if (sectionSlots.empty())
            return kNone;
        const size_t mask = sectionSlots.size() - 1;
        for (size_t slot = hash & mask; sectionSlots[slot] != 0; slot = (slot + 1) & mask) {
            const T sid = sectionSlots[slot] - 1;
            if (sectionHash[sid] == hash && IniText::foldedEqual(sectionName(bytes, sid), name, utf8))
                return sid;
        }
        return kNone;
    }

    std::unique_ptr<KeyTable> buildKeyTable(QByteArrayView bytes, T section) const
    {
        size_t keys = 0;
        forEachLine(section, [&](qsizetype line) { keys += kind(line) == LineKind::Key; });
        auto table = std::make_unique<KeyTable>();
        table->entries.assign(roundUpToPowerOfTwo(keys * 2), KeySlot{ 0, 0 });
        const size_t mask = table->entries.size() - 1;
        forEachLine(section, [&](qsizetype line) {
            if (kind(line) != LineKind::Key)
                return;
            const QByteArrayView name = keyName(bytes, line);
            const quint32 hash = IniText::foldedHash(name, utf8);
            size_t slot = hash & mask;
            for (; table->entries[slot].linePlusOne != 0; slot = (slot + 1) & mask) {
                const KeySlot &s = table->entries[slot];
                if (s.hash == hash && IniText::foldedEqual(keyName(bytes, qsizetype(s.linePlusOne) - 1), name, utf8))
                    return; // a later occurrence: the first one counts
            }
            table->entries[slot] = KeySlot{ T(line + 1), hash };
        });
        return table;
    }

    qsizetype probeKey(QByteArrayView bytes, const KeyTable &table, QByteArrayView key, quint32 hash) const
    {
        const size_t mask = table.entries.size() - 1;
        for (size_t slot = hash & mask; table.entries[slot].linePlusOne != 0; slot = (slot + 1) & mask) {
            const KeySlot &s = table.entries[slot];
            if (s.hash == hash && IniText::foldedEqual(keyName(bytes, qsizetype(s.linePlusOne) - 1), key, utf8))
                return qsizetype(s.linePlusOne) - 1;
        }
        return -1;
    }

    // New lines take the file's first line ending; a file without one gets CR LF. So does a file
    // whose first ending is a lone CR but that has an LF somewhere: a new line ending in CR right
    // before a line that begins with LF would make one CR LF of the two, and a line would vanish.
    QByteArray newLineEnding(QByteArrayView bytes) const
    {
        const qsizetype eol = lineCount() > 0 ? eolLength(bytes, 0) : 0;
        if (eol == 0)
            return QByteArrayLiteral("\r\n");
        const QByteArrayView first = bytes.sliced(lineStart(1) - eol, eol);
        if (first == "\r" && bytes.contains('\n'))
            return QByteArrayLiteral("\r\n");
        return first.toByteArray();
    }

    // The line after which a new key goes: the last key line of the section's first block,
    // else its header.
    qsizetype insertionLine(T section) const
    {
        const T block = sectionFirst[section];
        const qsizetype header = qsizetype(blockHeader[block]);
        for (qsizetype line = blockEnd(block) - 1; line > header; --line) {
            if (kind(line) == LineKind::Key)
                return line;
        }
        return header;
    }

    static QByteArray keyLine(QByteArrayView key, QByteArrayView written, QByteArrayView value)
    {
        QByteArray line;
        line.reserve(key.size() + written.size() + 1);
        line.append(key).append('=').append(written);
        checkKeyLine(line, key, value);
        return line;
    }

    // The write is checked by parsing the very line it would write.
    static void checkKeyLine(QByteArrayView line, QByteArrayView key, QByteArrayView value)
    {
        const IniText::LineParts parts = IniText::parseLine(line);
        if (parts.kind == LineKind::Header)
            throw RefusedWrite(kKeyHeader);
        if (parts.kind == LineKind::Comment)
            throw RefusedWrite(kKeyComment);
        if (parts.kind != LineKind::Key || IniText::name(line, parts) != key
            || IniText::unquoted(IniText::rawValue(line, parts)) != value)
            throw RefusedWrite(kNotReadBack);
    }

    Splice insertAfter(QByteArrayView bytes, qsizetype line, const QByteArray &text) const
    {
        // A last line without a line break gets one first.
        if (eolLength(bytes, line) == 0) {
            QByteArray joined = lineText(bytes, line).toByteArray();
            joined.append(newLineEnding(bytes)).append(text);
            return Splice{ line, line + 1, 0, 0, joined };
        }
        return Splice{ line + 1, line + 1, 0, 0, text };
    }

    Splice append(QByteArrayView bytes, const QByteArray &text) const
    {
        const qsizetype n = lineCount();
        if (n == 0)
            return Splice{ 0, 0, 0, 0, text };
        const qsizetype last = n - 1;
        const QByteArray eol = newLineEnding(bytes);
        const bool unterminated = eolLength(bytes, last) == 0;
        QByteArray joined;
        if (unterminated)
            joined.append(lineText(bytes, last)).append(eol);
        // One empty line before the new section, unless the file already ends with one.
        if (kind(last) != LineKind::Blank)
            joined.append(eol);
        joined.append(text);
        return unterminated ? Splice{ last, n, 0, 0, joined } : Splice{ n, n, 0, 0, joined };
    }

    // The line with the value set, as a write into an existing key line makes it.
    static QByteArray withValue(const QByteArray &text, QByteArrayView value)
    {
        const IniText::LineParts parts = IniText::parseLine(text);
        if (IniText::unquoted(IniText::rawValue(text, parts)) == value)
            return text;
        QByteArray newLine = text.first(parts.valueBegin) + IniText::quotedIfNeeded(value) + text.sliced(parts.valueEnd);
        checkKeyLine(newLine, IniText::name(QByteArrayView(text), parts), value);
        return newLine;
    }

    static void checkHeader(QByteArrayView section)
    {
        const QByteArray header = '[' + section.toByteArray() + ']';
        const IniText::LineParts parts = IniText::parseLine(header);
        if (parts.kind != LineKind::Header || IniText::name(QByteArrayView(header), parts) != section)
            throw RefusedWrite(kNotReadBack);
    }

    template <typename Replaced, typename Added, typename Created>
    std::vector<Splice> assembleSets(QByteArrayView bytes, const Replaced &replaced, const Added &added,
                                     const Created &created) const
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
        if (!sections.isEmpty()) {
            if (n == 0)
                return { Splice{ 0, 0, 0, 0, sections } };
            const qsizetype last = n - 1;
            const auto it = changed.find(last);
            const bool endsWithAdded = it != changed.end() && !it->second.second.isEmpty();
            // One empty line before the new sections, unless the file already ends with one.
            if (endsWithAdded || kind(last) != LineKind::Blank)
                sections.prepend(eol);
            if (it != changed.end() || eolLength(bytes, last) == 0) {
                changed[last].second.append(sections);
                sections.clear();
            }
        }
        for (const auto &[line, change] : changed) {
            const QByteArrayView old = bytes.sliced(lineStart(line), lineStart(line + 1) - lineStart(line));
            const QByteArrayView oldText = lineText(bytes, line);
            QByteArray ending = old.sliced(oldText.size()).toByteArray();
            // A last line without a line break gets one before anything after it.
            if (ending.isEmpty() && !change.second.isEmpty())
                ending = eol;
            QByteArray text = change.first.value_or(oldText.toByteArray()) + ending + change.second;
            if (text != old)
                splices.push_back(Splice{ line, line + 1, 0, 0, std::move(text) });
        }
        if (!sections.isEmpty())
            splices.push_back(Splice{ n, n, 0, 0, sections });
        return splices;
    }

    static void addRemoval(std::vector<Splice> &splices, qsizetype from, qsizetype to)
    {
        if (from >= to)
            return;
        if (!splices.empty() && splices.back().toLine == from && splices.back().text.isEmpty())
            splices.back().toLine = to;
        else
            splices.push_back(Splice{ from, to, 0, 0, QByteArray() });
    }

    // One entry per line: most of the index, so these take huge pages.
    std::vector<T, LargeBuffer::Allocator<T>> starts; // line i begins at starts[i]; the last entry is the text's size
    std::vector<quint8, LargeBuffer::Allocator<quint8>> kinds; // a LineKind per line
    std::vector<T> blockHeader; // header line of each block, in file order
    std::vector<T> blockSection; // kNone for a nameless block
    std::vector<T> blockNext; // the next block of the same section
    std::vector<T> sectionFirst; // sections in the order of their first header
    std::vector<T> sectionLast;
    std::vector<quint32> sectionHash;
    std::vector<T> sectionSlots; // open addressing over section + 1; 0 is free
    // NOTE: a lookup cache filled by const reads; a document is used by one thread at a time.
    mutable std::unordered_map<T, std::unique_ptr<KeyTable>> keyTables;
};

class AnyIndex : public std::variant<LineIndex<quint32>, LineIndex<quint64>>
{
public:
    using variant::variant;
};

} // namespace IniIndex

using IniIndex::AnyIndex;
using IniIndex::LineIndex;

namespace {

std::unique_ptr<AnyIndex> makeIndex(const QByteArray &bytes, bool utf8, bool wide)
{
    if (!wide && bytes.size() < LineIndex<quint32>::kMaxSize) {
        auto index = std::make_unique<AnyIndex>(std::in_place_index<0>);
        std::get<0>(*index).parse(bytes, utf8);
        return index;
    }
    auto index = std::make_unique<AnyIndex>(std::in_place_index<1>);
    std::get<1>(*index).parse(bytes, utf8);
    return index;
}

QByteArray encodeOrRefuse(QStringView text, bool utf8)
{
    const QString bad = IniText::firstUnstorable(text, utf8);
    if (!bad.isNull()) {
        if (bad.front().isSurrogate() && bad.size() == 1)
            throw RefusedWrite(kInvalidChar);
        throw RefusedWrite(QStringLiteral("This file is Latin-1 text and cannot hold the character \"%1\".")
                               .arg(bad)
                               .toStdString());
    }
    return *IniText::encode(text, utf8);
}

std::optional<StoredSet> storedSet(const QString &section, const QString &key, const QString &value, bool utf8)
{
    const QStringView sectionName = IniText::trimmed(QStringView(section));
    const QStringView keyName = IniText::trimmed(QStringView(key));
    // A blank line of the Add Section dialog arrives as an empty key and value: harmless.
    if (keyName.isEmpty() && value.isEmpty())
        return std::nullopt;
    if (hasLineBreak(sectionName))
        throw RefusedWrite(kSectionBreak);
    if (sectionName.isEmpty())
        throw RefusedWrite(kEmptySection);
    if (hasLineBreak(keyName))
        throw RefusedWrite(kKeyBreak);
    if (keyName.isEmpty())
        throw RefusedWrite(kEmptyKey);
    if (keyName.contains(u'='))
        throw RefusedWrite(kKeyEquals);
    if (hasLineBreak(value))
        throw RefusedWrite(kValueBreak);
    return StoredSet{ encodeOrRefuse(sectionName, utf8), encodeOrRefuse(keyName, utf8), encodeOrRefuse(value, utf8) };
}

} // namespace

IniDocument::IniDocument()
    : IniDocument(QByteArray())
{
}

IniDocument::IniDocument(QByteArray bytes, IndexWidth width)
    : m_bytes(std::move(bytes))
    , m_index(makeIndex(m_bytes, IniText::isValidUtf8(m_bytes), width == IndexWidth::Wide))
{
}

IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument &&other) noexcept = default;
IniDocument &IniDocument::operator=(IniDocument &&other) noexcept = default;

IniDocument IniDocument::copy() const
{
    IniDocument c(QByteArray(), IndexWidth::Automatic);
    c.m_bytes = m_bytes;
    c.m_index = std::visit([](const auto &index) { return std::make_unique<AnyIndex>(index.clone()); }, *m_index);
    return c;
}

bool IniDocument::isUtf8() const
{
    return std::visit([](const auto &index) { return index.utf8; }, *m_index);
}

QStringList IniDocument::sectionNames() const
{
    return std::visit(
        [this](const auto &index) {
            QStringList names;
            names.reserve(index.sectionCount());
            for (qsizetype s = 0; s < index.sectionCount(); ++s)
                names.append(IniText::decode(index.sectionName(m_bytes, s), index.utf8));
            return names;
        },
        *m_index);
}

bool IniDocument::hasSection(const QString &section) const
{
    return std::visit(
        [&](const auto &index) {
            const auto name = IniText::storedName(section, index.utf8);
            return name && index.findSection(m_bytes, *name) != index.kNone;
        },
        *m_index);
}

QStringList IniDocument::keyNames(const QString &section) const
{
    return std::visit(
        [&](const auto &index) {
            QStringList keys;
            const auto name = IniText::storedName(section, index.utf8);
            const auto sid = name ? index.findSection(m_bytes, *name) : index.kNone;
            if (sid == index.kNone)
                return keys;
            index.forEachLine(sid, [&](qsizetype line) {
                if (index.kind(line) == LineKind::Key)
                    keys.append(IniText::decode(index.keyName(m_bytes, line), index.utf8));
            });
            return keys;
        },
        *m_index);
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    return std::visit(
        [&](const auto &index) -> std::optional<QString> {
            const auto name = IniText::storedName(section, index.utf8);
            const auto keyName = IniText::storedName(key, index.utf8);
            const auto sid = name ? index.findSection(m_bytes, *name) : index.kNone;
            if (sid == index.kNone || !keyName)
                return std::nullopt;
            const qsizetype line = index.findKey(m_bytes, sid, *keyName);
            if (line < 0)
                return std::nullopt;
            return IniText::decode(index.keyValue(m_bytes, line), index.utf8);
        },
        *m_index);
}

bool IniDocument::appendKeyLines(const QString &section, QStringList &lines) const
{
    return std::visit(
        [&](const auto &index) {
            bool distinct = true;
            const auto name = IniText::storedName(section, index.utf8);
            const auto sid = name ? index.findSection(m_bytes, *name) : index.kNone;
            if (sid == index.kNone)
                return distinct;
            qsizetype keys = 0;
            index.forEachLine(sid, [&](qsizetype line) { keys += index.kind(line) == LineKind::Key; });
            lines.reserve(lines.size() + keys);
            // One string per line: the bytes are joined first, then decoded once.
            QByteArray joined;
            index.forEachKeyValue(m_bytes, sid, [&](QByteArrayView key, QByteArrayView value, bool first) {
                joined.truncate(0);
                joined.append(key).append('=').append(value);
                lines.append(IniText::decode(joined, index.utf8));
                distinct &= first;
            });
            return distinct;
        },
        *m_index);
}

std::optional<IniEdit> IniDocument::planValue(const QString &section, const QString &key, const QString &value) const
{
    const std::optional<StoredSet> set = storedSet(section, key, value, isUtf8());
    if (!set)
        return std::nullopt;
    return plan(std::visit(
        [&](const auto &index) { return index.planWrite(m_bytes, set->section, set->key, set->value); }, *m_index));
}

std::optional<IniEdit> IniDocument::planEraseSection(const QString &section) const
{
    return plan(std::visit(
        [&](const auto &index) {
            const auto name = IniText::storedName(section, index.utf8);
            return name ? index.planEraseSection(m_bytes, *name) : std::vector<Splice>();
        },
        *m_index));
}

std::optional<IniEdit> IniDocument::planDeleteKey(const QString &section, const QString &key) const
{
    return plan(std::visit(
        [&](const auto &index) {
            const auto name = IniText::storedName(section, index.utf8);
            const auto keyName = IniText::storedName(key, index.utf8);
            return name && keyName ? index.planDeleteKey(m_bytes, *name, *keyName) : std::vector<Splice>();
        },
        *m_index));
}

std::optional<IniEdit> IniDocument::plan(std::vector<Splice> splices) const
{
    if (splices.empty())
        return std::nullopt;
    IniEdit edit;
    edit.m_document = this;
    edit.m_version = m_version;
    std::visit(
        [&](const auto &index) {
            for (Splice &s : splices) {
                s.fromByte = index.lineStart(s.fromLine);
                s.toByte = index.lineStart(s.toLine);
            }
        },
        *m_index);
    edit.m_splices = std::move(splices);
    edit.m_utf8 = isUtf8();
    if (!edit.m_utf8) {
        // Untouched bytes must keep their meaning, not just their values. Pieces hold whole
        // lines, so no UTF-8 sequence spans two of them.
        const std::vector<QByteArrayView> pieces = edit.pieces();
        const bool valid = std::all_of(pieces.begin(), pieces.end(), IniText::isValidUtf8);
        if (valid) {
            qsizetype skip = m_bytes.startsWith(kBom) ? kBom.size() : 0;
            for (QByteArrayView piece : pieces) {
                const qsizetype from = std::min(skip, piece.size());
                if (!IniText::isAscii(piece.sliced(from)))
                    throw RefusedWrite(kBecomesUtf8);
                skip -= from;
            }
            edit.m_utf8 = true;
        }
    }
    return edit;
}

void IniDocument::apply(const IniEdit &edit)
{
    if (edit.m_document != this || edit.m_version != m_version)
        throw std::logic_error("IniDocument::apply: the edit was planned on another state");
    const std::vector<Splice> &splices = edit.m_splices;
    const qsizetype oldSize = m_bytes.size();
    const qsizetype newSize = edit.size();
    std::vector<qsizetype> textAt(splices.size());
    // Copies the pieces from `from` to `to` left to right, the first `kept` bytes being there
    // already. In place, nothing is overwritten before it is moved: only a lone splice grows.
    auto spliceLeftToRight = [&](char *to, const char *from, qsizetype kept) {
        qsizetype w = kept;
        qsizetype r = kept;
        for (size_t k = 0; k < splices.size(); ++k) {
            const Splice &s = splices[k];
            copyBytes(to + w, from + r, s.fromByte - r);
            w += s.fromByte - r;
            textAt[k] = w;
            copyBytes(to + w, s.text.constData(), s.text.size());
            w += s.text.size();
            r = s.toByte;
        }
        copyBytes(to + w, from + r, oldSize - r);
    };
    // In place, left to right only while no splice grows, right to left only for one splice.
    const bool someSpliceGrows = std::any_of(splices.begin(), splices.end(), [](const Splice &s) {
        return s.text.size() > s.toByte - s.fromByte;
    });
    if (!m_bytes.isDetached() || newSize > LargeBuffer::roomToGrow(m_bytes)
        || (splices.size() > 1 && someSpliceGrows)) {
        // Shared bytes are never written to, and a full buffer is replaced by one with a little
        // room for later edits. NOTE: not QByteArray's own growth: it would copy into small pages.
        const qsizetype room = newSize > oldSize ? newSize / 64 + 4096 : 0;
        QByteArray spliced = LargeBuffer::uninitialized(newSize + room);
        spliced.resize(newSize);
        spliceLeftToRight(spliced.data(), m_bytes.constData(), 0);
        m_bytes = std::move(spliced);
    } else if (newSize <= oldSize) {
        Q_ASSERT(!someSpliceGrows);
        char *d = m_bytes.data();
        spliceLeftToRight(d, d, splices.front().fromByte);
        m_bytes.truncate(newSize);
    } else {
        // In place, right to left: a text that grows has one splice.
        Q_ASSERT(splices.size() == 1);
        m_bytes.resize(newSize);
        char *d = m_bytes.data();
        const Splice &s = splices.front();
        copyBytes(d + s.fromByte + s.text.size(), d + s.toByte, oldSize - s.toByte);
        copyBytes(d + s.fromByte, s.text.constData(), s.text.size());
        textAt[0] = s.fromByte;
    }
    // NOTE: the first line kept after a removal is a header, comment or blank line, and an
    // insertion at the start begins with "[", so no byte-order mark can come to the front.
    const bool updated = std::visit(
        [&](auto &index) {
            Q_ASSERT(index.bom == (m_bytes.startsWith(kBom) ? kBom.size() : 0));
            return index.update(m_bytes, splices, textAt, edit.m_utf8);
        },
        *m_index);
    if (!updated)
        m_index = makeIndex(m_bytes, edit.m_utf8, std::holds_alternative<LineIndex<quint64>>(*m_index));
    ++m_version;
}

std::optional<IniEdit> IniDocument::planChange(const IniChange &change) const
{
    switch (change.kind) {
    case IniChange::Kind::Set:
        return planValue(change.section, change.key, change.value);
    case IniChange::Kind::DeleteKey:
        return planDeleteKey(change.section, change.key);
    case IniChange::Kind::EraseSection:
        return planEraseSection(change.section);
    }
    return std::nullopt;
}

std::optional<IniEdit> IniDocument::planChanges(const std::vector<IniChange> &changes) const
{
    // Sets alone into UTF-8 text are planned in one pass; anything else is replayed, which
    // costs a copy of the text and a splice per change.
    const bool onlySets = std::all_of(changes.begin(), changes.end(),
                                      [](const IniChange &c) { return c.kind == IniChange::Kind::Set; });
    if (!onlySets || !isUtf8())
        return replayChanges(changes);
    std::vector<StoredSet> sets;
    sets.reserve(changes.size());
    std::optional<RefusedChange> refusedEarly; // the first refusal of a set's own text
    for (size_t i = 0; i < changes.size() && !refusedEarly; ++i) {
        try {
            if (std::optional<StoredSet> set = storedSet(changes[i].section, changes[i].key, changes[i].value, true)) {
                set->change = i;
                sets.push_back(std::move(*set));
            }
        } catch (const RefusedWrite &refused) {
            refusedEarly.emplace(i, refused.what());
        }
    }
    // A set before the early refusal may be refused too, and is named first.
    std::vector<Splice> splices = std::visit(
        [&](const auto &index) {
            return index.planSets(m_bytes, sets, [](size_t change, const char *reason) {
                throw RefusedChange(change, reason);
            });
        },
        *m_index);
    if (refusedEarly)
        throw *refusedEarly;
    return plan(std::move(splices));
}

// Each change planned and made on a copy, exactly as one write after another would make it.
std::optional<IniEdit> IniDocument::replayChanges(const std::vector<IniChange> &changes) const
{
    std::optional<IniDocument> work; // copied at the first change that changes anything
    for (size_t i = 0; i < changes.size(); ++i) {
        const IniDocument &now = work ? *work : *this;
        std::optional<IniEdit> edit;
        try {
            edit = now.planChange(changes[i]);
        } catch (const RefusedWrite &refused) {
            throw RefusedChange(i, refused.what());
        }
        if (!edit)
            continue;
        if (!work) {
            work = copy();
            edit->m_document = &*work;
            edit->m_version = work->m_version;
        }
        work->apply(*edit);
    }
    if (!work || work->m_bytes == m_bytes)
        return std::nullopt;
    return editTo(*work);
}

IniEdit IniDocument::editTo(const IniDocument &result) const
{
    const QByteArray &after = result.m_bytes;
    const qsizetype common = std::min(m_bytes.size(), after.size());
    const qsizetype prefix = commonPrefix(m_bytes.constData(), after.constData(), common);
    qsizetype suffix = 0;
    while (suffix < common - prefix && m_bytes[m_bytes.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    Splice splice = std::visit(
        [&](const auto &index) {
            // From the line holding the first differing byte to the first line whose line break
            // before it lies in the common end too: both are line starts in the result as well.
            qsizetype lo = 0;
            qsizetype hi = index.lineCount();
            while (lo + 1 < hi) {
                const qsizetype mid = lo + (hi - lo) / 2;
                (index.lineStart(mid) <= prefix ? lo : hi) = mid;
            }
            const qsizetype from = lo;
            const qsizetype tailFrom = m_bytes.size() - suffix;
            lo = from;
            hi = index.lineCount();
            while (lo < hi) {
                const qsizetype mid = lo + (hi - lo) / 2;
                if (index.lineStart(mid) > tailFrom)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            const qsizetype fromByte = index.lineStart(from);
            const qsizetype toByte = index.lineStart(lo);
            const qsizetype textSize = after.size() - (m_bytes.size() - toByte) - fromByte;
            return Splice{ from, lo, fromByte, toByte, after.mid(fromByte, textSize) };
        },
        *m_index);
    IniEdit edit;
    edit.m_document = this;
    edit.m_version = m_version;
    edit.m_splices = { std::move(splice) };
    edit.m_utf8 = result.isUtf8();
    return edit;
}

std::optional<IniDocument> IniDocument::applied(const std::optional<IniEdit> &edit) const
{
    if (!edit)
        return std::nullopt;
    IniDocument next = copy();
    // The edit was planned on this document; the copy is the same state.
    IniEdit same = *edit;
    same.m_document = &next;
    same.m_version = next.m_version;
    next.apply(same);
    return next;
}

std::optional<IniDocument> IniDocument::withValue(const QString &section, const QString &key,
                                                  const QString &value) const
{
    return applied(planValue(section, key, value));
}

std::optional<IniDocument> IniDocument::withoutSection(const QString &section) const
{
    return applied(planEraseSection(section));
}

std::optional<IniDocument> IniDocument::withoutKey(const QString &section, const QString &key) const
{
    return applied(planDeleteKey(section, key));
}

qsizetype IniDocument::memoryUsage() const
{
    return m_bytes.capacity() + qsizetype(sizeof(AnyIndex))
        + std::visit([](const auto &index) { return index.memoryUsage(); }, *m_index);
}

bool IniDocument::indexEquals(const IniDocument &other) const
{
    return m_bytes == other.m_bytes
        && std::visit([](const auto &a, const auto &b) { return a.equals(b); }, *m_index, *other.m_index);
}
