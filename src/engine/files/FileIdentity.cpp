#include "FileIdentity.h"

#include "FileLock.h"
#include "IniError.h"
#include "LargeBuffer.h"
#include "Posix.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool missing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

// Reads to the end: the size from fstat is a hint, the file may grow or shrink meanwhile.
bool readAll(int fd, qint64 sizeHint, QByteArray &bytes)
{
    // One byte more than the hint, so that the end shows without growing the buffer.
    bytes = LargeBuffer::uninitialized(qsizetype(sizeHint) + 1);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            QByteArray larger = LargeBuffer::uninitialized(bytes.size() * 2);
            std::memcpy(larger.data(), bytes.constData(), size_t(used));
            bytes = std::move(larger);
        }
        const ssize_t n =
            Posix::retryInterrupted([&] { return ::read(fd, bytes.data() + used, size_t(bytes.size() - used)); });
        if (n < 0)
            return false;
        if (n == 0)
            break;
        used += n;
    }
    // Only a file that shrank meanwhile leaves much unused; squeeze() copies the bytes.
    const bool wasteful = used < bytes.size() / 2;
    bytes.truncate(used);
    if (wasteful)
        bytes.squeeze();
    return true;
}

} // namespace

namespace FileAccess {

FileIdentity identityOf(const struct stat &st)
{
    FileIdentity id;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.modifiedSeconds = qint64(st.st_mtim.tv_sec);
    id.modifiedNanoseconds = qint64(st.st_mtim.tv_nsec);
    id.changedSeconds = qint64(st.st_ctim.tv_sec);
    id.changedNanoseconds = qint64(st.st_ctim.tv_nsec);
    return id;
}

std::optional<FileIdentity> identify(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (missing(errno))
            return std::nullopt;
        Posix::failRead(path, errno);
    }
    return identityOf(st);
}

std::optional<OpenFile> open(const QString &path, WhenLocked whenLocked)
{
    // O_NONBLOCK: opening a FIFO must not hang; it is refused below like any non-file.
    Posix::Descriptor fd(Posix::retryInterrupted(
        [&] { return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
    if (!fd.valid()) {
        if (missing(errno))
            return std::nullopt;
        Posix::failRead(path, errno);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        Posix::failRead(path, errno);
    if (S_ISDIR(st.st_mode))
        Posix::failRead(path, EISDIR);
    if (!S_ISREG(st.st_mode))
        Posix::failRead(path, EINVAL);
    if (!FileLock::shareForReading(fd.get(), st)) {
        if (whenLocked == WhenLocked::Refuse)
            throw ReadError("Unable to read " + path.toStdString(), "Locked by another program");
        std::fprintf(stderr, "%s: reading %s while another program holds its lock\n", program_invocation_short_name,
                     QFile::encodeName(path).constData());
    }
    // The identity it has now that no writer that locks is at work on it.
    if (::fstat(fd.get(), &st) != 0)
        Posix::failRead(path, errno);
    return OpenFile{ std::move(fd), identityOf(st) };
}

std::optional<FileContents> read(const QString &path, WhenLocked whenLocked)
{
    const std::optional<OpenFile> file = open(path, whenLocked);
    if (!file)
        return std::nullopt;
    FileContents contents;
    if (!readAll(file->fd.get(), file->identity.size, contents.bytes))
        Posix::failRead(path, errno);
    // The identity from before the read: if the file changed meanwhile, the next look differs
    // from it and reads again.
    contents.identity = file->identity;
    return contents;
}

} // namespace FileAccess
