#pragma once

#include "ByteSplice.h"

#include <vector>

// Writes a new version of a file as the old file's own bytes with splices made, its runs read
// through one buffer: a large file's untouched bytes are never held whole.
namespace PieceCopy {

// Writes into fd from its start the first size bytes of the source file with the splices made,
// which lie in file order within them, read and written through one buffer. False with errno set.
bool writeSpliced(int fd, int source, qsizetype size, const std::vector<ByteSplice> &splices);

} // namespace PieceCopy
