#include "FileLock.h"

#include "Posix.h"
#include "SymbolicLinks.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A writer holds the lock for one write, moments even for a large file; a lock held longer is a
// program that keeps it, and the user is better told than kept waiting.
constexpr std::chrono::milliseconds Patience{ 5000 };
constexpr std::chrono::milliseconds FirstPause{ 1 };
constexpr std::chrono::milliseconds LongestPause{ 20 };
constexpr int MaxAttempts = 8; // a file that keeps coming and going is not worth chasing

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

FileLock::FileLock(const QString &path, Access access, DanglingLink danglingLink)
    : m_path(QFile::encodeName(path))
    // O_NONBLOCK: opening a FIFO must not hang; the callers refuse anything but a file.
    , m_flags((access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)
    , m_danglingLink(danglingLink)
{
}

FileLock::~FileLock()
{
    close();
}

bool FileLock::acquire()
{
    const Clock::time_point deadline = Clock::now() + Patience;
    for (;;) {
        if (!open())
            return false;
        if (!lockBefore(deadline)) {
            const int error = errno;
            close();
            errno = error;
            return false;
        }
        if (stillNamed())
            return true;
        // Another writer renamed a new version over the file while this one waited: lock that.
        close();
        if (Clock::now() > deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
    }
}

void FileLock::removeCreatedFile()
{
    if (!m_created)
        return;
    m_created = false;
    struct stat opened;
    struct stat named;
    if (::fstat(m_fd, &opened) == 0 && ::lstat(m_name.constData(), &named) == 0 && sameFile(opened, named))
        ::unlink(m_name.constData());
}

// O_EXCL tells an existing file from one this call makes, so that a failure removes only the latter.
bool FileLock::open()
{
    m_name = m_path;
    if (!SymbolicLinks::resolveTrusted(m_name))
        return false;
    const bool linked = m_name != m_path;
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        // NOFOLLOW: the links were checked; one put there since is refused, not followed.
        m_fd = Posix::retryInterrupted([this] { return ::open(m_name.constData(), m_flags | O_NOFOLLOW); });
        if (m_fd >= 0)
            return true;
        if (errno == ELOOP)
            errno = EACCES;
        if (errno != ENOENT)
            return false;
        if (linked && m_danglingLink == DanglingLink::Refuse)
            return false; // a link to nowhere
        m_fd = Posix::retryInterrupted(
            [this] { return ::open(m_name.constData(), m_flags | O_NOFOLLOW | O_CREAT | O_EXCL, 0666); });
        if (m_fd >= 0) {
            m_created = true;
            return true;
        }
        if (errno != EEXIST)
            return false; // ENOENT here means a folder on the path is missing
        // A file came and went meanwhile, or a link was put there: look again.
    }
    errno = EAGAIN;
    return false;
}

bool FileLock::lockBefore(Clock::time_point deadline)
{
    std::chrono::milliseconds pause = FirstPause;
    for (;;) {
        if (Posix::retryInterrupted([this] { return ::flock(m_fd, LOCK_EX | LOCK_NB); }) == 0)
            return true;
        if (errno != EWOULDBLOCK)
            return false;
        // NOTE: a file just made but locked first by another writer is that writer's too now.
        m_created = false;
        if (Clock::now() + pause > deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, LongestPause);
    }
}

// The path, its links followed as the writers follow them, still leads to the locked file.
bool FileLock::stillNamed() const
{
    struct stat locked;
    struct stat named;
    return ::fstat(m_fd, &locked) == 0 && ::stat(m_path.constData(), &named) == 0 && sameFile(locked, named);
}

void FileLock::close()
{
    if (m_fd < 0)
        return;
    // Explicitly: a forked child's copy of the descriptor would otherwise keep the lock.
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_created = false;
}
