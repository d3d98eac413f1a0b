// Reads an encoded 528-byte NFC v2 sector back into code symbols: bytes
// complemented, least significant bit first, 9 bits per symbol.
#pragma once

#include <vector>

#include "nand_types.h"

namespace rs9 {

struct Symbols {
    std::vector<u32> message;  // 462 symbols, highest degree first
    u32 parity[8];             // parity[i]: coefficient of x^i
};

inline u32 StreamBits(const u8* b, size_t firstBit, int n) {
    u32 v = 0;
    for (int i = 0; i < n; i++) {
        const size_t p = firstBit + i;
        v |= (u32)(((u8)~b[p / 8] >> (p % 8)) & 1) << i;
    }
    return v;
}

inline Symbols FromSector(const std::vector<u8>& s) {
    Symbols r;
    for (int k = 0; k < 462; k++) r.message.push_back(StreamBits(s.data(), 9 * k, k == 461 ? 3 : 9));
    // Stored last register (x^7) first.
    for (int i = 0; i < 8; i++) r.parity[7 - i] = StreamBits(s.data() + 519, 9 * i, 9);
    return r;
}

}  // namespace rs9
