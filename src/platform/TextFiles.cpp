#include "TextFiles.h"

#include "FileLock.h"
#include "IniText.h"
#include "Posix.h"
#include "TemporaryFile.h"
#include "TextEncoding.h"
#include "Utf16Text.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Old writers marked the end of a text file with this byte. Only a run of it at the very end is
// such a mark: a byte 26 with text after it belongs to that text.
constexpr char EndOfFileMark = 26;
constexpr qint64 MarkScanBlock = 4096;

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

bool isLineBreak(char32_t c)
{
    return c == '\n' || c == '\r';
}

[[noreturn]] void failWith(int errnoValue, const QString &path, MissingPart missing = MissingPart::Folder)
{
    throw InOutError(inOutErrorCode(errnoValue, missing), path);
}

// Where the file's text ends: before the run of end-of-file marks that ends the file, if any.
// lastTextByte gets the byte before that place. -1 with errno set when the file cannot be read.
qint64 endBeforeMarks(int fd, qint64 size, char &lastTextByte)
{
    QByteArray block;
    qint64 end = size;
    while (end > 0) {
        const qint64 from = std::max<qint64>(0, end - MarkScanBlock);
        block.resize(end - from);
        // EIO where the file shrank under the lock: another writer that does not lock.
        if (!Posix::readAt(fd, block.data(), block.size(), off_t(from)))
            return -1;
        qsizetype text = block.size();
        while (text > 0 && block[text - 1] == EndOfFileMark)
            --text;
        end = from + text;
        if (text > 0) {
            lastTextByte = block[text - 1];
            break;
        }
    }
    return end;
}

// The lines, each with CR LF, in one buffer, so that one write loop sees any failure before
// any of it counts as done. A line break goes first where the text ends without one, else the
// first line would join the file's last one.
QByteArray payloadFor(const QByteArrayList &lines, bool textEndsWithoutBreak)
{
    const bool breakFirst = !lines.isEmpty() && textEndsWithoutBreak;
    qsizetype size = breakFirst ? 2 : 0;
    for (const QByteArray &line : lines)
        size += line.size() + 2;
    QByteArray payload;
    payload.reserve(size);
    if (breakFirst)
        payload.append("\r\n");
    for (const QByteArray &line : lines)
        payload.append(line).append("\r\n");
    return payload;
}

// The kind of the file's text, by its first bytes; errno 0, or set when they could not be read.
TextEncoding::Kind encodingOf(int fd, qint64 size)
{
    char first[TextEncoding::Telling];
    const qint64 got = std::min<qint64>(size, sizeof first);
    if (got > 0 && !Posix::readAt(fd, first, got, 0))
        return TextEncoding::Kind::Bytes;
    // Also after a read that a signal interrupted and that then succeeded.
    errno = 0;
    return TextEncoding::of(std::string_view(first, size_t(got)));
}

// The last code unit of a UTF-16 file of an even size; false with errno set on failure.
bool lastUtf16Unit(int fd, qint64 size, Utf16Text::ByteOrder order, char32_t &unit)
{
    quint8 bytes[2];
    if (!Posix::readAt(fd, reinterpret_cast<char *>(bytes), sizeof bytes, off_t(size - 2)))
        return false;
    unit = order == Utf16Text::ByteOrder::LittleEndian ? char32_t(bytes[0] | bytes[1] << 8)
                                                        : char32_t(bytes[0] << 8 | bytes[1]);
    return true;
}

// A missing file appears only complete, as a new file of the user's would: a writer stopped
// before it is done leaves nothing.
void createTextFile(const SymbolicLinks::Place &place, const QByteArray &payload, const QString &path)
{
    const int folder = place.folder.get();
    TemporaryFile file(folder, TemporaryFile::stagingNameFor(place.name), TemporaryFile::Staging::ReclaimLeftover, 0666);
    if (!file.valid() || !Posix::writeAll(file.fd(), { IniText::bytesOf(payload) })
        || Posix::retryInterrupted([&] { return ::fsync(file.fd()); }) != 0 || !file.publish(place.name))
        failWith(errno, path);
    ::fsync(folder);
}

// A file the lines cannot be added to as text of its own kind; nothing is written.
[[noreturn]] void refuse(const QString &path, const std::string &why)
{
    throw WriteError("Unable to write to " + path.toStdString(), why);
}

} // namespace

InOutError::InOutError(int code, const QString &path)
    : IniError(messageFor(code))
    , m_code(code)
    , m_path(path)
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

void appendToTextFile(const QByteArrayList &lines, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.contains('\0'))
        throw InOutError(InvalidFilename, path); // the system would silently cut the name there
    FileLock lock(name.toStdString(), FileLock::Access::ReadWrite, FileLock::DanglingLink::Refuse);
    if (!lock.acquire()) {
        if (errno == EWOULDBLOCK)
            throw InOutError(AccessDenied, path);
        // ENOENT with something at the name: a link to nowhere; else a folder on the path is missing.
        struct stat entry = {};
        const bool linkToNowhere = errno == ENOENT && ::lstat(name.constData(), &entry) == 0;
        failWith(errno, path, linkToNowhere ? MissingPart::File : MissingPart::Folder);
    }
    if (lock.descriptor() < 0)
        return createTextFile(lock.place(), payloadFor(lines, false), path);
    const int fd = lock.descriptor();

    // Where writing starts, and the bytes cut from there; restoring them undoes the append.
    qint64 start = -1;
    QByteArray cutTail;
    const auto mendAndThrow = [&](int code) {
        if (start >= 0) {
            Posix::retryInterrupted([&] { return ::ftruncate(fd, off_t(start)); });
            Posix::writeAt(fd, IniText::bytesOf(cutTail), off_t(start));
            Posix::retryInterrupted([&] { return ::fsync(fd); });
        }
        throw InOutError(code, path);
    };

    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        mendAndThrow(inOutErrorCode(errno));
    if (!S_ISREG(status.st_mode))
        mendAndThrow(AccessDenied); // a device or pipe is no text file to append to

    const TextEncoding::Kind encoding = encodingOf(fd, status.st_size);
    if (errno != 0)
        mendAndThrow(inOutErrorCode(errno));
    // Lines of another kind would spoil the text, and nothing here knows how to write its own.
    if (const std::string why = TextEncoding::refusal(encoding, TextEncoding::Access::Write); !why.empty())
        refuse(path, why);
    const std::optional<Utf16Text::ByteOrder> utf16 = Utf16Text::byteOrder(encoding);
    QByteArray payload;
    if (utf16) {
        // Eight-bit lines would leave the file no longer UTF-16: they go in its own byte order.
        if (status.st_size % 2 != 0)
            refuse(path, "not valid UTF-16 text: an odd number of bytes");
        char32_t lastUnit = 0;
        if (!lastUtf16Unit(fd, status.st_size, *utf16, lastUnit))
            mendAndThrow(inOutErrorCode(errno));
        start = status.st_size;
        const QByteArray eightBit = payloadFor(lines, status.st_size > 2 && !isLineBreak(lastUnit));
        const std::optional<QByteArray> encoded = Utf16Text::fromUtf8({ IniText::bytesOf(eightBit) }, *utf16);
        if (!encoded)
            refuse(path, "the text is not valid UTF-8");
        payload = *encoded;
    } else {
        char lastTextByte = 0;
        const qint64 textEnd = endBeforeMarks(fd, status.st_size, lastTextByte);
        if (textEnd < 0)
            mendAndThrow(inOutErrorCode(errno));
        start = textEnd;
        if (textEnd < status.st_size) {
            cutTail = QByteArray(status.st_size - textEnd, EndOfFileMark);
            if (Posix::retryInterrupted([&] { return ::ftruncate(fd, off_t(start)); }) != 0)
                mendAndThrow(inOutErrorCode(errno));
        }
        payload = payloadFor(lines, textEnd > 0 && !isLineBreak(lastTextByte));
    }

    if (!Posix::writeAt(fd, IniText::bytesOf(payload), off_t(start)))
        mendAndThrow(inOutErrorCode(errno));
    if (Posix::retryInterrupted([fd] { return ::fsync(fd); }) != 0)
        mendAndThrow(inOutErrorCode(errno));
    // NOTE: closing a copy flushes as a last close does (network file systems report late write
    // errors there) and keeps the descriptor the mend needs.
    const int copy = ::dup(fd);
    if (copy < 0 || ::close(copy) != 0)
        mendAndThrow(inOutErrorCode(errno));
}
