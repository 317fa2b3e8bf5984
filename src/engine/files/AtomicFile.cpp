#include "AtomicFile.h"

#include "FileMetadata.h"
#include "InPlaceWrite.h"
#include "Posix.h"
#include "RecoveryCopy.h"
#include "SplicedCopy.h"
#include "SymbolicLinks.h"
#include "TemporaryFile.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// NOTE: written with POSIX calls rather than QSaveFile, which keeps neither the owner nor the
// extended attributes, nor syncs the folder, nor tells the identity of the file it wrote.

namespace {

using Posix::failWrite;

// The file to be replaced, open for reading and writing: opening it is the test of the
// caller's right to write it. Nothing is open where no file is.
struct OldFile
{
    Posix::Descriptor fd;
    struct stat status = {};
    bool exists() const { return fd.get() >= 0; }
};

void openOldFile(const std::string &path, const SymbolicLinks::Place &place, OldFile &old)
{
    const int folder = place.folder.get();
    if (::fstatat(folder, place.name.c_str(), &old.status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            failWrite(path, errno);
        return;
    }
    if (S_ISLNK(old.status.st_mode))
        failWrite(path, EACCES); // put there since the links were checked
    if (!S_ISREG(old.status.st_mode))
        failWrite(path, S_ISDIR(old.status.st_mode) ? EISDIR : EINVAL);
    // A file without any write bit is read-only for root too.
    if ((old.status.st_mode & 0222) == 0)
        failWrite(path, EACCES);
    old.fd.reset(::openat(folder, place.name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (!old.exists())
        failWrite(path, errno == ELOOP ? EACCES : errno);
    if (::fstat(old.fd.get(), &old.status) != 0)
        failWrite(path, errno);
    if (!S_ISREG(old.status.st_mode))
        failWrite(path, EINVAL);
}

// Whether a failed rename leaves the file itself writable: a mount point, a folder that
// allows no renames.
bool renameRefused(int error)
{
    return error == EBUSY || error == EXDEV || error == EPERM || error == EACCES;
}

bool hasIdentity(const OldFile &old, const FileIdentity &identity)
{
    struct stat now;
    return ::fstat(old.fd.get(), &now) == 0 && FileAccess::identityOf(now) == identity;
}

// What the new file holds, and how it gets there.
class Content
{
public:
    virtual ~Content() = default;
    // Whether the old file (or its absence) is still what this content was planned on.
    virtual bool fits(const OldFile &old) const = 0;
    // Writes it into fd from its start. False with errno set.
    virtual bool writeInto(int fd, const OldFile &old) const = 0;
    // The old file's bytes and all of the new content, in memory, for a rewrite in place. False
    // with errno set.
    virtual bool inMemory(const OldFile &old, std::string_view &oldBytes, std::vector<std::string_view> &pieces) = 0;

protected:
    // The old file read whole into m_old, its first size bytes.
    bool readOld(const OldFile &old, std::size_t size)
    {
        m_oldBuffer = std::make_unique_for_overwrite<char[]>(size);
        m_old = std::string_view(m_oldBuffer.get(), size);
        return Posix::readAt(old.fd.get(), m_oldBuffer.get(), std::ptrdiff_t(size), 0);
    }

    std::string_view m_old; // read only for a rewrite in place

private:
    std::unique_ptr<char[]> m_oldBuffer;
};

// Pieces in memory, planned on what the caller read of the old file, if anything.
class InMemory : public Content
{
public:
    InMemory(const std::vector<std::string_view> &pieces, const AtomicFile::ReadContent *read)
        : m_pieces(pieces)
        , m_read(read)
    {
    }

    bool fits(const OldFile &old) const override
    {
        if (!m_read)
            return true;
        if (!m_read->identity)
            return !old.exists();
        return old.exists() && hasIdentity(old, *m_read->identity);
    }

    // From memory: measured, a copy of the kept runs in the kernel saved nothing.
    bool writeInto(int fd, const OldFile &) const override
    {
        return Posix::writeAll(fd, m_pieces);
    }

    bool inMemory(const OldFile &old, std::string_view &oldBytes, std::vector<std::string_view> &pieces) override
    {
        pieces = m_pieces;
        if (holdsReadBytes(old)) {
            oldBytes = m_read->bytes;
            return true;
        }
        if (!readOld(old, std::size_t(old.status.st_size)))
            return false;
        oldBytes = m_old;
        return true;
    }

private:
    bool holdsReadBytes(const OldFile &old) const
    {
        return m_read && m_read->identity && old.exists() && std::int64_t(m_read->bytes.size()) == m_read->identity->size
            && FileAccess::identityOf(old.status) == *m_read->identity;
    }

    const std::vector<std::string_view> &m_pieces;
    const AtomicFile::ReadContent *m_read;
};

// The old file's own bytes with splices made: true only of the version it was planned on.
class Spliced : public Content
{
public:
    Spliced(const std::vector<ByteSplice> &splices, const FileIdentity &planned)
        : m_splices(splices)
        , m_planned(planned)
    {
    }

    bool fits(const OldFile &old) const override
    {
        return old.exists() && hasIdentity(old, m_planned);
    }

    bool writeInto(int fd, const OldFile &old) const override
    {
        return SplicedCopy::write(fd, old.fd.get(), std::ptrdiff_t(m_planned.size), m_splices);
    }

    bool inMemory(const OldFile &old, std::string_view &oldBytes, std::vector<std::string_view> &pieces) override
    {
        if (!readOld(old, std::size_t(m_planned.size)))
            return false;
        oldBytes = m_old;
        pieces = splicedPieces(m_old, m_splices);
        return true;
    }

private:
    const std::vector<ByteSplice> &m_splices;
    FileIdentity m_planned;
};

std::optional<FileIdentity> rewriteInPlace(const std::string &path, const OldFile &old, Content &content)
{
    std::string_view oldBytes;
    std::vector<std::string_view> pieces;
    const bool read = content.inMemory(old, oldBytes, pieces);
    // A file that shrank or changed meanwhile is no reason to fail: it is planned again.
    if (!content.fits(old))
        return std::nullopt;
    if (!read)
        failWrite(path, errno);
    return InPlaceWrite::rewrite(path, old.fd.get(), old.status, oldBytes, pieces, [&] { return content.fits(old); });
}

FileIdentity identityOf(int fd)
{
    struct stat now;
    if (::fstat(fd, &now) != 0) {
        // The write succeeded; an identity that matches nothing makes the next read look again.
        return FileIdentity();
    }
    return FileAccess::identityOf(now);
}

// Nothing when the old file is no longer the one the content was planned on, or a new file
// found its name taken: nothing changed.
std::optional<FileIdentity> replace(const std::string &path, Content &content)
{
    const std::optional<SymbolicLinks::Place> place = SymbolicLinks::trustedPlace(path);
    if (!place)
        failWrite(path, errno);
    OldFile old;
    openOldFile(path, *place, old);
    if (!content.fits(old))
        return std::nullopt;
    // A rename would split the links apart.
    if (old.exists() && old.status.st_nlink > 1)
        return rewriteInPlace(path, old, content);

    const int folder = place->folder.get();
    // A new file is made as an open() would make it; a replacement is the caller's alone until it
    // takes the old file's owner and mode.
    TemporaryFile temporary(folder, TemporaryFile::stagingNameFor(place->name), TemporaryFile::Staging::ReclaimLeftover,
                            old.exists() ? 0600 : 0666);
    if (!temporary.valid()) {
        if (old.exists())
            return rewriteInPlace(path, old, content);
        failWrite(path, errno);
    }
    const bool written = content.writeInto(temporary.fd(), old);
    // A writer that takes no lock may have changed the old file meanwhile.
    if (!content.fits(old))
        return std::nullopt;
    if (!written)
        failWrite(path, errno);
    // After the bytes: writing clears set-user-ID bits and file capabilities.
    if (old.exists() && !FileMetadata::copy(old.fd.get(), old.status, temporary.fd())) {
        temporary.discard();
        return rewriteInPlace(path, old, content);
    }
    if (::fsync(temporary.fd()) != 0)
        failWrite(path, errno);
    // A new file takes no name that another has taken meanwhile.
    if (!(old.exists() ? temporary.replace(place->name) : temporary.publish(place->name))) {
        const int error = errno;
        if (!old.exists() && error == EEXIST)
            return std::nullopt;
        if (old.exists() && renameRefused(error)) {
            temporary.discard();
            return rewriteInPlace(path, old, content);
        }
        failWrite(path, error);
    }
    const FileIdentity identity = identityOf(temporary.fd());
    ::fsync(folder);
    if (old.exists())
        RecoveryCopy::removeAll(old.status); // those of writers killed before they were done
    return identity;
}

} // namespace

namespace AtomicFile {

FileIdentity write(const std::string &path, const std::vector<std::string_view> &pieces)
{
    InMemory content(pieces, nullptr);
    // Planned on nothing, it replaces whatever is there: a file that came meanwhile too.
    constexpr int MostTries = 8;
    for (int tries = 0; tries < MostTries; ++tries) {
        if (const std::optional<FileIdentity> written = replace(path, content))
            return *written;
    }
    failWrite(path, EEXIST);
}

std::optional<FileIdentity> write(const std::string &path, const std::vector<std::string_view> &pieces, const ReadContent &read)
{
    InMemory content(pieces, &read);
    return replace(path, content);
}

FileIdentity write(const std::string &path, std::string_view bytes)
{
    return write(path, std::vector<std::string_view>{ bytes });
}

std::optional<FileIdentity> writeSpliced(const std::string &path, const std::vector<ByteSplice> &splices,
                                         const FileIdentity &planned)
{
    Spliced content(splices, planned);
    return replace(path, content);
}

} // namespace AtomicFile
