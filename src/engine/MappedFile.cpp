/*
 * Opens a path read-only and maps a regular file's bytes privately; the descriptor is closed right
 * after mapping, and the destructor unmaps the bytes. A missing path gives nothing, and any other
 * failure throws ReadError with the system's error text. A moved-from object owns nothing and
 * unmaps nothing.
 */
#include "MappedFile.h"

#include "IniError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString &path, int error)
{
    throw ReadError("Unable to read " + path.toStdString(), std::strerror(error));
}

} // namespace

std::optional<MappedFile> MappedFile::open(const QString &path)
{
    // O_NONBLOCK: opening a FIFO must not hang; it is refused below like any non-file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // ENOTDIR means some folder along the path is a file, so this file cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        fail(path, errno);
    }
    struct stat st;
    int error = 0;
    void *data = nullptr;
    // Each check runs only if the previous one passed, and the first failure keeps its errno.
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (st.st_size > 0) {
        data = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED)
            error = errno;
    }
    ::close(fd); // the mapping keeps the file
    if (error != 0)
        fail(path, error);
    // The size is taken only with a mapping, which keeps bytes() empty for an empty file.
    return MappedFile(static_cast<const char *>(data), data ? qsizetype(st.st_size) : 0);
}

MappedFile::MappedFile(const char *data, qsizetype size)
    : m_data(data)
    , m_size(size)
{
}

MappedFile::MappedFile(MappedFile &&other) noexcept
    : m_data(other.m_data)
    , m_size(other.m_size)
{
    other.m_data = nullptr;
    other.m_size = 0;
}

MappedFile::~MappedFile()
{
    if (m_data)
        ::munmap(const_cast<char *>(m_data), size_t(m_size));
}
