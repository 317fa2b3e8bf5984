#include "FileMetadata.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// The attribute names of the file; nothing where they cannot be read. A file system without
// extended attributes has none.
using Names = std::vector<std::string>;

// The list splits at each zero byte; the one that ends it starts no further name.
Names splitNames(const std::string &names)
{
    Names split;
    if (names.empty())
        return split;
    for (std::size_t from = 0;;) {
        const std::size_t zero = names.find('\0', from);
        split.push_back(names.substr(from, zero == std::string::npos ? std::string::npos : zero - from));
        if (zero == std::string::npos)
            return split;
        from = zero + 1;
    }
}

std::optional<Names> attributeNames(int fd)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(Names()) : std::nullopt;
        std::string names(std::size_t(size), '\0');
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got < 0 && errno == ERANGE)
            continue; // grown meanwhile
        if (got < 0)
            return std::nullopt;
        names.resize(std::size_t(got));
        if (!names.empty() && names.back() == '\0')
            names.pop_back();
        return splitNames(names);
    }
}

std::optional<std::string> attributeValue(int fd, const std::string &name)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::string value(std::size_t(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return std::nullopt;
        value.resize(std::size_t(got));
        return value;
    }
}

bool contains(const Names &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool copyAttributes(int from, int to)
{
    const std::optional<Names> wanted = attributeNames(from);
    const std::optional<Names> present = attributeNames(to);
    if (!wanted || !present)
        return false;
    // A new file may have gained some of its own, such as an ACL from the folder's default.
    for (const std::string &name : *present) {
        if (!contains(*wanted, name) && ::fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    for (const std::string &name : *wanted) {
        const std::optional<std::string> value = attributeValue(from, name);
        if (!value)
            return false;
        // A label the new file already carries is left alone: setting it may need a privilege.
        if (contains(*present, name) && attributeValue(to, name) == value)
            continue;
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0)
            return false;
    }
    return true;
}

} // namespace

namespace FileMetadata {

bool copy(int from, const struct stat &old, int to)
{
    // Owner first: chown clears the set-user-ID bits that fchmod then restores.
    struct stat now;
    if (::fstat(to, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(to, old.st_uid, old.st_gid) != 0)
        return false;
    const mode_t mode = old.st_mode & 07777;
    if (::fchmod(to, mode) != 0 || !copyAttributes(from, to))
        return false;
    // NOTE: setting an ACL sets the group bits to its mask, which equals the old file's group
    // bits; the mode once more makes sure, then the result is checked as a whole.
    return ::fchmod(to, mode) == 0 && ::fstat(to, &now) == 0 && now.st_mode == old.st_mode
        && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
}

} // namespace FileMetadata
