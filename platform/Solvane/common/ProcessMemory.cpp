#include "ProcessMemory.h"

#include <malloc.h>
#include <sys/mman.h>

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
constexpr uintptr_t kPage = 4096;

// Maps the heap's first megabytes in one call rather than a fault per page;
// freed, they stay at the heap's top for the first opening. Where the
// kernel can't (before Linux 5.14) the pages come by faults as before.
void MapFirstBytes()
{
    void* block = std::malloc(kFirstBytes);
    if (!block)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + kFirstBytes) & ~(kPage - 1);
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
