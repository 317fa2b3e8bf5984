#include "HugePages.h"

#include <sys/mman.h>

namespace HugePages {

void adviseHugePages(void *data, std::size_t size)
{
    ::madvise(data, size, MADV_HUGEPAGE);
}

} // namespace HugePages
