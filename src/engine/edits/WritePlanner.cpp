#include "WritePlanner.h"

#include "IniChange.h"
#include "IniDocument.h"
#include "IniText.h"
#include "LargeBuffer.h"
#include "LineWalker.h"
#include "StreamScan.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace {

using IniText::Bom;
using IniText::isLineBreak;

// An edit of doc as ranges of doc's bytes and their new text: the gaps between the pieces that
// are runs of doc's own bytes.
std::vector<WritePlanner::Splice> splicesOf(const IniDocument &doc, const IniEdit &edit)
{
    const char *const begin = doc.bytes().constData();
    const char *const end = begin + doc.bytes().size();
    std::vector<WritePlanner::Splice> splices;
    std::ptrdiff_t pos = 0;
    std::string text;
    auto spliceUntil = [&](std::ptrdiff_t until) {
        if (until != pos || !text.empty())
            splices.push_back(WritePlanner::Splice{ pos, until, text });
        text.clear();
    };
    for (std::string_view piece : edit.pieces()) {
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

// Out-of-order reads of the lines around a change take a page or so at a time.
constexpr std::size_t LinesChunk = 4096;
// A block is read in one call with a little on either side, which holds the line before its
// header and the header line after it unless those are long: a thousand changes then cost a
// thousand reads, not four thousand. A block larger than some 64 of those is read in pieces as
// needed. A planner of small chunks holds as little, so that those pieces are tried too.
constexpr std::size_t Lookaround = 1024;
constexpr qsizetype HeldBlocks = 64;
// What the line before a header and the rest of the header line after a block take, mostly.
constexpr qsizetype LineRoom = 128;

} // namespace

WritePlanner::WritePlanner(QByteArrayView bytes)
    : m_scan(std::make_unique<StreamScan>(StreamScan::ofBytes(IniText::bytesOf(bytes))))
    , m_lines(IniText::bytesOf(bytes))
    , m_size(bytes.size())
    , m_bom(bytes.startsWith(Bom) ? Bom.size() : 0)
{
}

WritePlanner::WritePlanner(int fd, std::size_t chunk)
    : m_scan(std::make_unique<StreamScan>(StreamScan::ofFile(fd, chunk)))
    , m_lines(fd, std::min(chunk, LinesChunk))
    , m_lookaround(qsizetype(std::min(chunk, Lookaround)))
{
}

WritePlanner::~WritePlanner() = default;

QByteArrayView WritePlanner::bytesAt(qsizetype from, qsizetype to)
{
    if (m_heldFrom <= from && to <= m_heldFrom + qsizetype(m_held.size()))
        return QByteArrayView(m_held).sliced(from - m_heldFrom, to - from);
    return IniText::viewOf(m_lines.bytesAt(size_t(from), size_t(to), m_scratch));
}

void WritePlanner::hold(qsizetype from, qsizetype to)
{
    m_held.clear();
    if (m_lines.inMemory() || to - from > HeldBlocks * m_lookaround)
        return;
    m_heldFrom = from;
    m_held.resize(size_t(to - from));
    m_lines.readInto(size_t(from), size_t(to), m_held.data());
}

char WritePlanner::byteAt(qsizetype at)
{
    return bytesAt(at, at + 1).front();
}

WritePlanner::Line WritePlanner::lineFrom(qsizetype begin)
{
    const qsizetype heldTo = m_heldFrom + qsizetype(m_held.size());
    if (m_heldFrom <= begin && begin < heldTo) {
        // From the held bytes, where the line ends before they do.
        ByteSource held(m_held);
        LineWalker walk(held, size_t(begin - m_heldFrom), LineWalker::Bom::IsText);
        std::string_view line;
        if (walk.nextLine(line) && (walk.offset() < m_held.size() || heldTo == m_size))
            return Line{ begin, begin + qsizetype(line.size()), m_heldFrom + qsizetype(walk.offset()) };
    }
    LineWalker walk(m_lines, size_t(begin), LineWalker::Bom::IsText);
    std::string_view line;
    if (!walk.nextLine(line))
        return Line{ begin, m_size, m_size };
    return Line{ begin, begin + qsizetype(line.size()), qsizetype(walk.offset()) };
}

qsizetype WritePlanner::beginOfLineBefore(qsizetype end)
{
    if (end > m_bom && isLineBreak(byteAt(end - 1)))
        end -= (end - 2 >= m_bom && byteAt(end - 1) == '\n' && byteAt(end - 2) == '\r') ? 2 : 1;
    qsizetype from = end;
    while (from > m_bom) {
        // Back through the held bytes where they reach, else a page at a time.
        const bool held = m_heldFrom < from && from <= m_heldFrom + qsizetype(m_held.size());
        const qsizetype chunkFrom = m_lines.inMemory()
            ? m_bom
            : std::max(m_bom, held ? m_heldFrom : (from - 1) - (from - 1) % qsizetype(LinesChunk));
        const QByteArrayView chunk = bytesAt(chunkFrom, from);
        qsizetype i = chunk.size();
        while (i > 0 && !isLineBreak(chunk[i - 1]))
            --i;
        if (i > 0)
            return chunkFrom + i;
        from = chunkFrom;
    }
    return from;
}

bool WritePlanner::containsLineFeed()
{
    m_lines.rewind();
    do {
        if (m_lines.window().find('\n') != std::string_view::npos)
            return true;
    } while (m_lines.more(m_lines.window().size()));
    return false;
}

qsizetype WritePlanner::lineBeginOf(qsizetype bracket)
{
    qsizetype start = bracket;
    while (start > m_bom && IniBytes::isBlank(byteAt(start - 1)))
        --start;
    return start;
}

WritePlanner::Range WritePlanner::blockAround(qsizetype from, qsizetype to)
{
    hold(std::max(m_bom, from - m_lookaround), std::min(m_size, to + m_lookaround));
    const qsizetype header = lineBeginOf(from);
    return Range{ header > m_bom ? beginOfLineBefore(header) : header,
                  to == m_size ? to : lineFrom(lineBeginOf(to)).next };
}

bool WritePlanner::add(Excerpt &excerpt, Range range)
{
    if (!excerpt.ranges.empty() && range.from <= excerpt.ranges.back().to) {
        range.from = excerpt.ranges.back().to;
        if (range.to <= range.from)
            return true;
        excerpt.ranges.back().to = range.to;
    } else {
        if (excerpt.size > 0 && excerpt.bytes[excerpt.size - 1] == '\r' && byteAt(range.from) == '\n')
            return false;
        excerpt.ranges.push_back(range);
    }
    const qsizetype size = range.to - range.from;
    if (excerpt.size + size > excerpt.bytes.size()) {
        QByteArray larger = LargeBuffer::uninitialized(2 * (excerpt.size + size));
        std::copy_n(excerpt.bytes.constData(), excerpt.size, larger.data());
        excerpt.bytes = std::move(larger);
    }
    char *const into = excerpt.bytes.data() + excerpt.size;
    excerpt.size += size;
    const bool held = m_heldFrom <= range.from && range.to <= m_heldFrom + qsizetype(m_held.size());
    if (held || size <= qsizetype(LinesChunk)) {
        const QByteArrayView bytes = bytesAt(range.from, range.to);
        std::copy(bytes.begin(), bytes.end(), into);
    } else {
        m_lines.readInto(size_t(range.from), size_t(range.to), into); // a large block is megabytes
    }
    return true;
}

WritePlanner::Excerpt WritePlanner::excerptFor(const QStringList &sections, Planned planned, EmptyName emptyName)
{
    // A name the text cannot hold finds no block.
    std::vector<QByteArray> names;
    for (const QString &section : sections)
        names.push_back(section.isValidUtf16() ? section.toUtf8() : QByteArray());
    std::vector<std::string_view> views;
    for (const QByteArray &name : names)
        views.emplace_back(name.data(), size_t(name.size()));
    const StreamScan::Blocks found = m_scan->blocks(views, emptyName);
    m_size = qsizetype(found.textSize);
    if (!m_lines.inMemory())
        m_bom = m_size >= Bom.size() && bytesAt(0, Bom.size()) == Bom ? Bom.size() : 0;
    if (!m_scan->isUtf8())
        return {};
    // Room for the blocks, a line or so around each and the first and last lines, in memory that
    // is quick to touch: a thousand blocks are megabytes. NOTE: room to spare costs a huge page
    // of its own, which the array's terminating zero touches.
    qsizetype room = 2 * qsizetype(LinesChunk);
    for (const auto &[from, to] : found.ranges)
        room += qsizetype(to - from) + 2 * LineRoom;
    Excerpt excerpt{ {}, LargeBuffer::uninitialized(room), 0 };
    const Line first = m_bom < m_size ? lineFrom(m_bom) : Line{ m_bom, m_bom, m_size };
    add(excerpt, Range{ 0, first.next });
    for (const auto &[from, to] : found.ranges) {
        if (!add(excerpt, blockAround(qsizetype(from), qsizetype(to))))
            return {};
    }
    m_held.clear();
    if (found.ranges.empty() || planned == Planned::ManyChanges) {
        // A new section goes after the last line.
        if (!add(excerpt, Range{ beginOfLineBefore(m_size), m_size }))
            return {};
    }
    // New lines end as the first line does, unless that is a lone CR and an LF follows anywhere.
    // Changes made one after another may remove the excerpt's LF while the text keeps another.
    const bool firstEndsInLoneCr = first.end < m_size && first.next == first.end + 1 && byteAt(first.end) == '\r';
    if (firstEndsInLoneCr && containsLineFeed()
        && (planned == Planned::ManyChanges || !excerpt.bytes.first(excerpt.size).contains('\n')))
        return {};
    return excerpt;
}

std::optional<std::vector<WritePlanner::Splice>> WritePlanner::planOn(Excerpt excerpt,
                                                            const std::function<std::optional<IniEdit>(const IniDocument &)> &plan)
{
    if (excerpt.ranges.empty()) {
        QByteArray text(m_size, Qt::Uninitialized);
        m_lines.readInto(0, size_t(m_size), text.data());
        const IniDocument whole(std::move(text), m_scan->isUtf8());
        const std::optional<IniEdit> edit = plan(whole);
        return edit ? std::optional(splicesOf(whole, *edit)) : std::nullopt;
    }
    const std::vector<Range> ranges = std::move(excerpt.ranges);
    std::vector<qsizetype> at; // where each range begins in bytes
    qsizetype size = 0;
    for (const Range &range : ranges) {
        at.push_back(size);
        size += range.to - range.from;
    }
    // The excerpt is whole lines of a text the walk found UTF-8.
    excerpt.bytes.truncate(excerpt.size);
    const IniDocument part(std::move(excerpt.bytes), true);
    const std::optional<IniEdit> edit = plan(part);
    if (!edit)
        return std::nullopt;
    // An offset of the excerpt in the text: a removal starts in the range that holds its first
    // byte, anything else ends the line before it, in the range that holds that line's end.
    auto inText = [&](qsizetype offset, bool startsRemoval) {
        size_t i = 0;
        while (startsRemoval ? offset >= at[i] + (ranges[i].to - ranges[i].from)
                             : offset > at[i] + (ranges[i].to - ranges[i].from))
            ++i;
        return ranges[i].from + (offset - at[i]);
    };
    std::vector<Splice> splices = splicesOf(part, *edit);
    // A plan replayed on a copy gives its changed stretch as one text, which may span bytes of
    // the text that lie between two ranges, or slide to where two ranges meet over bytes that
    // repeat: only the whole text tells what goes there. A plan's own splices never reach a
    // place where two ranges meet: every range ends with a header line past its block.
    for (const Splice &splice : splices) {
        if (std::any_of(at.begin() + 1, at.end(), [&](qsizetype junction) { return splice.from <= junction && junction <= splice.to; }))
            return planOn(Excerpt{}, plan);
    }
    for (Splice &splice : splices) {
        const bool removes = splice.from < splice.to;
        splice.from = inText(splice.from, removes);
        splice.to = inText(splice.to, false);
    }
    return splices;
}

std::optional<std::vector<WritePlanner::Splice>> WritePlanner::planValue(const QString &section, const QString &key,
                                                               const QString &value)
{
    return planOn(excerptFor({ section }, Planned::OneSet),
                  [&](const IniDocument &document) { return document.planValue(section, key, value); });
}

std::optional<std::vector<WritePlanner::Splice>> WritePlanner::planChanges(const std::vector<IniChange> &changes)
{
    QStringList sections;
    EmptyName emptyName = EmptyName::Nothing; // an excerpt with the top lines serves every change
    for (const IniChange &change : changes) {
        sections.append(change.section);
        if (change.emptyName == EmptyName::TopKeys)
            emptyName = EmptyName::TopKeys;
    }
    return planOn(excerptFor(sections, Planned::ManyChanges, emptyName),
                  [&](const IniDocument &document) { return document.planChanges(changes); });
}

std::vector<std::string_view> WritePlanner::pieces(const std::vector<Splice> &splices) const
{
    Q_ASSERT(m_lines.inMemory());
    return splicedPieces(m_lines.memory(), splices);
}
