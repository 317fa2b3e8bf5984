#pragma once

#include <QByteArray>

#include <sys/mman.h>
#include <unistd.h>

// A file of the given bytes that lives in memory only, for reads through a descriptor.
class MemoryFile
{
public:
    explicit MemoryFile(const QByteArray &bytes)
        : m_fd(memfd_create("quelmark-test", MFD_CLOEXEC))
    {
        if (m_fd >= 0 && ::write(m_fd, bytes.constData(), size_t(bytes.size())) != bytes.size()) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~MemoryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};
