#pragma once

#include "Posix.h"

#include <QByteArray>

// A new file in a folder, written in full before it takes its place. Where the file system
// allows, it has no name until then, so that a process killed meanwhile leaves nothing behind;
// elsewhere it is named with the prefix and a random end. Closed, and removed unless it took its
// place, when it goes.
class TemporaryFile
{
public:
    // Check valid(): errno tells why the folder took no new file.
    TemporaryFile(const QByteArray &folder, const QByteArray &namePrefix);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    bool valid() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }
    // Gives the file the target's path, in place of what is there. False with errno set.
    bool replace(const QByteArray &target);
    // Keeps the file under its own name, the prefix and a random end. False with errno set.
    bool keep();
    const QByteArray &name() const { return m_name; }
    // Closes and removes it now, giving its space back.
    void discard();

private:
    bool nameIt();

    QByteArray m_folder;
    QByteArray m_prefix; // of the temporary name
    QByteArray m_name; // empty while the file has none
    bool m_kept = false;
    Posix::Descriptor m_fd;
};
