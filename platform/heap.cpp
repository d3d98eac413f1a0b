#include "platform/heap.h"

#include <cstdlib>

namespace {
// The refusal: from the n-th allocation on (0: never). Set by tests only
// while no module process allocates.
u64 g_refuseFrom = 0;
u64 g_allocs = 0;
}  // namespace

void* heap_alloc_zeroed(size_t n, size_t size) {
    ++g_allocs;
    if (g_refuseFrom != 0 && g_allocs >= g_refuseFrom) return nullptr;
    if (n == 0 || size == 0) n = size = 1;
    return std::calloc(n, size);  // calloc refuses an overflowing n x size
}

void heap_free(void* p) { std::free(p); }

void HeapRefuseFrom(u64 n) {
    g_allocs = 0;
    g_refuseFrom = n;
}
