#pragma once

#include "Posix.h"

#include <string>
#include <sys/types.h>

// A new file in a folder, written in full before it takes its place. Where the file system
// allows, it has no name until then, so that a process killed meanwhile leaves nothing behind;
// elsewhere, and for the instant before it replaces a file, it has its staging name. Closed, and
// removed unless it took its place, when it goes.
class TemporaryFile
{
public:
    // What is at the staging name already: a file that a writer killed before its rename left
    // there, to be removed (only a caller that holds the target's lock knows it is one), or
    // another's, to be left alone.
    enum class Staging { ReclaimLeftover, KeepOthers };

    // The folder stays open for the file's life. The mode is the one a new file is made with, the
    // umask and the folder's default ACL applied. Check valid(): errno tells why the folder took
    // no new file.
    TemporaryFile(int folder, const std::string &stagingName, Staging staging, mode_t mode = 0600);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    bool valid() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }
    // Gives the file the name in the folder, in place of what is there. False with errno set.
    bool replace(const std::string &name);
    // Gives the file the name where nothing has it: EEXIST where something does. False with errno set.
    bool publish(const std::string &name);
    // Closes and removes it now, giving its space back.
    void discard();

    // The staging name of a file that is to replace the one named so.
    static std::string stagingNameFor(const std::string &name);

private:
    bool linkAs(const std::string &name);
    bool stage();
    bool reclaimLeftover();

    int m_folder;
    std::string m_staging;
    Staging m_stagingRule;
    bool m_named = false; // at the staging name
    Posix::Descriptor m_fd;
};
