/*
 * Gathers lines in m_pending and writes them to standard output once 64 KiB have gathered or on
 * flush; a failed write stops every later one.
 */
#include "LineOutput.h"

#include <cerrno>
#include <unistd.h>

namespace {

constexpr size_t WriteSize = 64 * 1024;

bool writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 counts as a failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

} // namespace

void LineOutput::line(std::string_view utf8)
{
    m_pending.append(utf8);
    m_pending.push_back('\n');
    if (m_pending.size() >= WriteSize)
        flush();
}

bool LineOutput::flush()
{
    // After a failure nothing more is written, and the gathered lines stay unsent.
    if (m_pending.empty() || m_failed)
        return !m_failed;
    m_started = true;
    m_failed = !writeAll(m_pending);
    m_pending.clear();
    return !m_failed;
}
