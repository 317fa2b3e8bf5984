#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

#include <vector>

// The small pieces of POSIX file handling that the engine and the files layer share.
namespace Posix {

// Owns a file descriptor and closes it when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor();
    Descriptor(Descriptor &&other) noexcept
        : m_fd(other.m_fd)
    {
        other.m_fd = -1;
    }
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            reset(other.m_fd);
            other.m_fd = -1;
        }
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1);

private:
    int m_fd;
};

// Calls again while the call fails with EINTR: a signal is no reason to give up.
template <typename Call>
auto retryInterrupted(Call call)
{
    auto result = call();
    while (result == -1 && errno == EINTR)
        result = call();
    return result;
}

// Throws WriteError "Unable to write to <path>" with the system's account of error.
[[noreturn]] void failWrite(const std::string &path, int error);
// Throws ReadError "Unable to read <path>" with the system's account of error.
[[noreturn]] void failRead(const std::string &path, int error);

std::string folderOf(const std::string &path);
// The path made absolute, as the file it names is found and as messages name it: from the
// current folder where it is relative, without "." and empty parts. ".." stays for the file
// system to take, which after a symbolic link means the folder the link leads to.
std::string absolutePath(const std::string &path);
std::string fileNameOf(const std::string &path);

// Writes all of bytes at offset in the file. False with errno set.
bool writeAt(int fd, std::string_view bytes, off_t offset);
// Fills bytes from offset in the file; a file that ends first fails with EIO. False with errno set.
bool readAt(int fd, char *bytes, std::ptrdiff_t size, off_t offset);

off_t sizeOf(const std::vector<std::string_view> &pieces);
// Writes the bytes [from, to) of the pieces laid end to end, each at its own offset in the
// file. False with errno set.
bool writeRange(int fd, const std::vector<std::string_view> &pieces, off_t from, off_t to);
bool writeAll(int fd, const std::vector<std::string_view> &pieces);

} // namespace Posix
