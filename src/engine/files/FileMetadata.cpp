#include "FileMetadata.h"

#include <QByteArray>
#include <QByteArrayList>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// The attribute names of the file; nothing where they cannot be read. A file system without
// extended attributes has none.
std::optional<QByteArrayList> attributeNames(int fd)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(QByteArrayList()) : std::nullopt;
        QByteArray names(size, '\0');
        const ssize_t got = ::flistxattr(fd, names.data(), size_t(names.size()));
        if (got < 0 && errno == ERANGE)
            continue; // grown meanwhile
        if (got < 0)
            return std::nullopt;
        names.truncate(got);
        if (names.endsWith('\0'))
            names.chop(1);
        return names.isEmpty() ? QByteArrayList() : names.split('\0');
    }
}

std::optional<QByteArray> attributeValue(int fd, const QByteArray &name)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray value(size, '\0');
        const ssize_t got = ::fgetxattr(fd, name.constData(), value.data(), size_t(value.size()));
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return std::nullopt;
        value.truncate(got);
        return value;
    }
}

bool copyAttributes(int from, int to)
{
    const std::optional<QByteArrayList> wanted = attributeNames(from);
    const std::optional<QByteArrayList> present = attributeNames(to);
    if (!wanted || !present)
        return false;
    // A new file may have gained some of its own, such as an ACL from the folder's default.
    for (const QByteArray &name : *present) {
        if (!wanted->contains(name) && ::fremovexattr(to, name.constData()) != 0)
            return false;
    }
    for (const QByteArray &name : *wanted) {
        const std::optional<QByteArray> value = attributeValue(from, name);
        if (!value)
            return false;
        // A label the new file already carries is left alone: setting it may need a privilege.
        if (present->contains(name) && attributeValue(to, name) == value)
            continue;
        if (::fsetxattr(to, name.constData(), value->constData(), size_t(value->size()), 0) != 0)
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
