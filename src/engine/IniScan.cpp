#include "IniScan.h"

#include "IniDocument.h"
#include "IniText.h"

#include <algorithm>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using IniText::LineKind;

namespace {

const QByteArrayView Bom("\xEF\xBB\xBF");

// The first CR or LF at or after p, or e.
const char *findLineEnd(const char *p, const char *e)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; e - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (hits != 0)
            return p + __builtin_ctz(unsigned(hits));
    }
#endif
    while (p < e && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

bool isAsciiName(QStringView name)
{
    for (const QChar c : name) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Names met so far, each once, compared as the text compares them (same(a, b)).
template <typename Same>
class NameTable
{
public:
    explicit NameTable(Same same)
        : m_same(same)
    {
    }

    // The number of the first name added that equals this one; -1 when none did, and then it is added.
    qsizetype firstOrAdd(QByteArrayView name, quint32 hash)
    {
        if (m_names.size() * 2 >= m_slots.size())
            grow();
        const size_t mask = m_slots.size() - 1;
        size_t slot = hash & mask;
        for (; m_slots[slot] != 0; slot = (slot + 1) & mask) {
            const size_t number = m_slots[slot] - 1;
            if (m_hashes[number] == hash && m_same(m_names[number], name))
                return qsizetype(number);
        }
        m_slots[slot] = quint32(m_names.size() + 1);
        m_names.push_back(name);
        m_hashes.push_back(hash);
        return -1;
    }

    std::vector<QByteArrayView> takeNames() { return std::move(m_names); }

private:
    void grow()
    {
        m_slots.assign(std::max<size_t>(64, m_slots.size() * 2), 0);
        const size_t mask = m_slots.size() - 1;
        for (size_t number = 0; number < m_names.size(); ++number) {
            size_t slot = m_hashes[number] & mask;
            while (m_slots[slot] != 0)
                slot = (slot + 1) & mask;
            m_slots[slot] = quint32(number + 1);
        }
    }

    Same m_same;
    std::vector<QByteArrayView> m_names;
    std::vector<quint32> m_hashes;
    std::vector<quint32> m_slots; // open addressing over number + 1; 0 is free
};

// An edit of doc as ranges of doc's bytes and their new text: the gaps between the pieces that
// are runs of doc's own bytes.
std::vector<IniScan::Splice> splicesOf(const IniDocument &doc, const IniEdit &edit)
{
    const char *const begin = doc.bytes().constData();
    const char *const end = begin + doc.bytes().size();
    std::vector<IniScan::Splice> splices;
    qsizetype pos = 0;
    QByteArray text;
    auto spliceUntil = [&](qsizetype until) {
        if (until != pos || !text.isEmpty())
            splices.push_back(IniScan::Splice{ pos, until, text });
        text.clear();
    };
    for (QByteArrayView piece : edit.pieces()) {
        const std::less_equal<const char *> atOrBefore;
        if (!atOrBefore(begin, piece.data()) || !atOrBefore(piece.data() + piece.size(), end)) {
            text.append(piece);
            continue;
        }
        spliceUntil(piece.data() - begin);
        pos = piece.data() + piece.size() - begin;
    }
    spliceUntil(end - begin);
    return splices;
}

} // namespace

IniScan::IniScan(QByteArrayView bytes)
    : m_bytes(bytes)
    , m_bom(bytes.startsWith(Bom) ? Bom.size() : 0)
{
}

bool IniScan::isUtf8() const
{
    if (!m_utf8)
        m_utf8 = IniText::isValidUtf8(m_bytes);
    return *m_utf8;
}

IniScan::Line IniScan::lineFrom(qsizetype begin) const
{
    const char *const d = m_bytes.data();
    const qsizetype size = m_bytes.size();
    const qsizetype end = findLineEnd(d + begin, d + size) - d;
    qsizetype next = end;
    if (end < size)
        next = (d[end] == '\r' && end + 1 < size && d[end + 1] == '\n') ? end + 2 : end + 1;
    return Line{ begin, end, next };
}

QByteArrayView IniScan::textOf(const Line &line) const
{
    return m_bytes.sliced(line.begin, line.end - line.begin);
}

bool IniScan::nextHeader(qsizetype pos, Line &header) const
{
    const char *const d = m_bytes.data();
    const qsizetype size = m_bytes.size();
    while (pos < size) {
        const void *hit = std::memchr(d + pos, '[', size_t(size - pos));
        if (!hit)
            return false;
        const qsizetype at = static_cast<const char *>(hit) - d;
        qsizetype start = at;
        while (start > m_bom && IniText::isBlank(d[start - 1]))
            --start;
        // Only a "[" that the line's first non-blank is can open a header.
        if (start > m_bom && d[start - 1] != '\n' && d[start - 1] != '\r') {
            pos = at + 1;
            continue;
        }
        header = lineFrom(start);
        if (IniText::classify(textOf(header)) == LineKind::Header)
            return true;
        pos = header.next;
    }
    return false;
}

template <typename OnHeader, typename OnKey>
void IniScan::walk(OnHeader onHeader, OnKey onKey) const
{
    Line line;
    bool atHeader = nextHeader(m_bom, line);
    while (atHeader) {
        const QByteArrayView header = textOf(line);
        const Block block = onHeader(IniText::name(header, IniText::parseLine(header)));
        if (block == Block::Stop)
            return;
        if (block == Block::Skip) {
            atHeader = nextHeader(line.next, line);
            continue;
        }
        atHeader = false;
        for (qsizetype pos = line.next; pos < m_bytes.size(); pos = line.next) {
            line = lineFrom(pos);
            const QByteArrayView text = textOf(line);
            const IniText::LineParts parts = IniText::parseLine(text);
            if (parts.kind == LineKind::Header) {
                atHeader = true;
                break;
            }
            if (parts.kind == LineKind::Key && !onKey(text, parts))
                return;
        }
    }
}

std::optional<QByteArray> IniScan::wanted(const QString &name) const
{
    const QStringView trimmed = IniText::trimmed(QStringView(name));
    if (trimmed.isEmpty())
        return std::nullopt;
    // ASCII is stored alike in both character sets: no need to read the whole text for it.
    if (isAsciiName(trimmed))
        return trimmed.toLatin1();
    return IniText::storedName(trimmed, isUtf8());
}

bool IniScan::sameName(QByteArrayView a, QByteArrayView b) const
{
    if (IniText::isAscii(a) && IniText::isAscii(b))
        return IniText::foldedEqual(a, b, false);
    return IniText::foldedEqual(a, b, isUtf8());
}

quint32 IniScan::nameHash(QByteArrayView name) const
{
    return IniText::foldedHash(name, !IniText::isAscii(name) && isUtf8());
}

std::vector<QByteArrayView> IniScan::sectionNames() const
{
    NameTable table([this](QByteArrayView a, QByteArrayView b) { return sameName(a, b); });
    walk(
        [&](QByteArrayView name) {
            // "[]" starts a nameless block: never listed.
            if (!name.isEmpty())
                table.firstOrAdd(name, nameHash(name));
            return Block::Skip;
        },
        [](QByteArrayView, const IniText::LineParts &) { return true; });
    return table.takeNames();
}

bool IniScan::hasSection(const QString &section) const
{
    const std::optional<QByteArray> name = wanted(section);
    bool found = false;
    if (!name)
        return found;
    walk(
        [&](QByteArrayView header) {
            found = sameName(header, *name);
            return found ? Block::Stop : Block::Skip;
        },
        [](QByteArrayView, const IniText::LineParts &) { return true; });
    return found;
}

std::vector<QByteArrayView> IniScan::keyNames(const QString &section) const
{
    std::vector<QByteArrayView> keys;
    const std::optional<QByteArray> name = wanted(section);
    if (!name)
        return keys;
    walk([&](QByteArrayView header) { return sameName(header, *name) ? Block::Read : Block::Skip; },
         [&](QByteArrayView text, const IniText::LineParts &parts) {
             keys.push_back(IniText::name(text, parts));
             return true;
         });
    return keys;
}

IniScan::Lookup IniScan::value(const QString &section, const QString &key) const
{
    Lookup lookup;
    const std::optional<QByteArray> name = wanted(section);
    if (!name)
        return lookup;
    const std::optional<QByteArray> keyName = wanted(key);
    walk(
        [&](QByteArrayView header) {
            if (!sameName(header, *name))
                return Block::Skip;
            lookup.sectionFound = true;
            return keyName ? Block::Read : Block::Stop;
        },
        [&](QByteArrayView text, const IniText::LineParts &parts) {
            // Blocks come in file order, so the first occurrence ends the search.
            if (!sameName(IniText::name(text, parts), *keyName))
                return true;
            lookup.value = IniText::unquoted(IniText::rawValue(text, parts));
            return false;
        });
    return lookup;
}

bool IniScan::appendKeyLines(const QString &section, QStringList &lines) const
{
    const std::optional<QByteArray> name = wanted(section);
    bool distinct = true;
    if (!name)
        return distinct;
    NameTable firstKeys([this](QByteArrayView a, QByteArrayView b) { return sameName(a, b); });
    std::vector<QByteArrayView> firstValues;
    QByteArray joined;
    walk([&](QByteArrayView header) { return sameName(header, *name) ? Block::Read : Block::Skip; },
         [&](QByteArrayView text, const IniText::LineParts &parts) {
             const QByteArrayView key = IniText::name(text, parts);
             const qsizetype first = firstKeys.firstOrAdd(key, nameHash(key));
             if (first < 0)
                 firstValues.push_back(IniText::unquoted(IniText::rawValue(text, parts)));
             distinct &= first < 0;
             joined.truncate(0);
             joined.append(key).append('=').append(firstValues[size_t(first < 0 ? firstValues.size() - 1 : first)]);
             lines.append(decoded(joined));
             return true;
         });
    return distinct;
}

std::vector<IniScan::Range> IniScan::blocksOf(QByteArrayView name) const
{
    std::vector<Range> blocks;
    Line header;
    bool atHeader = nextHeader(m_bom, header);
    while (atHeader) {
        const QByteArrayView text = textOf(header);
        const bool ours = sameName(IniText::name(text, IniText::parseLine(text)), name);
        const qsizetype from = header.begin;
        atHeader = nextHeader(header.next, header);
        if (ours)
            blocks.push_back(Range{ from, atHeader ? header.begin : m_bytes.size() });
    }
    return blocks;
}

IniScan::Range IniScan::lastLine() const
{
    const char *const d = m_bytes.data();
    qsizetype end = m_bytes.size();
    if (end > m_bom && (d[end - 1] == '\n' || d[end - 1] == '\r'))
        end -= (end - 2 >= m_bom && d[end - 1] == '\n' && d[end - 2] == '\r') ? 2 : 1;
    qsizetype from = end;
    while (from > m_bom && d[from - 1] != '\n' && d[from - 1] != '\r')
        --from;
    return Range{ from, m_bytes.size() };
}

std::vector<IniScan::Range> IniScan::excerptFor(const QString &section) const
{
    if (!isUtf8())
        return {};
    const qsizetype size = m_bytes.size();
    const Line first = m_bom < size ? lineFrom(m_bom) : Line{ m_bom, m_bom, size };
    std::vector<Range> needed{ Range{ 0, first.next } };
    if (const std::optional<QByteArray> name = wanted(section)) {
        const std::vector<Range> blocks = blocksOf(*name);
        needed.insert(needed.end(), blocks.begin(), blocks.end());
    }
    if (needed.size() == 1)
        needed.push_back(lastLine()); // a new section goes after it
    std::vector<Range> merged;
    for (const Range &range : needed) {
        if (!merged.empty() && range.from <= merged.back().to)
            merged.back().to = std::max(merged.back().to, range.to);
        else
            merged.push_back(range);
    }
    const char *const d = m_bytes.data();
    for (size_t i = 1; i < merged.size(); ++i) {
        // A CR that ends one range and an LF that begins the next would read as one line break.
        if (d[merged[i - 1].to - 1] == '\r' && d[merged[i].from] == '\n')
            return {};
    }
    // New lines end as the first line does, unless that is a lone CR and an LF follows anywhere.
    const bool firstEndsInLoneCr = first.end < size && first.next == first.end + 1 && d[first.end] == '\r';
    if (firstEndsInLoneCr && m_bytes.contains('\n')) {
        const bool excerptHasLineFeed = std::any_of(merged.begin(), merged.end(), [&](const Range &range) {
            return QByteArrayView(d + range.from, range.to - range.from).contains('\n');
        });
        if (!excerptHasLineFeed)
            return {};
    }
    return merged;
}

std::optional<std::vector<IniScan::Splice>> IniScan::planValue(const QString &section, const QString &key,
                                                               const QString &value) const
{
    const std::vector<Range> excerpt = excerptFor(section);
    if (excerpt.empty()) {
        const IniDocument whole(m_bytes.toByteArray());
        const std::optional<IniEdit> edit = whole.planValue(section, key, value);
        return edit ? std::optional(splicesOf(whole, *edit)) : std::nullopt;
    }
    QByteArray bytes;
    std::vector<qsizetype> at; // where each range begins in bytes
    for (const Range &range : excerpt) {
        at.push_back(bytes.size());
        bytes.append(m_bytes.sliced(range.from, range.to - range.from));
    }
    const IniDocument part(std::move(bytes));
    const std::optional<IniEdit> edit = part.planValue(section, key, value);
    if (!edit)
        return std::nullopt;
    // An offset of the excerpt in the text: a removal starts in the range that holds its first
    // byte, anything else ends the line before it, in the range that holds that line's end.
    auto inText = [&](qsizetype offset, bool startsRemoval) {
        size_t i = 0;
        while (startsRemoval ? offset >= at[i] + (excerpt[i].to - excerpt[i].from)
                             : offset > at[i] + (excerpt[i].to - excerpt[i].from))
            ++i;
        return excerpt[i].from + (offset - at[i]);
    };
    std::vector<Splice> splices = splicesOf(part, *edit);
    for (Splice &splice : splices) {
        const bool removes = splice.from < splice.to;
        splice.from = inText(splice.from, removes);
        splice.to = inText(splice.to, false);
    }
    return splices;
}

std::vector<QByteArrayView> IniScan::pieces(const std::vector<Splice> &splices) const
{
    std::vector<QByteArrayView> out;
    qsizetype pos = 0;
    for (const Splice &splice : splices) {
        if (splice.from > pos)
            out.push_back(m_bytes.sliced(pos, splice.from - pos));
        if (!splice.text.isEmpty())
            out.push_back(QByteArrayView(splice.text));
        pos = splice.to;
    }
    if (pos < m_bytes.size())
        out.push_back(m_bytes.sliced(pos));
    return out;
}

bool IniScan::isUtf8Already(QByteArrayView stored) const
{
    return IniText::isAscii(stored) || isUtf8();
}

QString IniScan::decoded(QByteArrayView stored) const
{
    if (IniText::isAscii(stored))
        return QString::fromLatin1(stored);
    return IniText::decode(stored, isUtf8());
}
