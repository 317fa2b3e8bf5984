/*
 * Copies all of standard input into an anonymous in-memory file and names it by a /proc/self/fd
 * path, so that standard input can be opened by path, like any file, while the object lives.
 */
#include "StandardInput.h"

#include "IniError.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(int error)
{
    throw ReadError("Unable to read standard input", std::strerror(error));
}

void copyAll(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno);
        if (n == 0)
            return;
        // write may take fewer bytes than it is given, so the rest of the chunk is written until
        // all n bytes are.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                fail(errno);
            done += w;
        }
    }
}

} // namespace

StandardInput::StandardInput()
{
    // A pipe cannot be read twice, nor stat'ed for its size as a file; the copy can.
    m_fd = ::memfd_create("quelmark-ini-stdin", MFD_CLOEXEC);
    if (m_fd < 0)
        fail(errno);
    try {
        copyAll(STDIN_FILENO, m_fd);
    } catch (...) {
        ::close(m_fd);
        throw;
    }
    m_path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}

StandardInput::~StandardInput()
{
    ::close(m_fd);
}
