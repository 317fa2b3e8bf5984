#include "AtomicFile.h"

#include "FileMetadata.h"
#include "InPlaceWrite.h"
#include "PieceCopy.h"
#include "Posix.h"
#include "SymbolicLinks.h"
#include "TemporaryFile.h"

#include <QFile>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// NOTE: written with POSIX calls rather than QSaveFile, which keeps neither the owner nor the
// extended attributes, nor syncs the folder, nor tells the identity of the file it wrote.

namespace {

using Posix::failWrite;

// NOTE: umask() can only be read by setting it, and Qt runs threads of its own that may create a
// file in that instant; the kernel tells the mask in /proc instead. Without /proc the new file is
// the caller's alone: more private than asked is safe, more open is not.
mode_t newFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            bool ok = false;
            const mode_t mask = mode_t(line.mid(6).trimmed().toUInt(&ok, 8));
            if (line.startsWith("Umask:") && ok)
                return 0666 & ~mask;
        }
    }
    return 0600;
}

// The file to be replaced, open for reading and writing: opening it is the test of the
// caller's right to write it. Nothing is open where no file is.
struct OldFile
{
    Posix::Descriptor fd;
    struct stat status = {};
    bool exists() const { return fd.get() >= 0; }
};

void openOldFile(const QString &path, const QByteArray &target, OldFile &old)
{
    if (::stat(target.constData(), &old.status) != 0) {
        if (errno != ENOENT)
            failWrite(path, errno);
        return;
    }
    if (!S_ISREG(old.status.st_mode))
        failWrite(path, S_ISDIR(old.status.st_mode) ? EISDIR : EINVAL);
    // A file without any write bit is read-only for root too.
    if ((old.status.st_mode & 0222) == 0)
        failWrite(path, EACCES);
    // NOFOLLOW: the name was resolved; a link put there since is not followed.
    old.fd.reset(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (!old.exists())
        failWrite(path, errno);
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
    // Whether the old file is still the one this content was planned on.
    virtual bool fits(const OldFile &) const { return true; }
    // Writes it into fd from its start. False with errno set.
    virtual bool writeInto(int fd, const OldFile &old) const = 0;
    // All of it in memory, for a rewrite in place; nothing when the old file no longer fits.
    // False with errno set on a failure.
    virtual bool inMemory(const OldFile &old, std::optional<std::vector<QByteArrayView>> &pieces) = 0;
};

// Pieces in memory, with what the caller read of the old file, if anything.
class InMemory : public Content
{
public:
    InMemory(const std::vector<QByteArrayView> &pieces, const AtomicFile::ReadContent *read)
        : m_pieces(pieces)
        , m_read(read)
    {
    }

    // Copied where the old file still holds what was read, else from memory.
    bool writeInto(int fd, const OldFile &old) const override
    {
        if (!m_read || !old.exists() || m_read->bytes.size() != m_read->identity.size
            || FileAccess::identityOf(old.status) != m_read->identity)
            return Posix::writeAll(fd, m_pieces);
        if (!PieceCopy::write(fd, m_pieces, { old.fd.get(), m_read->bytes }))
            return false;
        // A writer that takes no lock may have changed the old file while it was copied; the
        // pieces in memory are what the plan holds, so they are written over the copy.
        return hasIdentity(old, m_read->identity) || Posix::writeAll(fd, m_pieces);
    }

    bool inMemory(const OldFile &, std::optional<std::vector<QByteArrayView>> &pieces) override
    {
        pieces = m_pieces;
        return true;
    }

private:
    const std::vector<QByteArrayView> &m_pieces;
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
        return PieceCopy::writeSpliced(fd, old.fd.get(), qsizetype(m_planned.size), m_splices);
    }

    bool inMemory(const OldFile &old, std::optional<std::vector<QByteArrayView>> &pieces) override
    {
        m_old.resize(qsizetype(m_planned.size));
        if (!Posix::readAt(old.fd.get(), m_old.data(), m_old.size(), 0))
            return false;
        if (!fits(old))
            return true;
        pieces = splicedPieces(m_old, m_splices);
        return true;
    }

private:
    const std::vector<ByteSplice> &m_splices;
    FileIdentity m_planned;
    QByteArray m_old; // read only for a rewrite in place
};

std::optional<FileIdentity> rewriteInPlace(const QString &path, const OldFile &old, Content &content)
{
    std::optional<std::vector<QByteArrayView>> pieces;
    if (!content.inMemory(old, pieces))
        failWrite(path, errno);
    if (!pieces)
        return std::nullopt;
    return InPlaceWrite::rewrite(path, old.fd.get(), *pieces);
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

// Nothing when the old file is no longer the one the content was planned on: nothing changed.
std::optional<FileIdentity> replace(const QString &path, Content &content)
{
    QByteArray target = QFile::encodeName(path);
    if (!SymbolicLinks::resolveTrusted(target))
        failWrite(path, errno);
    OldFile old;
    openOldFile(path, target, old);
    if (!content.fits(old))
        return std::nullopt;
    // A rename would split the links apart.
    if (old.exists() && old.status.st_nlink > 1)
        return rewriteInPlace(path, old, content);

    const QByteArray folder = Posix::folderOf(target);
    // A short name: a long file name plus a suffix must not exceed the name limit.
    TemporaryFile temporary(folder, '.' + Posix::fileNameOf(target).left(64) + '.');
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
    if (old.exists()) {
        if (!FileMetadata::copy(old.fd.get(), old.status, temporary.fd())) {
            temporary.discard();
            return rewriteInPlace(path, old, content);
        }
    } else if (::fchmod(temporary.fd(), newFileMode()) != 0) {
        failWrite(path, errno);
    }
    if (::fsync(temporary.fd()) != 0)
        failWrite(path, errno);
    if (!temporary.replace(target)) {
        const int error = errno;
        if (old.exists() && renameRefused(error)) {
            temporary.discard();
            return rewriteInPlace(path, old, content);
        }
        failWrite(path, error);
    }
    const FileIdentity identity = identityOf(temporary.fd());
    Posix::syncFolder(folder);
    return identity;
}

} // namespace

namespace AtomicFile {

FileIdentity write(const QString &path, const std::vector<QByteArrayView> &pieces)
{
    InMemory content(pieces, nullptr);
    return *replace(path, content);
}

FileIdentity write(const QString &path, const std::vector<QByteArrayView> &pieces, const ReadContent &read)
{
    InMemory content(pieces, &read);
    return *replace(path, content);
}

FileIdentity write(const QString &path, QByteArrayView bytes)
{
    return write(path, std::vector<QByteArrayView>{ bytes });
}

std::optional<FileIdentity> writeSpliced(const QString &path, const std::vector<ByteSplice> &splices,
                                         const FileIdentity &planned)
{
    Spliced content(splices, planned);
    return replace(path, content);
}

} // namespace AtomicFile
