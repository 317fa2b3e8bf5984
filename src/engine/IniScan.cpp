/*
 * Plans a change to one section's value on a large INI text by giving IniDocument::planValue a
 * small document of only the lines that matter, then mapping the result back onto the full text.
 * excerptFor collects the first line, every block of the section (found by nextHeader's memchr
 * walk from "[" to "[") and, when the section has none, the last line. The joined ranges become a
 * document, and its splices are shifted to offsets in the scanned bytes. When the excerpt cannot
 * stand in for the text (not UTF-8, or line breaks it would misread), the whole text is planned
 * instead. pieces() renders the splices over the scanned bytes.
 */
#include "IniScan.h"

#include "IniBytes.h"
#include "IniDocument.h"
#include "IniText.h"

#include <algorithm>
#include <cstring>
#include <functional>

using IniText::LineKind;

namespace {

// The UTF-8 byte-order mark; when the text starts with it, m_bom holds its length so that line and
// header scans begin after it.
const QByteArrayView Bom("\xEF\xBB\xBF");

bool isAsciiName(QStringView name)
{
    for (const QChar c : name) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// An edit of doc as ranges of doc's bytes and their new text: the gaps between the pieces that
// are runs of doc's own bytes.
std::vector<IniScan::Splice> splicesOf(const IniDocument &doc, const IniEdit &edit)
{
    const char *const begin = doc.bytes().constData();
    const char *const end = begin + doc.bytes().size();
    std::vector<IniScan::Splice> splices;
    qsizetype pos = 0;
    QByteArray text;
    // Closes the gap from pos to until with the text collected in it; an empty gap with no new
    // text makes no splice.
    auto spliceUntil = [&](qsizetype until) {
        if (until != pos || !text.isEmpty())
            splices.push_back(IniScan::Splice{ pos, until, text });
        text.clear();
    };
    for (QByteArrayView piece : edit.pieces()) {
        const std::less_equal<const char *> atOrBefore;
        // A piece not wholly inside doc's buffer is new text; std::less_equal gives a total order
        // even on pointers into unrelated arrays.
        if (!atOrBefore(begin, piece.data()) || !atOrBefore(piece.data() + piece.size(), end)) {
            text.append(piece);
            continue;
        }
        // For doc "abc" edited to pieces "a", "X", "c", reaching "c" closes the splice 1..2 with
        // text "X".
        spliceUntil(piece.data() - begin);
        pos = piece.data() + piece.size() - begin;
    }
    // Bytes after the last run are a final gap: removed, replaced or followed by appended text.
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
    // Validation reads the whole text, so it runs once on first need and the answer is kept.
    if (!m_utf8)
        m_utf8 = IniText::isValidUtf8(m_bytes);
    return *m_utf8;
}

IniScan::Line IniScan::lineFrom(qsizetype begin) const
{
    const char *const d = m_bytes.data();
    const qsizetype size = m_bytes.size();
    const qsizetype end = IniBytes::findLineEnd(d + begin, d + size) - d;
    qsizetype next = end;
    // Past a CRLF the next line starts two bytes on, past any other break byte one; at the end of
    // the text next equals end.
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
        // memchr jumps from one "[" to the next instead of classifying every line.
        const void *hit = std::memchr(d + pos, '[', size_t(size - pos));
        if (!hit)
            return false;
        const qsizetype at = static_cast<const char *>(hit) - d;
        qsizetype start = at;
        // Walks back over blanks to the line's start; the byte after a BOM counts as a line start.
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
        // A "[" line that is not a header is skipped whole, so later brackets on it are not tried.
        pos = header.next;
    }
    return false;
}

std::optional<QByteArray> IniScan::wanted(const QString &name) const
{
    const QStringView trimmed = IniText::trimmed(QStringView(name));
    if (trimmed.isEmpty())
        return std::nullopt;
    // ASCII is stored alike in both character sets: no need to read the whole text for it.
    if (isAsciiName(trimmed))
        return trimmed.toLatin1();
    // Nothing when the text's character set cannot hold the name.
    return IniText::storedName(trimmed, isUtf8());
}

bool IniScan::sameName(QByteArrayView a, QByteArrayView b) const
{
    // Two ASCII names compare alike in either character set, which spares isUtf8 its read of the
    // whole text.
    if (IniText::isAscii(a) && IniText::isAscii(b))
        return IniText::foldedEqual(a, b, false);
    return IniText::foldedEqual(a, b, isUtf8());
}

std::vector<IniScan::Range> IniScan::blocksOf(QByteArrayView name) const
{
    std::vector<Range> blocks;
    Line header;
    bool atHeader = nextHeader(m_bom, header);
    while (atHeader) {
        const QByteArrayView text = textOf(header);
        const bool ours = sameName(IniText::name(text, IniText::parseLine(text)), name);
        // Saved before nextHeader overwrites header with the following one, whose start ends this
        // block.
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
    // Steps back over one trailing break, a CRLF counting as one, then to the break before it; the
    // range still runs to the text's end. For "a\nb\n" it is 2..4.
    if (end > m_bom && (d[end - 1] == '\n' || d[end - 1] == '\r'))
        end -= (end - 2 >= m_bom && d[end - 1] == '\n' && d[end - 2] == '\r') ? 2 : 1;
    qsizetype from = end;
    while (from > m_bom && d[from - 1] != '\n' && d[from - 1] != '\r')
        --from;
    return Range{ from, m_bytes.size() };
}

std::vector<IniScan::Range> IniScan::excerptFor(const QString &section) const
{
    // A Latin-1 text is read whole: no excerpt.
    if (!isUtf8())
        return {};
    const qsizetype size = m_bytes.size();
    // A text that is empty or holds only the BOM has an empty first line.
    const Line first = m_bom < size ? lineFrom(m_bom) : Line{ m_bom, m_bom, size };
    // From 0, so the BOM and the first line's break are in the excerpt.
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
        // An excerpt with no LF could not show that the text has one, so the whole text is read.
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
        // The fallback plans on a copy of the whole text; its splices need no shifting.
        const IniDocument whole(m_bytes.toByteArray());
        const std::optional<IniEdit> edit = whole.planValue(section, key, value);
        return edit ? std::optional(splicesOf(whole, *edit)) : std::nullopt;
    }
    QByteArray bytes;
    std::vector<qsizetype> at; // where each range begins in bytes
    for (const Range &range : excerpt) {
        at.push_back(bytes.size());
        // The ranges are joined in order; at records where each starts.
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
        // For ranges 0..10 and 40..70 joined as 0..40, offset 10 stays 10, but a removal starting
        // at 10 maps to 40.
        while (startsRemoval ? offset >= at[i] + (excerpt[i].to - excerpt[i].from)
                             : offset > at[i] + (excerpt[i].to - excerpt[i].from))
            ++i;
        return excerpt[i].from + (offset - at[i]);
    };
    std::vector<Splice> splices = splicesOf(part, *edit);
    for (Splice &splice : splices) {
        // An insertion has from equal to to, so it stays after the line before it, not before the
        // next range.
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
    // Splices must be in file order and must not overlap, as planValue gives them.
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
