#include "LargeBuffer.h"

#include <cstdint>

namespace LargeBuffer {

QByteArray uninitialized(qsizetype size)
{
    if (size < qsizetype(Threshold))
        return QByteArray(size, Qt::Uninitialized);
    // A huge page more than needed, so that the data can start on one.
    const std::size_t pages = wholePages(std::size_t(size));
    QByteArray bytes(qsizetype(pages + HugePage), Qt::Uninitialized);
    const std::uintptr_t at = std::uintptr_t(bytes.constData());
    const std::uintptr_t start = (at + HugePage - 1) & ~std::uintptr_t(HugePage - 1);
    // NOTE: removing from the front moves the array's start and copies nothing. Qt's
    // terminating zeros stay past the end of the advised pages until after the advice.
    bytes.remove(0, qsizetype(start - at));
    adviseHugePages(const_cast<char *>(bytes.constData()), pages);
    bytes.truncate(size);
    return bytes;
}

qsizetype roomToGrow(QByteArray &bytes)
{
    return bytes.capacity() - bytes.data_ptr().freeSpaceAtBegin();
}

} // namespace LargeBuffer
