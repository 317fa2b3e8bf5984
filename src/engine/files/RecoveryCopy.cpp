#include "RecoveryCopy.h"

#include "Posix.h"
#include "SymbolicLinks.h"
#include "TemporaryFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Folders { Make, Existing };

std::string cacheFolder()
{
    const char *cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return cache;
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache";
    const struct passwd *user = ::getpwuid(::geteuid());
    return user && user->pw_dir ? std::string(user->pw_dir) + "/.cache" : std::string();
}

// The entry of the parent folder, opened as a folder if it is a real one (not a link) of the
// caller's that no one else may write to, or, where closed, even enter.
Posix::Descriptor ownFolder(int parent, const std::string &name, bool closed, Folders folders)
{
    if (folders == Folders::Make && ::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        return Posix::Descriptor();
    Posix::Descriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
Posix::Descriptor ownFolderAt(const std::string &path, bool closed, Folders folders)
{
    if (path.empty())
        return Posix::Descriptor();
    const std::optional<SymbolicLinks::Place> place = SymbolicLinks::trustedPlace(path);
    return place ? ownFolder(place->folder.get(), place->name, closed, folders) : Posix::Descriptor();
}

std::string cacheFolderPath()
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
std::string privateTemporaryFolderPath()
{
    const char *temporary = std::getenv("TMPDIR");
    return (temporary && temporary[0] == '/' ? std::string(temporary) : std::string("/tmp")) + "/quelmark-"
        + std::to_string(::geteuid());
}

Posix::Descriptor privateTemporaryFolder(Folders folders)
{
    return ownFolderAt(privateTemporaryFolderPath(), true, folders);
}

// What tells copies of one file from others': the file, whatever its names.
std::string keyOf(const struct stat &file)
{
    return std::to_string(std::uint64_t(file.st_dev)) + '-' + std::to_string(std::uint64_t(file.st_ino));
}

std::string randomEnd()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<int> letter(0, int(sizeof letters) - 2);
    std::string end;
    for (int i = 0; i < 6; ++i)
        end += letters[letter(random)];
    return end;
}

// The name of a complete copy of bytes in folder; empty with errno set where none could be made.
std::string keepCopy(int folder, const std::string &prefix, std::string_view bytes)
{
    if (folder < 0)
        return std::string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + randomEnd();
        // Named only once complete: a copy cut short is no copy.
        TemporaryFile copy(folder, name, TemporaryFile::Staging::KeepOthers);
        if (!copy.valid() || ::fchmod(copy.fd(), 0600) != 0 || !Posix::writeAll(copy.fd(), { bytes })
            || ::fsync(copy.fd()) != 0)
            return std::string();
        if (copy.publish(name)) {
            ::fsync(folder);
            return name;
        }
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

bool isCopyOf(std::string_view name, const std::string &marker)
{
    constexpr std::size_t RandomEnd = 6;
    return name.size() > marker.size() + RandomEnd && name.substr(0, name.size() - RandomEnd).ends_with(marker);
}

void removeCopiesIn(int folder, const std::string &key)
{
    if (folder < 0)
        return;
    DIR *entries = ::fdopendir(::dup(folder));
    if (!entries)
        return;
    const std::string marker = '.' + key + '.';
    while (const struct dirent *entry = ::readdir(entries)) {
        if (isCopyOf(entry->d_name, marker))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
}

} // namespace

RecoveryCopy::RecoveryCopy(const std::string &fileName, const struct stat &file, std::string_view bytes)
{
    const std::string prefix = fileName.substr(0, 64) + '.' + keyOf(file) + '.';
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
        ::unlinkat(m_folder.get(), m_name.c_str(), 0);
    m_name.clear();
    m_path.clear();
}

void RecoveryCopy::removeAll(const struct stat &file)
{
    const int error = errno;
    const std::string key = keyOf(file);
    removeCopiesIn(cacheSubfolder(Folders::Existing).get(), key);
    removeCopiesIn(privateTemporaryFolder(Folders::Existing).get(), key);
    errno = error;
}
