#include "FileContents.h"

#include "LargeBuffer.h"
#include "Posix.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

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

std::optional<FileContents> read(const std::string &path, WhenLocked whenLocked)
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
