#include "RecoveryCopy.h"

#include "Posix.h"
#include "TemporaryFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray cacheFolder()
{
    const char *cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return cache;
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return QByteArray(home) + "/.cache";
    const struct passwd *user = ::getpwuid(::geteuid());
    return user && user->pw_dir ? QByteArray(user->pw_dir) + "/.cache" : QByteArray();
}

bool makeFolder(const QByteArray &folder)
{
    return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

// Where no cache folder can be had (a system user without a home): a folder of the user's own
// in the temporary folder, which no one else may have made or may enter.
QByteArray privateTemporaryFolder()
{
    const char *temporary = std::getenv("TMPDIR");
    const QByteArray folder = (temporary && temporary[0] == '/' ? QByteArray(temporary) : QByteArray("/tmp"))
        + "/quelmark-" + QByteArray::number(::geteuid());
    struct stat st;
    if (!makeFolder(folder) || ::lstat(folder.constData(), &st) != 0)
        return QByteArray();
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        errno = EACCES;
        return QByteArray();
    }
    return folder;
}

QByteArray cacheSubfolder()
{
    const QByteArray cache = cacheFolder();
    if (cache.isEmpty() || !makeFolder(cache) || !makeFolder(cache + "/quelmark"))
        return QByteArray();
    return cache + "/quelmark";
}

// The path of a complete copy of bytes in folder; empty with errno set where none could be made.
QByteArray keepCopy(const QByteArray &folder, const QByteArray &fileName, QByteArrayView bytes)
{
    if (folder.isEmpty())
        return QByteArray();
    // Named only once complete: a copy cut short is no copy.
    TemporaryFile copy(folder, fileName.left(64) + '.');
    if (!copy.valid() || ::fchmod(copy.fd(), 0600) != 0 || !Posix::writeAll(copy.fd(), { bytes })
        || ::fsync(copy.fd()) != 0 || !copy.keep())
        return QByteArray();
    Posix::syncFolder(folder);
    return copy.name();
}

} // namespace

RecoveryCopy::RecoveryCopy(const QByteArray &fileName, QByteArrayView bytes)
    : m_path(keepCopy(cacheSubfolder(), fileName, bytes))
{
    if (m_path.isEmpty())
        m_path = keepCopy(privateTemporaryFolder(), fileName, bytes);
}

void RecoveryCopy::remove()
{
    if (made())
        ::unlink(m_path.constData());
    m_path.clear();
}
