#include "ProcessMemory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace Solvane {

namespace {
constexpr int kHeapBlockBytes = 32 << 20;
constexpr int kKeptTopBytes = 64 << 20;
// A 1080p picture with its decoder's tables: what opening a clip needs first.
constexpr size_t kFirstBytes = 8 << 20;

// Maps the heap's first megabytes in one call rather than a fault per page;
// freed, they stay at the heap's top for the first opening. Where the
// kernel can't (before Linux 5.14) the pages come by faults as before.
void MapFirstBytes()
{
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    const uintptr_t page = static_cast<uintptr_t>(pageSize);
    void* block = std::malloc(kFirstBytes);
    if (!block)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + kFirstBytes) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    std::free(block);
}
} // namespace

void KeepMediaMemory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, kHeapBlockBytes);
        mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
        MapFirstBytes();
    });
}

} // namespace Solvane
