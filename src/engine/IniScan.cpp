#include "IniScan.h"

#include "IniText.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using IniText::LineKind;

namespace {

const QByteArrayView kBom("\xEF\xBB\xBF");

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

} // namespace

IniScan::IniScan(QByteArrayView bytes)
    : m_bytes(bytes)
    , m_bom(bytes.startsWith(kBom) ? kBom.size() : 0)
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
