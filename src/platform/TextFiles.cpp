#include "TextFiles.h"

#include "SymbolicLinks.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Old writers marked the end of a text file with this byte, padding their final block after it.
constexpr char EndOfFileMark = 26;
constexpr qint64 MarkWindow = 128;

constexpr int FileNotFound = 2;
constexpr int InvalidFilename = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int DiskFull = 112;
constexpr int DeviceError = 1117;

std::string messageFor(int code)
{
    switch (code) {
    case FileNotFound: return "File not found";
    case InvalidFilename: return "Invalid filename";
    case TooManyOpenFiles: return "Too many open files";
    case AccessDenied: return "File access denied";
    default: return "I/O error " + std::to_string(code);
    }
}

template <typename Call>
auto retryInterrupted(Call call)
{
    auto result = call();
    while (result == -1 && errno == EINTR)
        result = call();
    return result;
}

[[noreturn]] void failWith(int errnoValue, MissingPart missing = MissingPart::Folder)
{
    throw InOutError(inOutErrorCode(errnoValue, missing));
}

struct Target
{
    int fd;
    bool created;
};

// Opens the file at name, or creates it when nothing is there. O_EXCL tells the two cases
// apart, so that a failure removes only a file this call made. A link another user planted in a
// shared sticky folder is refused.
Target openTarget(const char *name)
{
    QByteArray resolved = name;
    if (!SymbolicLinks::resolveTrusted(resolved))
        failWith(errno);
    const bool linked = resolved != name;
    for (int attempt = 0;; ++attempt) {
        // NOFOLLOW: the links were checked; one put there since is not followed.
        int fd = retryInterrupted(
            [&] { return ::open(resolved.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW); });
        if (fd >= 0)
            return {fd, false};
        if (errno == ELOOP)
            failWith(EACCES);
        if (errno != ENOENT)
            failWith(errno);
        if (linked)
            failWith(ENOENT, MissingPart::File); // a link to nowhere
        fd = retryInterrupted([name] { return ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
        if (fd >= 0)
            return {fd, true};
        if (errno != EEXIST)
            failWith(errno); // ENOENT here means a folder on the path is missing
        // Something is there that cannot be opened: a link to nowhere, or a file removed meanwhile.
        if (attempt > 0)
            failWith(ENOENT, MissingPart::File);
    }
}

// False with errno set when the bytes could not all be written.
bool writeAll(int fd, const QByteArray &bytes, qint64 offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = retryInterrupted([&] {
            return ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        });
        if (written < 0)
            return false;
        if (written == 0) {
            errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

// Removes the file this call created, unless another file has taken its name meanwhile.
void removeCreated(const char *name, int fd)
{
    struct stat opened = {};
    struct stat named = {};
    if (::fstat(fd, &opened) == 0 && ::lstat(name, &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino)
        ::unlink(name);
}

} // namespace

InOutError::InOutError(int code)
    : IniError(messageFor(code))
    , m_code(code)
{
}

// Linux errors onto the table's codes:
//   ENOENT: 2 when the file itself is missing, 3 when a folder on its path is;
//   ENOTDIR, ENAMETOOLONG, EINVAL: 3, the folder or the name is not usable;
//   EMFILE, ENFILE: 4;
//   EACCES, EPERM, EROFS, EISDIR, ETXTBSY: 5, as is a lock held by another writer;
//   ENOSPC, EDQUOT: 112, the table's full-disk code;
//   EIO: 1117, the table's device-error code, since its own number 5 would read "File access denied";
//   any other: the errno value itself, shown as "I/O error <n>" (EINTR is retried, never reported).
int inOutErrorCode(int errnoValue, MissingPart missing)
{
    switch (errnoValue) {
    case ENOENT:
        return missing == MissingPart::File ? FileNotFound : InvalidFilename;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
        return InvalidFilename;
    case EMFILE:
    case ENFILE:
        return TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return AccessDenied;
    case ENOSPC:
    case EDQUOT:
        return DiskFull;
    case EIO:
        return DeviceError;
    default:
        return errnoValue;
    }
}

void appendLinesToFile(const QByteArrayList &lines, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.contains('\0'))
        throw InOutError(InvalidFilename); // the system would silently cut the name there
    const Target target = openTarget(name.constData());
    const int fd = target.fd;

    // Where writing starts, and the bytes cut from there; restoring them undoes the append.
    qint64 start = -1;
    QByteArray cutTail;
    const auto mendAndThrow = [&](int code) {
        if (target.created) {
            removeCreated(name.constData(), fd);
        } else if (start >= 0) {
            retryInterrupted([&] { return ::ftruncate(fd, off_t(start)); });
            writeAll(fd, cutTail, start);
            retryInterrupted([&] { return ::fsync(fd); });
        }
        ::close(fd);
        throw InOutError(code);
    };

    // Advisory, so cooperating writers do not interleave; readers are not kept out.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            // NOTE: a file just created and already locked is another writer's now: leave it be.
            ::close(fd);
            throw InOutError(AccessDenied);
        }
        mendAndThrow(inOutErrorCode(errno));
    }

    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        mendAndThrow(inOutErrorCode(errno));
    if (!S_ISREG(status.st_mode))
        mendAndThrow(AccessDenied); // a device or pipe is no text file to append to

    const qint64 windowStart = std::max<qint64>(0, status.st_size - MarkWindow);
    QByteArray window(status.st_size - windowStart, Qt::Uninitialized);
    const ssize_t got = retryInterrupted(
        [&] { return ::pread(fd, window.data(), size_t(window.size()), off_t(windowStart)); });
    if (got < 0)
        mendAndThrow(inOutErrorCode(errno));
    window.truncate(got);
    const qsizetype mark = window.indexOf(EndOfFileMark);
    start = windowStart + (mark < 0 ? window.size() : mark);
    if (mark >= 0) {
        cutTail = window.mid(mark);
        if (retryInterrupted([&] { return ::ftruncate(fd, off_t(start)); }) != 0)
            mendAndThrow(inOutErrorCode(errno));
    }

    // One buffer and one write loop: a failure is seen before any of it counts as done.
    qsizetype payloadSize = 0;
    for (const QByteArray &line : lines)
        payloadSize += line.size() + 2;
    QByteArray payload;
    payload.reserve(payloadSize);
    for (const QByteArray &line : lines)
        payload.append(line).append("\r\n");

    if (!writeAll(fd, payload, start))
        mendAndThrow(inOutErrorCode(errno));
    if (retryInterrupted([fd] { return ::fsync(fd); }) != 0)
        mendAndThrow(inOutErrorCode(errno));
    // NOTE: closing a copy flushes as a last close does (network file systems report late write
    // errors there) and keeps the descriptor the mend needs.
    const int copy = ::dup(fd);
    if (copy < 0 || ::close(copy) != 0)
        mendAndThrow(inOutErrorCode(errno));
    ::close(fd);
}
