#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// An exclusive lock on a file for the length of one write, so that two writers of one file, in
// this program or another, never work from the same old version: flock on the file itself,
// which is the lock the append takes too. Advisory: readers are not kept out.
class FileLock
{
public:
    enum class Access { ReadOnly, ReadWrite };
    // Where the path is a symbolic link to nothing: create the link's target, as a save does, or
    // fail with ENOENT, as the append does.
    enum class DanglingLink { CreateTarget, Refuse };

    FileLock(const QString &path, Access access, DanglingLink danglingLink);
    ~FileLock(); // releases the lock
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Opens the file the path names, creating it empty where nothing is there, and locks it,
    // waiting a few seconds at most for another holder. False with errno set when that fails:
    // EWOULDBLOCK when the lock stayed held. Once true, the path names the locked file for as long
    // as every writer locks.
    bool acquire();
    int descriptor() const { return m_fd; }
    // True when acquire() made the file and no one else has held its lock since.
    bool createdFile() const { return m_created; }
    // After a failed write: removes the file acquire() made, unless another has taken its name.
    void removeCreatedFile();

private:
    bool open();
    bool lockBefore(std::chrono::steady_clock::time_point deadline);
    bool stillNamed() const;
    void close();

    QByteArray m_path;
    QByteArray m_name; // where the file was opened: the path, or where its dangling link led
    int m_flags;
    DanglingLink m_danglingLink;
    int m_fd = -1;
    bool m_created = false;
};
