#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A second process that holds the exclusive lock on a file, as another writer does while it
// writes. Told to let go, it waits a moment (so that the caller's write meets the lock), notes
// the file's bytes, makes its change, and only then releases the lock.
class LockHolder
{
public:
    // Runs in the child, on its descriptor of the locked file. NOTE: the child is a copy of the
    // test process: the change must not use Qt Test.
    using Change = std::function<void(int fd)>;

    LockHolder(const QString &path, std::chrono::milliseconds pause, Change change = {})
    {
        const QByteArray name = QFile::encodeName(path);
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            holdInChild(name, pause, change, toChild[0], fromChild[1]);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_toChild = toChild[1];
        m_fromChild = fromChild[0];
        char ready = 0;
        m_holds = m_child > 0 && ::read(m_fromChild, &ready, 1) == 1 && ready == 'L';
    }
    ~LockHolder() { finish(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool holds() const { return m_holds; }

    // Another writer's change: a new version renamed over the file.
    static Change renameOver(const QString &path, const QByteArray &bytes)
    {
        const QByteArray name = QFile::encodeName(path);
        return [name, bytes](int) {
            const QByteArray temporary = name + ".other";
            const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::close(fd) != 0
                || ::rename(temporary.constData(), name.constData()) != 0)
                ::_exit(2);
        };
    }

    // Another writer's change as an append makes it: in place, at the end of the file.
    static Change appendInPlace(const QByteArray &bytes)
    {
        return [bytes](int fd) {
            struct stat st;
            if (::fstat(fd, &st) != 0 || ::pwrite(fd, bytes.constData(), size_t(bytes.size()), st.st_size) != bytes.size())
                ::_exit(2);
        };
    }

    // Returns at once; the child lets go after the pause.
    void release()
    {
        if (m_toChild >= 0)
            ::close(m_toChild);
        m_toChild = -1;
    }

    // Releases if not yet told to, waits for the child, and returns the bytes the file's name
    // led to just before the child's change.
    QByteArray finish()
    {
        release();
        if (m_fromChild >= 0) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(m_fromChild, buffer, sizeof buffer)) > 0)
                m_seen.append(buffer, n);
            ::close(m_fromChild);
            m_fromChild = -1;
        }
        if (m_child > 0) {
            int status = 0;
            ::waitpid(m_child, &status, 0);
            m_child = -1;
        }
        return m_seen;
    }

private:
    [[noreturn]] static void holdInChild(const QByteArray &name, std::chrono::milliseconds pause,
                                         const Change &change, int commands, int reports)
    {
        const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(reports, "L", 1) != 1)
            ::_exit(1);
        char ignored;
        while (::read(commands, &ignored, 1) > 0) {
            // The parent closes its end to release.
        }
        std::this_thread::sleep_for(pause);
        // Through the name: a write that did not wait would have put a new file there.
        const int named = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        ssize_t n;
        while (named >= 0 && (n = ::read(named, buffer, sizeof buffer)) > 0) {
            if (::write(reports, buffer, size_t(n)) != n)
                ::_exit(1);
        }
        if (change)
            change(fd);
        ::_exit(0); // closing the last descriptor releases the lock
    }

    pid_t m_child = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    bool m_holds = false;
    QByteArray m_seen;
};
