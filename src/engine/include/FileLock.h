#pragma once

#include "SymbolicLinks.h"

#include <chrono>
#include <optional>
#include <string>

struct stat;

// An exclusive lock on a file for the length of one write, so that two writers of one file, in
// this program or another, never work from the same old version: flock on the file itself, which
// the append takes too and readers take shared. Where no file is there yet, the folder it is to be
// made in is locked instead, so that only a write that completes makes the file. Advisory: a
// program that takes no lock is not kept out.
class FileLock
{
public:
    enum class Access { ReadOnly, ReadWrite };
    // Where the path is a symbolic link to nothing: lock as for a missing file, as a save does,
    // or fail with ENOENT, as the append does.
    enum class DanglingLink { Follow, Refuse };

    // A writer holds the lock for one write, moments even for a large file; one held longer is a
    // program that keeps it, and the user is better told than kept waiting.
    static constexpr std::chrono::milliseconds DefaultPatience{ 5000 };

    // Patience: how long acquire() waits for another holder. The path is the file system's bytes.
    FileLock(const std::string &path, Access access, DanglingLink danglingLink,
             std::chrono::milliseconds patience = DefaultPatience);
    ~FileLock(); // releases the lock
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Locks the file the path names, or where nothing is there its folder, waiting the patience
    // at most for another holder. False with errno set when that fails: EWOULDBLOCK when the lock
    // stayed held. Once true, the path names the locked file, or nothing while the folder is
    // locked, for as long as every writer locks.
    bool acquire();
    // The same for a writer: throws WriteError "Unable to write to <path>" where that fails, the
    // reason "Locked by another program" where the lock stayed held.
    void acquireForWriting();
    // The locked file, open; -1 where the file is missing and its folder is locked.
    int descriptor() const { return m_file.get(); }
    // Where the locked file is, or is to be made.
    const SymbolicLinks::Place &place() const { return *m_place; }

    // For a reader: a shared lock on the file open as fd (of that status), held as long as it
    // stays open, so that a writer's rewrite in place is never read half done. False where a
    // writer's lock stayed held past the default patience (a program that keeps it). Nothing
    // to take where this process holds the file's write lock, or the file system has no locks.
    static bool shareForReading(int fd, const struct stat &file);

private:
    void release();

    std::string m_path;
    int m_flags;
    DanglingLink m_danglingLink;
    std::chrono::milliseconds m_patience;
    std::optional<SymbolicLinks::Place> m_place;
    Posix::Descriptor m_file;
};
