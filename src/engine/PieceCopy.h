#pragma once

#include "ByteSplice.h"

#include <QByteArrayView>

#include <vector>

// Writes a new version of a file from the pieces of a plan, copying in the kernel the runs that
// the old file holds: a large file's untouched bytes then pass through no memory of ours.
namespace PieceCopy {

// An open file and the bytes read from it, which it still holds: a piece that lies within these
// bytes is that stretch of the file.
struct Source
{
    int fd = -1;
    QByteArrayView bytes;
};

// Writes the pieces one after another into fd from its start. Those within the source's bytes
// are copied from the source file where the kernel can copy between the two (not across file
// systems, for one); every other byte is written from memory. False with errno set.
bool write(int fd, const std::vector<QByteArrayView> &pieces, const Source &source);

// Writes into fd from its start the first size bytes of the source file with the splices made,
// which lie in file order within them, read and written through one buffer. False with errno set.
bool writeSpliced(int fd, int source, qsizetype size, const std::vector<ByteSplice> &splices);

} // namespace PieceCopy
