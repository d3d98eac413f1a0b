// The byte order of a 16-bit device as the tests read it: the two bytes of
// each word exchanged against the page image (an odd last byte stays).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "nand_types.h"

inline void SwapBytePairs(u8* p, size_t n) {
    for (size_t i = 0; i + 1 < n; i += 2) std::swap(p[i], p[i + 1]);
}
inline void SwapBytePairs(std::vector<u8>& v) { SwapBytePairs(v.data(), v.size()); }
inline std::vector<u8> BytePairsSwapped(std::vector<u8> v) {
    SwapBytePairs(v);
    return v;
}
