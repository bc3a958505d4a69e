#include "allocator.h"

#include <cstdlib> // defines __GLIBC__

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace varelo {

void tuneAllocator()
{
#if defined(__GLIBC__)
    // A list of a month's ledger holds tens of MiB of cells in blocks of about a MiB. By
    // default the C library maps such blocks separately and hands freed memory back to the
    // system, so every requery faults all its pages in again, which costs as much as reading
    // the rows. Keep the blocks on the heap and freed memory for reuse instead.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024); // the most it accepts
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

} // namespace varelo
