/*
 * Small POSIX helpers shared by the file writers: a descriptor holder that closes what it owns,
 * throwers that turn an errno value into ReadError or WriteError, lexical path handling, and
 * positioned read and write loops. writeRange and writeAll treat the pieces as one concatenated
 * text addressed by offset, so a caller can write any span of it at the same offsets in the file.
 */
#include "Posix.h"

#include "IniError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <unistd.h>

namespace Posix {

Descriptor::~Descriptor()
{
    reset();
}

void Descriptor::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

void failWrite(const std::string &path, int error)
{
    throw WriteError("Unable to write to " + path, std::strerror(error));
}

void failRead(const std::string &path, int error)
{
    throw ReadError("Unable to read " + path, std::strerror(error));
}

std::string absolutePath(const std::string &path)
{
    std::string joined = path;
    // Purely lexical: empty and "." parts are dropped, ".." and links are kept as they are. Should
    // getcwd fail, a relative path is taken from the root. For example, "a//./b" in /home gives
    // "/home/a/b".
    if (path.empty() || path.front() != '/') {
        char here[PATH_MAX];
        joined = std::string(::getcwd(here, sizeof here) ? here : "") + '/' + path;
    }
    std::string absolute;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (!part.empty() && part != ".")
            absolute.append("/").append(part);
    }
    return absolute.empty() ? "/" : absolute;
}

// "x" gives ".", "/x" gives "/", "a/b" gives "a".
std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAt(int fd, std::string_view bytes, off_t offset)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = retryInterrupted(
            [&] { return ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + off_t(done)); });
        if (n < 0)
            return false;
        // Zero written with bytes still left would loop for ever; EIO gives callers that read
        // errno a reason.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

bool readAt(int fd, char *bytes, std::ptrdiff_t size, off_t offset)
{
    std::ptrdiff_t done = 0;
    while (done < size) {
        const ssize_t n =
            retryInterrupted([&] { return ::pread(fd, bytes + done, size_t(size - done), offset + off_t(done)); });
        if (n < 0)
            return false;
        // The file ended before size bytes were read.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

off_t sizeOf(const std::vector<std::string_view> &pieces)
{
    off_t size = 0;
    for (const std::string_view piece : pieces)
        size += off_t(piece.size());
    return size;
}

// For example, pieces "ab" and "cde" with from 1 and to 4: "b" is written at offset 1, then "cd"
// at offset 2.
bool writeRange(int fd, const std::vector<std::string_view> &pieces, off_t from, off_t to)
{
    off_t pieceStart = 0;
    for (const std::string_view piece : pieces) {
        // Each piece's bounds within the whole text; only its overlap with [from, to) is written.
        const off_t pieceEnd = pieceStart + off_t(piece.size());
        const off_t start = std::max(from, pieceStart);
        const off_t end = std::min(to, pieceEnd);
        if (start < end && !writeAt(fd, piece.substr(std::size_t(start - pieceStart), std::size_t(end - start)), start))
            return false;
        pieceStart = pieceEnd;
    }
    return true;
}

bool writeAll(int fd, const std::vector<std::string_view> &pieces)
{
    return writeRange(fd, pieces, 0, sizeOf(pieces));
}

} // namespace Posix
