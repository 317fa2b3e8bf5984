#include "InPlaceWrite.h"

#include "IniError.h"
#include "Posix.h"
#include "RecoveryCopy.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Extends the file to the new size without touching its old bytes, so that a full disk shows
// here. Where the file system cannot reserve space, the new tail is written beyond the old end.
bool makeRoom(int fd, const std::vector<QByteArrayView> &pieces, off_t oldSize, off_t newSize)
{
    if (newSize <= oldSize)
        return true;
    if (::fallocate(fd, 0, oldSize, newSize - oldSize) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    return Posix::writeRange(fd, pieces, oldSize, newSize) && ::fdatasync(fd) == 0;
}

bool overwrite(int fd, const std::vector<QByteArrayView> &pieces, off_t oldSize, off_t newSize)
{
    return Posix::writeRange(fd, pieces, 0, newSize)
        && (newSize >= oldSize || ::ftruncate(fd, newSize) == 0) && ::fsync(fd) == 0;
}

bool restore(int fd, const QByteArray &old)
{
    return Posix::writeAll(fd, { QByteArrayView(old) }) && ::ftruncate(fd, off_t(old.size())) == 0
        && ::fsync(fd) == 0;
}

} // namespace

namespace InPlaceWrite {

FileIdentity rewrite(const QString &path, int fd, const std::vector<QByteArrayView> &pieces)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        Posix::failWrite(path, errno);
    QByteArray old(qsizetype(st.st_size), Qt::Uninitialized);
    if (!Posix::readAt(fd, old.data(), old.size(), 0))
        Posix::failWrite(path, errno);
    RecoveryCopy copy(Posix::fileNameOf(QFile::encodeName(path)), old);
    if (!copy.made()) {
        throw WriteError("Unable to write to " + path.toStdString(),
                         std::string("no recovery copy could be kept: ") + std::strerror(errno));
    }

    const off_t oldSize = st.st_size;
    const off_t newSize = Posix::sizeOf(pieces);
    if (!makeRoom(fd, pieces, oldSize, newSize)) {
        const int error = errno;
        if (::ftruncate(fd, oldSize) != 0) {
            // Only bytes beyond the old end were written; the error below is what matters.
        }
        copy.remove();
        Posix::failWrite(path, error);
    }
    if (!overwrite(fd, pieces, oldSize, newSize)) {
        const std::string reason = std::strerror(errno);
        const std::string where = copy.path().toStdString();
        throw WriteError("Unable to write to " + path.toStdString(),
                         restore(fd, old) ? reason + "; a copy of the old content is in " + where
                                          : reason + "; the file may be damaged, its old content is in " + where);
    }
    copy.remove();
    if (::fstat(fd, &st) != 0)
        return FileIdentity(); // written; an identity that matches nothing makes the next read look again
    return FileAccess::identityOf(st);
}

} // namespace InPlaceWrite
