#pragma once

#include "ByteSource.h"
#include "IniBytes.h"

#include <cstddef>
#include <functional>
#include <string_view>

// The one walk over a text's lines, on its byte source: line by line, or from header to header
// where the lines between do not matter. A line ends at LF, CR LF or a lone CR; a text's
// byte-order mark belongs to no line. Lines handed out are views into the source's window,
// valid until the walk reads on.
class LineWalker
{
public:
    enum class Bom { Skipped, IsText };
    // From the line that begins at from; beforeRefill runs before the window gives up bytes.
    explicit LineWalker(ByteSource &source, std::size_t from = 0, Bom bom = Bom::Skipped,
                        std::function<void()> beforeRefill = {});

    // The next line, line break excluded; false at the end of the text.
    bool nextLine(std::string_view &line)
    {
        // Most lines lie wholly in the window.
        if (m_pos < m_window.size()) {
            const std::size_t end = m_lineBreaks.next(m_pos);
            if (end + 1 < m_window.size() || (end < m_window.size() && m_window[end] == '\n') || m_source.exhausted()) {
                line = m_window.substr(m_pos, end - m_pos);
                stepPast(m_window, end);
                return true;
            }
        }
        return nextLineAcrossWindow(line);
    }
    // The next header line at or after the position ("[" to its end); false when none is left.
    bool nextHeader(std::string_view &header);
    // Where the line after the last one handed out begins.
    std::size_t offset() const { return m_windowOffset + m_pos; }

private:
    bool nextLineAcrossWindow(std::string_view &line);
    void stepPast(std::string_view w, std::size_t end)
    {
        if (end == w.size())
            m_pos = end;
        else if (w[end] == '\r' && end + 1 < w.size() && w[end + 1] == '\n')
            m_pos = end + 2;
        else
            m_pos = end + 1;
        m_lineStart = true;
    }
    // Whether the "[" at at is its line's first non-blank.
    bool opensLine(std::string_view w, std::size_t at) const;
    // Whether what follows the window's end opens a line, blanks aside.
    bool endsAtLineStart(std::string_view w) const;
    // Whether the line that ends at end needs more bytes to know where the next begins.
    bool cutAt(std::string_view w, std::size_t end) const;
    // Gives up the window before keep, where the position then stands, and reads more; false
    // when the text has no more.
    bool refill(std::size_t keep);
    // The source's window as it now stands.
    void takeWindow();

    ByteSource &m_source;
    std::function<void()> m_beforeRefill;
    std::string_view m_window;
    std::size_t m_windowOffset = 0;
    IniBytes::ByteFinder m_lineBreaks{ nullptr, 0, '\n', '\r' };
    std::size_t m_pos = 0; // in the window
    bool m_lineStart = true; // the byte at m_pos opens a line, or only blanks come between
};
