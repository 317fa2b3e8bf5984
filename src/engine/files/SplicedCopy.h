#pragma once

#include "ByteSplice.h"

#include <cstddef>
#include <vector>

// The old file's own bytes with splices made, copied through a buffer: never held whole.
namespace SplicedCopy {

// Writes into fd from its start the first size bytes of the source file with the splices made,
// which lie in file order within them, read and written through one buffer. False with errno set.
bool write(int fd, int source, std::ptrdiff_t size, const std::vector<ByteSplice> &splices);

} // namespace SplicedCopy
