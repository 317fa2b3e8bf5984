/*
 * Walks a text's lines over a ByteSource's sliding window, either every line or from one "[" byte
 * to the next to reach header lines. Each step searches the current window. When a line might go
 * on past the window's end, refill drops the bytes before that line, so the line then opens the
 * new window and the search starts again there. m_pos and m_lineStart carry the walk's state
 * across refills, and beforeRefill runs before views into the old window stop being valid.
 */
#include "LineWalker.h"

#include <cstring>

using IniBytes::isLineBreak;

LineWalker::LineWalker(ByteSource &source, std::size_t from, Bom bom, std::function<void()> beforeRefill)
    : m_source(source)
    , m_beforeRefill(std::move(beforeRefill))
{
    m_source.rewind(from);
    // A byte-order mark can only stand at offset 0, so fill first asks for enough bytes to compare
    // against it.
    if (from == 0 && bom == Bom::Skipped) {
        m_source.fill(IniBytes::Bom.size());
        if (m_source.window().starts_with(IniBytes::Bom))
            m_pos = IniBytes::Bom.size();
    }
    takeWindow();
}

bool LineWalker::nextLineAcrossWindow(std::string_view &line)
{
    for (;;) {
        const std::string_view w = m_window;
        if (m_pos == w.size()) {
            // Nothing in the window is left to keep, so refill gives up all of it.
            if (!refill(w.size()))
                return false;
            continue;
        }
        const std::size_t end = m_lineBreaks.next(m_pos);
        if (cutAt(w, end)) {
            // Keeping from m_pos moves the partial line to the new window's start, where it is
            // searched again as a whole.
            refill(m_pos);
            continue;
        }
        line = w.substr(m_pos, end - m_pos);
        stepPast(w, end);
        return true;
    }
}

bool LineWalker::nextHeader(std::string_view &header)
{
    for (;;) {
        const std::string_view w = m_window;
        const void *hit = m_pos < w.size() ? std::memchr(w.data() + m_pos, '[', w.size() - m_pos) : nullptr;
        if (!hit) {
            // This is computed before refill because the old window's bytes are gone afterwards;
            // it tells whether a "[" at the new window's start opens its line.
            const bool lineStart = endsAtLineStart(w);
            if (!refill(w.size()))
                return false;
            m_lineStart = lineStart;
            continue;
        }
        const std::size_t at = std::size_t(static_cast<const char *>(hit) - w.data());
        // A "[" in the middle of a line, as in a value, is skipped, and the next search starts
        // just after it.
        if (!opensLine(w, at)) {
            m_pos = at + 1;
            m_lineStart = false;
            continue;
        }
        const std::size_t end = m_lineBreaks.next(at);
        if (cutAt(w, end)) {
            refill(at);
            m_lineStart = true; // the "[" that opens the window opens its line
            continue;
        }
        const std::string_view line = w.substr(at, end - at);
        stepPast(w, end);
        // A line that opens with "[" may still not classify as a header; the walk goes on past it.
        if (IniBytes::classify(line) == IniBytes::LineKind::Header) {
            header = line;
            return true;
        }
    }
}

bool LineWalker::opensLine(std::string_view w, std::size_t at) const
{
    std::size_t start = at;
    while (start > m_pos && IniBytes::isBlank(w[start - 1]))
        --start;
    // When only blanks lie back to m_pos, the stored m_lineStart decides, since the bytes before
    // m_pos may already be gone.
    return start == m_pos ? m_lineStart : isLineBreak(w[start - 1]);
}

bool LineWalker::endsAtLineStart(std::string_view w) const
{
    std::size_t end = w.size();
    while (end > m_pos && IniBytes::isBlank(w[end - 1]))
        --end;
    return end == m_pos ? m_lineStart : isLineBreak(w[end - 1]);
}

// A line that runs to the window's end, or a CR there that an LF may follow.
bool LineWalker::cutAt(std::string_view w, std::size_t end) const
{
    if (m_source.exhausted())
        return false;
    // Example: in the 4-byte window "a=1\r", end is 3 and the CR is the last byte. An LF may
    // follow it, so stepping past the CR now as a lone break would make the LF a second break and
    // an empty line.
    return end == w.size() || (end + 1 == w.size() && w[end] == '\r');
}

bool LineWalker::refill(std::size_t keep)
{
    // On an exhausted source this returns false without running beforeRefill or changing the
    // window.
    if (m_source.exhausted())
        return false;
    if (m_beforeRefill)
        m_beforeRefill();
    m_pos = 0;
    const bool more = m_source.more(keep);
    takeWindow();
    return more;
}

void LineWalker::takeWindow()
{
    m_window = m_source.window();
    m_windowOffset = m_source.offsetOf(m_window.data());
    m_lineBreaks = IniBytes::ByteFinder(m_window.data(), m_window.size(), '\n', '\r');
}
