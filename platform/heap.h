// The module's heap: the memory the module takes for itself rather than
// from the host (the scheme framework's bad-block lists and the schemes
// whose layout keeps its buffers there). On the board it is the kernel's
// heap; here it is the C++ runtime's, with the refusal a test can ask for.
#pragma once

#include <cstddef>

#include "nand_types.h"

// A zeroed block of n x size bytes (a block of one byte when either is 0);
// null when the heap refuses or n x size overflows.
void* heap_alloc_zeroed(size_t n, size_t size);
void heap_free(void* p);

// Simulated board: the heap refuses every allocation from the n-th from now
// on (0: never). For tests of the module's out-of-memory paths.
void HeapRefuseFrom(u64 n);
