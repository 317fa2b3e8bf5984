#include "FileLock.h"

#include "IniError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds FirstPause{ 1 };
constexpr std::chrono::milliseconds LongestPause{ 20 };

using FileKey = std::pair<dev_t, ino_t>;

// The files this process holds the write lock of: its own reads of them need no shared lock,
// which flock would refuse them.
class HeldLocks
{
public:
    void add(const FileKey &file)
    {
        const std::lock_guard guard(m_mutex);
        m_files.insert(file);
    }
    void remove(const FileKey &file)
    {
        const std::lock_guard guard(m_mutex);
        if (const auto held = m_files.find(file); held != m_files.end())
            m_files.erase(held);
    }
    bool contains(const FileKey &file)
    {
        const std::lock_guard guard(m_mutex);
        return m_files.count(file) > 0;
    }

private:
    std::mutex m_mutex;
    std::multiset<FileKey> m_files;
};

HeldLocks &heldLocks()
{
    static HeldLocks held;
    return held;
}

FileKey keyOf(const struct stat &st)
{
    return { st.st_dev, st.st_ino };
}

bool lockBefore(int fd, int operation, Clock::time_point deadline)
{
    std::chrono::milliseconds pause = FirstPause;
    for (;;) {
        if (Posix::retryInterrupted([&] { return ::flock(fd, operation | LOCK_NB); }) == 0)
            return true;
        if (errno == EBADF)
            errno = EACCES; // a folder the caller may enter but not read cannot be locked
        if (errno != EWOULDBLOCK || Clock::now() + pause > deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, LongestPause);
    }
}

// What the place names now: its status, or nothing where it names nothing.
std::optional<struct stat> namedAt(const SymbolicLinks::Place &place)
{
    struct stat named;
    if (::fstatat(place.folder.get(), place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return named;
}

bool isDanglingLink(const std::string &path)
{
    struct stat entry;
    return ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
}

} // namespace

FileLock::FileLock(const std::string &path, Access access, DanglingLink danglingLink, std::chrono::milliseconds patience)
    : m_path(path)
    // O_NONBLOCK: opening a FIFO must not hang; the callers refuse anything but a file.
    , m_flags((access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW)
    , m_danglingLink(danglingLink)
    , m_patience(patience)
{
}

FileLock::~FileLock()
{
    release();
}

bool FileLock::acquire()
{
    const Clock::time_point deadline = Clock::now() + m_patience;
    for (;;) {
        std::optional<SymbolicLinks::Place> place = SymbolicLinks::trustedPlace(m_path);
        if (!place)
            return false;
        // NOFOLLOW: the links were checked; one put there since is refused, not followed.
        Posix::Descriptor file(Posix::retryInterrupted([&] { return ::openat(place->folder.get(), place->name.c_str(), m_flags); }));
        if (file.valid()) {
            struct stat locked;
            if (!lockBefore(file.get(), LOCK_EX, deadline) || ::fstat(file.get(), &locked) != 0)
                return false;
            const std::optional<struct stat> named = namedAt(*place);
            if (named && keyOf(*named) == keyOf(locked)) {
                heldLocks().add(keyOf(locked));
                m_file = std::move(file);
                m_place = std::move(place);
                return true;
            }
            // Another writer renamed a new version over the file while this one waited: lock that.
        } else if (errno == ELOOP) {
            errno = EACCES;
            return false;
        } else if (errno != ENOENT) {
            return false;
        } else if (m_danglingLink == DanglingLink::Refuse && isDanglingLink(m_path)) {
            errno = ENOENT;
            return false;
        } else {
            if (!lockBefore(place->folder.get(), LOCK_EX, deadline))
                return false;
            if (!namedAt(*place)) {
                m_place = std::move(place);
                return true;
            }
            // A file came meanwhile: its own lock is the one to take.
        }
        if (Clock::now() > deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
    }
}

void FileLock::acquireForWriting()
{
    if (acquire())
        return;
    const int error = errno;
    throw WriteError("Unable to write to " + m_path,
                     error == EWOULDBLOCK ? "Locked by another program" : std::strerror(error));
}

void FileLock::release()
{
    if (m_file.valid()) {
        struct stat locked;
        if (::fstat(m_file.get(), &locked) == 0)
            heldLocks().remove(keyOf(locked));
        // Explicitly: a forked child's copy of the descriptor would otherwise keep the lock.
        ::flock(m_file.get(), LOCK_UN);
    } else if (m_place) {
        ::flock(m_place->folder.get(), LOCK_UN);
    }
    m_file.reset();
    m_place.reset();
}

bool FileLock::shareForReading(int fd, const struct stat &file)
{
    if (heldLocks().contains(keyOf(file)))
        return true;
    return lockBefore(fd, LOCK_SH, Clock::now() + DefaultPatience) || errno != EWOULDBLOCK;
}
