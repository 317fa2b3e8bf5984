#pragma once

#include <string>
#include <string_view>

// Lines for standard output, gathered and written in large pieces. Until the first write the
// invocation can still be handed to the full tool; after it, it cannot.
class LineOutput
{
public:
    void line(std::string_view utf8);
    // Whether a write of standard output was tried.
    bool started() const { return m_started; }
    // Writes what is gathered; false when a write of standard output failed, now or before.
    bool flush();

private:
    std::string m_pending;
    bool m_started = false;
    bool m_failed = false;
};
