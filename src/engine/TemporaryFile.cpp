#include "TemporaryFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

TemporaryFile::TemporaryFile(const QByteArray &folder, const QByteArray &namePrefix)
    : m_folder(folder)
    , m_prefix(folder + '/' + namePrefix)
{
    m_fd.reset(Posix::retryInterrupted([&] { return ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); }));
    if (m_fd.valid())
        return;
    // No unnamed files here (an older file system, or a folder that takes no new file at all).
    QByteArray name = m_prefix + "XXXXXX";
    m_fd.reset(Posix::retryInterrupted([&] { return ::mkostemp(name.data(), O_CLOEXEC); }));
    if (m_fd.valid())
        m_name = name;
}

TemporaryFile::~TemporaryFile()
{
    discard();
}

void TemporaryFile::discard()
{
    m_fd.reset();
    if (!m_name.isEmpty() && !m_kept)
        ::unlink(m_name.constData());
    m_name.clear();
}

bool TemporaryFile::nameIt()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = m_prefix;
        for (int i = 0; i < 6; ++i)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
        int linked = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) // no /proc: the direct way, where privileges allow it
            linked = ::linkat(m_fd.get(), "", AT_FDCWD, name.constData(), AT_EMPTY_PATH);
        if (linked == 0) {
            m_name = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool TemporaryFile::replace(const QByteArray &target)
{
    // NOTE: an unnamed file gets a name only here, just before the rename.
    if (m_name.isEmpty() && !nameIt())
        return false;
    if (::rename(m_name.constData(), target.constData()) != 0)
        return false;
    m_name.clear();
    return true;
}

bool TemporaryFile::keep()
{
    if (m_name.isEmpty() && !nameIt())
        return false;
    m_kept = true;
    return true;
}
