#include "RecoveryCopy.h"

#include "Posix.h"
#include "SymbolicLinks.h"
#include "TemporaryFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Folders { Make, Existing };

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

// The entry of the parent folder, opened as a folder if it is a real one (not a link) of the
// caller's that no one else may write to, or, where closed, even enter.
Posix::Descriptor ownFolder(int parent, const QByteArray &name, bool closed, Folders folders)
{
    if (folders == Folders::Make && ::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST)
        return Posix::Descriptor();
    Posix::Descriptor folder(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!folder.valid() || ::fstat(folder.get(), &status) != 0)
        return Posix::Descriptor();
    const mode_t forbidden = closed ? mode_t(077) : mode_t(S_IWGRP | S_IWOTH);
    if (status.st_uid != ::geteuid() || (status.st_mode & forbidden) != 0) {
        errno = EACCES;
        return Posix::Descriptor();
    }
    return folder;
}

// The folder at path, checked as ownFolder() checks it, its links resolved as a write's are.
Posix::Descriptor ownFolderAt(const QByteArray &path, bool closed, Folders folders)
{
    if (path.isEmpty())
        return Posix::Descriptor();
    const std::optional<SymbolicLinks::Place> place = SymbolicLinks::trustedPlace(path);
    return place ? ownFolder(place->folder.get(), place->name, closed, folders) : Posix::Descriptor();
}

QByteArray cacheFolderPath()
{
    return cacheFolder() + "/quelmark";
}

Posix::Descriptor cacheSubfolder(Folders folders)
{
    const Posix::Descriptor cache = ownFolderAt(cacheFolder(), false, folders);
    return cache.valid() ? ownFolder(cache.get(), "quelmark", true, folders) : Posix::Descriptor();
}

// Where no cache folder can be had (a system user without a home, a cache folder another user
// could change): a folder of the user's own in the temporary folder, which no one else may have
// made or may enter.
QByteArray privateTemporaryFolderPath()
{
    const char *temporary = std::getenv("TMPDIR");
    return (temporary && temporary[0] == '/' ? QByteArray(temporary) : QByteArray("/tmp")) + "/quelmark-"
        + QByteArray::number(::geteuid());
}

Posix::Descriptor privateTemporaryFolder(Folders folders)
{
    return ownFolderAt(privateTemporaryFolderPath(), true, folders);
}

// What tells copies of one file from others': the file, whatever its names.
QByteArray keyOf(const struct stat &file)
{
    return QByteArray::number(quint64(file.st_dev)) + '-' + QByteArray::number(quint64(file.st_ino));
}

QByteArray randomEnd()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray end;
    for (int i = 0; i < 6; ++i)
        end += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return end;
}

// The name of a complete copy of bytes in folder; empty with errno set where none could be made.
QByteArray keepCopy(int folder, const QByteArray &prefix, QByteArrayView bytes)
{
    if (folder < 0)
        return QByteArray();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = prefix + randomEnd();
        // Named only once complete: a copy cut short is no copy.
        TemporaryFile copy(folder, name, TemporaryFile::Staging::KeepOthers);
        if (!copy.valid() || ::fchmod(copy.fd(), 0600) != 0 || !Posix::writeAll(copy.fd(), { bytes })
            || ::fsync(copy.fd()) != 0)
            return QByteArray();
        if (copy.publish(name)) {
            ::fsync(folder);
            return name;
        }
        if (errno != EEXIST)
            return QByteArray();
    }
    return QByteArray();
}

void removeCopiesIn(int folder, const QByteArray &key)
{
    if (folder < 0)
        return;
    DIR *entries = ::fdopendir(::dup(folder));
    if (!entries)
        return;
    const QByteArray marker = '.' + key + '.';
    while (const struct dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name.size() > marker.size() + 6 && name.chopped(6).endsWith(marker))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
}

} // namespace

RecoveryCopy::RecoveryCopy(const QByteArray &fileName, const struct stat &file, QByteArrayView bytes)
{
    const QByteArray prefix = fileName.left(64) + '.' + keyOf(file) + '.';
    m_folder = cacheSubfolder(Folders::Make);
    m_name = keepCopy(m_folder.get(), prefix, bytes);
    if (made()) {
        m_path = cacheFolderPath() + '/' + m_name;
        return;
    }
    m_folder = privateTemporaryFolder(Folders::Make);
    m_name = keepCopy(m_folder.get(), prefix, bytes);
    if (made())
        m_path = privateTemporaryFolderPath() + '/' + m_name;
}

void RecoveryCopy::remove()
{
    if (made())
        ::unlinkat(m_folder.get(), m_name.constData(), 0);
    m_name.clear();
    m_path.clear();
}

void RecoveryCopy::removeAll(const struct stat &file)
{
    const int error = errno;
    const QByteArray key = keyOf(file);
    removeCopiesIn(cacheSubfolder(Folders::Existing).get(), key);
    removeCopiesIn(privateTemporaryFolder(Folders::Existing).get(), key);
    errno = error;
}
