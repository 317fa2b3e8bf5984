#include "WritePlanner.h"

#include "HugePages.h"
#include "IniBytes.h"
#include "IniError.h"
#include "LineIndex.h"
#include "LineWalker.h"
#include "StoredSet.h"
#include "StreamScan.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

using IniBytes::Bom;
using IniBytes::isLineBreak;

// A change planned on an index of whole lines of a text, as the document plans it, as splices of
// their bytes; the whole result checked as the document checks it.
template <typename PlanLines>
std::optional<std::vector<WritePlanner::Splice>> planOnIndex(std::string_view lines, bool utf8, PlanLines planLines)
{
    IniIndex::LineIndex index;
    index.parse(lines, utf8);
    std::vector<LineSplice> planned = planLines(index);
    if (planned.empty())
        return std::nullopt;
    std::vector<WritePlanner::Splice> splices;
    for (LineSplice &splice : planned)
        splices.push_back({ index.lineStart(splice.fromLine), index.lineStart(splice.toLine), std::move(splice.text) });
    checkResult(splicedPieces(lines, splices), utf8, size_t(index.bom));
    return splices;
}

// Sets planned on whole lines of a text: one rule for where each line goes. Throws RefusedChange
// naming the set refused.
std::optional<std::vector<WritePlanner::Splice>> planSetsOn(std::string_view lines, bool utf8,
                                                          const std::vector<StoredSet> &sets)
{
    return planOnIndex(lines, utf8, [&](const IniIndex::LineIndex &index) { return index.planSets(lines, sets); });
}

// Out-of-order reads of the lines around a change take a page or so at a time.
constexpr std::size_t LinesChunk = 4096;
// A block is read in one call with a little on either side, which holds the line before its
// header and the header line after it unless those are long: a thousand changes then cost a
// thousand reads, not four thousand. A block larger than some 64 of those is read in pieces as
// needed. A planner of small chunks holds as little, so that those pieces are tried too.
constexpr std::size_t Lookaround = 1024;
constexpr std::ptrdiff_t HeldBlocks = 64;
// What the line before a header and the rest of the header line after a block take, mostly.
constexpr std::ptrdiff_t LineRoom = 128;

} // namespace

WritePlanner::WritePlanner(std::string_view bytes)
    : m_scan(std::make_unique<StreamScan>(StreamScan::ofBytes(bytes)))
    , m_lines(bytes)
    , m_size(std::ssize(bytes))
    , m_bom(bytes.starts_with(Bom) ? std::ssize(Bom) : 0)
{
}

WritePlanner::WritePlanner(int fd, std::size_t chunk)
    : m_scan(std::make_unique<StreamScan>(StreamScan::ofFile(fd, chunk)))
    , m_lines(fd, std::min(chunk, LinesChunk))
    , m_lookaround(std::ptrdiff_t(std::min(chunk, Lookaround)))
{
}

WritePlanner::~WritePlanner() = default;

std::string_view WritePlanner::bytesAt(std::ptrdiff_t from, std::ptrdiff_t to)
{
    if (m_heldFrom <= from && to <= m_heldFrom + std::ssize(m_held))
        return std::string_view(m_held).substr(size_t(from - m_heldFrom), size_t(to - from));
    return m_lines.bytesAt(size_t(from), size_t(to), m_scratch);
}

void WritePlanner::hold(std::ptrdiff_t from, std::ptrdiff_t to)
{
    m_held.clear();
    if (m_lines.inMemory() || to - from > HeldBlocks * m_lookaround)
        return;
    m_heldFrom = from;
    m_held.resize(size_t(to - from));
    m_lines.readInto(size_t(from), size_t(to), m_held.data());
}

char WritePlanner::byteAt(std::ptrdiff_t at)
{
    return bytesAt(at, at + 1).front();
}

WritePlanner::Line WritePlanner::lineFrom(std::ptrdiff_t begin)
{
    const std::ptrdiff_t heldTo = m_heldFrom + std::ssize(m_held);
    if (m_heldFrom <= begin && begin < heldTo) {
        // From the held bytes, where the line ends before they do.
        ByteSource held(m_held);
        LineWalker walk(held, size_t(begin - m_heldFrom), LineWalker::Bom::IsText);
        std::string_view line;
        if (walk.nextLine(line) && (walk.offset() < m_held.size() || heldTo == m_size))
            return Line{ begin, begin + std::ptrdiff_t(line.size()), m_heldFrom + std::ptrdiff_t(walk.offset()) };
    }
    LineWalker walk(m_lines, size_t(begin), LineWalker::Bom::IsText);
    std::string_view line;
    if (!walk.nextLine(line))
        return Line{ begin, m_size, m_size };
    return Line{ begin, begin + std::ptrdiff_t(line.size()), std::ptrdiff_t(walk.offset()) };
}

std::ptrdiff_t WritePlanner::beginOfLineBefore(std::ptrdiff_t end)
{
    if (end > m_bom && isLineBreak(byteAt(end - 1)))
        end -= (end - 2 >= m_bom && byteAt(end - 1) == '\n' && byteAt(end - 2) == '\r') ? 2 : 1;
    std::ptrdiff_t from = end;
    while (from > m_bom) {
        // Back through the held bytes where they reach, else a page at a time.
        const bool held = m_heldFrom < from && from <= m_heldFrom + std::ssize(m_held);
        const std::ptrdiff_t chunkFrom = m_lines.inMemory()
            ? m_bom
            : std::max(m_bom, held ? m_heldFrom : (from - 1) - (from - 1) % std::ptrdiff_t(LinesChunk));
        const std::string_view chunk = bytesAt(chunkFrom, from);
        std::ptrdiff_t i = std::ssize(chunk);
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

std::ptrdiff_t WritePlanner::lineBeginOf(std::ptrdiff_t bracket)
{
    std::ptrdiff_t start = bracket;
    while (start > m_bom && IniBytes::isBlank(byteAt(start - 1)))
        --start;
    return start;
}

WritePlanner::Range WritePlanner::blockAround(std::ptrdiff_t from, std::ptrdiff_t to)
{
    hold(std::max(m_bom, from - m_lookaround), std::min(m_size, to + m_lookaround));
    const std::ptrdiff_t header = lineBeginOf(from);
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
        if (excerpt.size > 0 && excerpt.bytes.data()[excerpt.size - 1] == '\r' && byteAt(range.from) == '\n')
            return false;
        excerpt.ranges.push_back(range);
    }
    const std::ptrdiff_t size = range.to - range.from;
    if (size_t(excerpt.size + size) > excerpt.bytes.capacity()) {
        HugePages::Buffer larger(2 * size_t(excerpt.size + size));
        std::copy_n(excerpt.bytes.data(), excerpt.size, larger.data());
        excerpt.bytes = std::move(larger);
    }
    char *const into = excerpt.bytes.data() + excerpt.size;
    excerpt.size += size;
    const bool held = m_heldFrom <= range.from && range.to <= m_heldFrom + std::ssize(m_held);
    if (held || size <= std::ptrdiff_t(LinesChunk)) {
        const std::string_view bytes = bytesAt(range.from, range.to);
        std::copy(bytes.begin(), bytes.end(), into);
    } else {
        m_lines.readInto(size_t(range.from), size_t(range.to), into); // a large block is megabytes
    }
    return true;
}

WritePlanner::Excerpt WritePlanner::excerptFor(const std::vector<std::string_view> &sections, Planned planned,
                                               EmptyName emptyName)
{
    // A name the text cannot hold finds no block.
    std::vector<std::string_view> names;
    for (const std::string_view section : sections)
        names.push_back(IniBytes::isValidUtf8(section) ? section : std::string_view());
    const StreamScan::Blocks found = m_scan->blocks(names, emptyName);
    m_size = std::ptrdiff_t(found.textSize);
    if (!m_lines.inMemory())
        m_bom = m_size >= std::ssize(Bom) && bytesAt(0, std::ssize(Bom)) == Bom ? std::ssize(Bom) : 0;
    if (!m_scan->isUtf8())
        return {};
    // Room for the blocks, a line or so around each and the first and last lines, in memory that
    // is quick to touch: a thousand blocks are megabytes. NOTE: room to spare costs a huge page
    // of its own, which the array's terminating zero touches.
    std::ptrdiff_t room = 2 * std::ptrdiff_t(LinesChunk);
    for (const auto &[from, to] : found.ranges)
        room += std::ptrdiff_t(to - from) + 2 * LineRoom;
    Excerpt excerpt{ {}, HugePages::Buffer(size_t(room)), 0 };
    const Line first = m_bom < m_size ? lineFrom(m_bom) : Line{ m_bom, m_bom, m_size };
    add(excerpt, Range{ 0, first.next });
    for (const auto &[from, to] : found.ranges) {
        if (!add(excerpt, blockAround(std::ptrdiff_t(from), std::ptrdiff_t(to))))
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
        && (planned == Planned::ManyChanges
            || std::string_view(excerpt.bytes.data(), size_t(excerpt.size)).find('\n') == std::string_view::npos))
        return {};
    return excerpt;
}

std::optional<std::vector<WritePlanner::Splice>> WritePlanner::planOnExcerpt(Excerpt excerpt, const TextPlan &plan)
{
    if (excerpt.ranges.empty()) {
        const HugePages::Buffer whole{ size_t(m_size) };
        m_lines.readInto(0, size_t(m_size), whole.data());
        return plan(std::string_view(whole.data(), size_t(m_size)), m_scan->isUtf8());
    }
    const std::vector<Range> ranges = std::move(excerpt.ranges);
    std::vector<std::ptrdiff_t> at; // where each range begins in bytes
    std::ptrdiff_t size = 0;
    for (const Range &range : ranges) {
        at.push_back(size);
        size += range.to - range.from;
    }
    // The excerpt is whole lines of a text the walk found UTF-8.
    std::optional<std::vector<Splice>> planned = plan(std::string_view(excerpt.bytes.data(), size_t(excerpt.size)), true);
    if (!planned)
        return std::nullopt;
    // An offset of the excerpt in the text: a removal starts in the range that holds its first
    // byte, anything else ends the line before it, in the range that holds that line's end.
    auto inText = [&](std::ptrdiff_t offset, bool startsRemoval) {
        size_t i = 0;
        while (startsRemoval ? offset >= at[i] + (ranges[i].to - ranges[i].from)
                             : offset > at[i] + (ranges[i].to - ranges[i].from))
            ++i;
        return ranges[i].from + (offset - at[i]);
    };
    std::vector<Splice> &splices = *planned;
    // A plan replayed on a copy gives its changed stretch as one text, which may span bytes of
    // the text that lie between two ranges, or slide to where two ranges meet over bytes that
    // repeat: only the whole text tells what goes there. A plan's own splices never reach a
    // place where two ranges meet: every range ends with a header line past its block.
    for (const Splice &splice : splices) {
        if (std::any_of(at.begin() + 1, at.end(), [&](std::ptrdiff_t junction) { return splice.from <= junction && junction <= splice.to; }))
            return planOnExcerpt(Excerpt{}, plan);
    }
    for (Splice &splice : splices) {
        const bool removes = splice.from < splice.to;
        splice.from = inText(splice.from, removes);
        splice.to = inText(splice.to, false);
    }
    return planned;
}

std::optional<std::vector<WritePlanner::Splice>> WritePlanner::planOn(const std::vector<std::string_view> &sections,
                                                                     Planned planned, EmptyName emptyName,
                                                                     const TextPlan &plan)
{
    return planOnExcerpt(excerptFor(sections, planned, emptyName), plan);
}

std::optional<std::vector<WritePlanner::Splice>> WritePlanner::planSet(std::string_view section, std::string_view key,
                                                                      std::string_view value)
{
    return planOn({ section }, Planned::OneSet, EmptyName::Nothing, [&](std::string_view lines, bool utf8) {
        const std::optional<StoredSet> set = storedSet(section, key, value, utf8, EmptyName::Nothing);
        if (!set)
            return std::optional<std::vector<Splice>>();
        try {
            return planSetsOn(lines, utf8, { *set });
        } catch (const RefusedChange &refused) {
            throw RefusedWrite(refused.what());
        }
    });
}

std::optional<std::vector<WritePlanner::Splice>> WritePlanner::planSets(const std::vector<GivenSet> &sets)
{
    std::vector<std::string_view> sections;
    EmptyName emptyName = EmptyName::Nothing; // an excerpt with the top lines serves every set
    for (const GivenSet &set : sets) {
        sections.push_back(set.section);
        if (set.emptyName == EmptyName::TopKeys)
            emptyName = EmptyName::TopKeys;
    }
    return planOn(sections, Planned::ManyChanges, emptyName, [&](std::string_view lines, bool utf8) {
        if (!utf8)
            throw NotUtf8Text();
        const StoredSets stored = storedSets(sets);
        std::optional<std::vector<Splice>> splices = planSetsOn(lines, true, stored.sets);
        if (stored.refusedEarly)
            throw *stored.refusedEarly;
        return splices;
    });
}

std::optional<std::vector<WritePlanner::Splice>> WritePlanner::planDeleteKey(std::string_view section,
                                                                            std::string_view key, EmptyName emptyName)
{
    return planOn({ section }, Planned::ManyChanges, emptyName, [&](std::string_view lines, bool utf8) {
        return planOnIndex(lines, utf8, [&](const IniIndex::LineIndex &index) {
            const std::optional<std::string> name = storedName(key, utf8);
            const std::ptrdiff_t found = index.findGivenSection(lines, section, emptyName);
            return name ? index.planDeleteKey(lines, found, *name) : std::vector<LineSplice>();
        });
    });
}

std::optional<std::vector<WritePlanner::Splice>> WritePlanner::planEraseSection(std::string_view section)
{
    return planOn({ section }, Planned::ManyChanges, EmptyName::Nothing, [&](std::string_view lines, bool utf8) {
        return planOnIndex(lines, utf8, [&](const IniIndex::LineIndex &index) {
            const std::optional<std::string> name = storedName(section, utf8);
            return name ? index.planEraseSection(lines, *name) : std::vector<LineSplice>();
        });
    });
}

std::vector<std::string_view> WritePlanner::pieces(const std::vector<Splice> &splices) const
{
    assert(m_lines.inMemory());
    return splicedPieces(m_lines.memory(), splices);
}
