#include "TemporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TemporaryFile::TemporaryFile(int folder, const std::string &stagingName, Staging staging, mode_t mode)
    : m_folder(folder)
    , m_staging(stagingName)
    , m_stagingRule(staging)
{
    m_fd.reset(Posix::retryInterrupted([&] { return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); }));
    if (m_fd.valid())
        return;
    // No unnamed files here (an older file system, or a folder that takes no new file at all).
    const auto create = [&] {
        return Posix::retryInterrupted([&] {
            return ::openat(folder, m_staging.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode);
        });
    };
    m_fd.reset(create());
    if (!m_fd.valid() && errno == EEXIST && reclaimLeftover())
        m_fd.reset(create());
    m_named = m_fd.valid();
}

TemporaryFile::~TemporaryFile()
{
    discard();
}

std::string TemporaryFile::stagingNameFor(const std::string &name)
{
    // A short name: a long file name plus the rest must not exceed the name limit.
    return '.' + name.substr(0, 64) + ".quelmark-new";
}

void TemporaryFile::discard()
{
    m_fd.reset();
    if (m_named)
        ::unlinkat(m_folder, m_staging.c_str(), 0);
    m_named = false;
}

bool TemporaryFile::reclaimLeftover()
{
    struct stat status;
    if (m_stagingRule != Staging::ReclaimLeftover
        || ::fstatat(m_folder, m_staging.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)
        || status.st_uid != ::geteuid()) {
        errno = EEXIST;
        return false;
    }
    return ::unlinkat(m_folder, m_staging.c_str(), 0) == 0;
}

bool TemporaryFile::linkAs(const std::string &name)
{
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_fd.get());
    if (::linkat(AT_FDCWD, self, m_folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT) // no /proc: the direct way, where privileges allow it
        return false;
    return ::linkat(m_fd.get(), "", m_folder, name.c_str(), AT_EMPTY_PATH) == 0;
}

bool TemporaryFile::stage()
{
    if (m_named)
        return true;
    // NOTE: an unnamed file gets its staging name only here, just before the rename.
    m_named = linkAs(m_staging) || (errno == EEXIST && reclaimLeftover() && linkAs(m_staging));
    return m_named;
}

bool TemporaryFile::replace(const std::string &name)
{
    if (!stage())
        return false;
    if (::renameat(m_folder, m_staging.c_str(), m_folder, name.c_str()) != 0)
        return false;
    m_named = false;
    return true;
}

bool TemporaryFile::publish(const std::string &name)
{
    if (!m_named)
        return linkAs(name);
    if (name == m_staging) {
        m_named = false;
        return true;
    }
    if (::renameat2(m_folder, m_staging.c_str(), m_folder, name.c_str(), RENAME_NOREPLACE) == 0) {
        m_named = false;
        return true;
    }
    if (errno != EINVAL)
        return false;
    // A file system without the no-replace rename: a link fails where the name is taken.
    if (::linkat(m_folder, m_staging.c_str(), m_folder, name.c_str(), 0) != 0)
        return false;
    ::unlinkat(m_folder, m_staging.c_str(), 0);
    m_named = false;
    return true;
}
