// The boot control block pages of scheme 281 as a test builds and checks
// them, from their description: the checksum (complemented sum of bytes 16
// to 523, LE32 at 12) and the Hamming(13,8) parity of bytes 12 to 523 at
// 524 to 1035, in the target's byte view (a 16-bit part's byte pairs
// swapped).
#pragma once

#include <algorithm>
#include <vector>

#include "nand_types.h"
#include "tests/support/ByteOrder.h"

namespace imx28_test {

inline u8 RefParity(u8 d) {
    auto b = [&](int i) { return (d >> i) & 1; };
    const int p0 = b(6) ^ b(5) ^ b(3) ^ b(2);
    const int p1 = b(7) ^ b(5) ^ b(4) ^ b(2) ^ b(1);
    const int p2 = b(7) ^ b(6) ^ b(5) ^ b(1) ^ b(0);
    const int p3 = b(7) ^ b(4) ^ b(3) ^ b(0);
    const int p4 = b(6) ^ b(4) ^ b(3) ^ b(2) ^ b(1) ^ b(0);
    return (u8)(p0 | p1 << 1 | p2 << 2 | p3 << 3 | p4 << 4);
}
inline u32 LE32(const std::vector<u8>& p, u32 at) {
    return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | ((u32)p[at + 3] << 24);
}
inline void Seal(std::vector<u8>& pg) {
    u32 sum = 0;
    for (u32 i = 16; i < 524; ++i) sum += pg[i];
    sum = ~sum;
    for (u32 i = 0; i < 4; ++i) pg[12 + i] = (u8)(sum >> (8 * i));
    for (u32 i = 0; i < 512; ++i) pg[524 + i] = RefParity(pg[12 + i]);
}
inline bool Sealed(const std::vector<u8>& pg) {
    std::vector<u8> c = pg;
    Seal(c);
    return c == pg;
}

// Page (block, page) of an image as the target reads it, and back.
inline std::vector<u8> ViewOf(const std::vector<u8>& image, u32 pageBytes, u32 ppb, bool x16,
                              u32 block, u32 page) {
    const size_t at = ((size_t)block * ppb + page) * pageBytes;
    std::vector<u8> pg(image.begin() + at, image.begin() + at + pageBytes);
    if (x16) SwapBytePairs(pg);
    return pg;
}
inline void StoreView(std::vector<u8>& image, u32 pageBytes, u32 ppb, bool x16, u32 block, u32 page,
                      std::vector<u8> pg) {
    if (x16) SwapBytePairs(pg);
    std::copy(pg.begin(), pg.end(), image.begin() + ((size_t)block * ppb + page) * pageBytes);
}
// The image's FCB sealed and its DBBT headers (blocks 4 to 7) fingerprinted.
inline void PlaceBootBlocks(std::vector<u8>& image, u32 pageBytes, u32 ppb, bool x16) {
    std::vector<u8> fcb = ViewOf(image, pageBytes, ppb, x16, 0, 0);
    Seal(fcb);
    StoreView(image, pageBytes, ppb, x16, 0, 0, fcb);
    for (u32 b = 4; b < 8; ++b) {
        std::vector<u8> h = ViewOf(image, pageBytes, ppb, x16, b, 0);
        std::copy_n("DBBT", 4, h.begin() + 16);
        StoreView(image, pageBytes, ppb, x16, b, 0, h);
    }
}

}  // namespace imx28_test
