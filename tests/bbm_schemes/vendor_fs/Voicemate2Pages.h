// Readers of what the Voicemate2 schemes write, from the format: the 24-bit
// line/column code written from its definition, 32-bit words most
// significant byte first, and the management page (slots, the codes of its
// two halves, the bad-block list).
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "nand_types.h"

namespace voicemate2_test {

typedef std::vector<u8> Bytes;

// Each 1 bit at bit k of byte i adds the pattern of k to the column and
// that of i to the line (bit 2j for a 0 in bit j, bit 2j + 1 for a 1).
inline u32 RefEcc(const u8* d, u32 n) {
    auto pattern = [](u32 v, int bits) {
        u32 p = 0;
        for (int j = 0; j < bits; ++j) p |= 1u << (2 * j + ((v >> j) & 1));
        return p;
    };
    u32 col = 0, line = 0;
    for (u32 i = 0; i < n; ++i)
        for (int k = 0; k < 8; ++k)
            if ((d[i] >> k) & 1) {
                col ^= pattern((u32)k, 3);
                line ^= pattern(i, n > 4 ? 7 : 2);
            }
    return (col << 16) | line;
}

inline u32 Be32(const Bytes& b, size_t o) {
    return ((u32)b[o] << 24) | ((u32)b[o + 1] << 16) | ((u32)b[o + 2] << 8) | b[o + 3];
}
inline void PutBe32(Bytes& b, size_t o, u32 v) {
    b[o] = (u8)(v >> 24);
    b[o + 1] = (u8)(v >> 16);
    b[o + 2] = (u8)(v >> 8);
    b[o + 3] = (u8)v;
}

// A management page: slot s's block (its address / bb, the main bytes of a
// block), the two codes checked against the reference, and the bad-block
// list of `listed` entries.
struct Mgmt {
    bool name = false, codes = false;
    std::map<u32, u32> slot;  // slot -> block
    std::vector<u32> bad;
};
inline Mgmt ReadMgmt(const Bytes& pg, const std::vector<u32>& slots, u32 listed, u32 bb) {
    Mgmt m;
    m.name = std::string(pg.begin(), pg.begin() + 10) == "Voicemate2";
    for (u32 s : slots) m.slot[s] = Be32(pg, s < 100 ? 10 + 4 * s : 128 + 4 * (s - 100)) / bb;
    Bytes half(pg.begin(), pg.begin() + 128);
    std::fill(half.begin() + 124, half.end(), 0xFF);
    Bytes second(pg.begin() + 128, pg.begin() + 256);
    std::fill(second.begin() + 124, second.end(), 0xFF);
    m.codes = Be32(pg, 124) == RefEcc(half.data(), 128) && Be32(pg, 252) == RefEcc(second.data(), 128);
    for (u32 k = 0; k < listed; ++k) m.bad.push_back(Be32(pg, 256 + 4 * k) / bb);
    return m;
}

}  // namespace voicemate2_test
