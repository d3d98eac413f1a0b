// Reader of the remap table in block 0, written from its description: the
// header fields of page 0, the entries of the table page in each swap mode,
// and the 16-byte spare group (0x00, three CRC-16 low bytes, three
// line/column code words) computed bit by bit over the sector with every
// 4-byte group reversed.
#pragma once

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "nand_types.h"
#include "tests/ecc/EccOracle.h"

namespace tables_test {

// The sector as the code reads it: the bytes of each 4-byte group reversed.
inline std::vector<u8> LexCodeInput(const u8* sector) {
    std::vector<u8> in(512);
    for (u32 i = 0; i < 512; ++i) in[i] = sector[4 * (i / 4) + 3 - i % 4];
    return in;
}

// The spare group of a 512-byte sector.
inline std::vector<u8> LexSpareGroup(const u8* sector) {
    const std::vector<u8> in = LexCodeInput(sector);
    u16 crc = 0xFFFF;
    for (u8 b : in) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (u16)((crc >> 1) ^ 0x8408) : (u16)(crc >> 1);
    }
    const oracle::Parities p = oracle::BitParities(in.data(), 512, 12);
    const u32 word = (p.e << 16) | p.o;
    std::vector<u8> g = {0x00, (u8)crc, (u8)crc, (u8)crc};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4; ++i) g.push_back((u8)(word >> (8 * i)));
    return g;
}

// A 32-bit field in swap mode `mode`.
inline u32 LexField(const u8* p, u32 mode) {
    const u32 le = (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
    if (mode == 2) return le;
    if (mode == 1) return (le >> 16) | (le << 16);
    return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
}

struct LexHeader {
    u32 id, blockWords, deviceWords, badMax, tablePos, mainBytes;
};
inline LexHeader DecodeLexHeader(const std::vector<u8>& pg, u32 mode) {
    return {LexField(&pg[68], mode),  LexField(&pg[72], mode),  LexField(&pg[76], mode),
            LexField(&pg[104], mode), LexField(&pg[108], mode), LexField(&pg[132], mode)};
}

// {bad, replacement} of the entries from `at` up to the first unused one.
inline std::vector<std::pair<u32, u32>> DecodeLexEntries(const std::vector<u8>& pg, u32 at, u32 mode,
                                                         u32 most) {
    std::vector<std::pair<u32, u32>> r;
    for (u32 j = 0; j < most; ++j) {
        const u32 v = LexField(&pg[at + 4 * j], mode);
        if ((v >> 16) == 0xFFFF) break;
        r.push_back({v >> 16, v & 0xFFFF});
    }
    return r;
}

// Replacement model: the r-th lowest listed block goes to top - r; a
// translation follows replacements that are listed themselves.
inline std::map<u32, u32> LexModel(std::vector<u32> bad, u32 top) {
    std::sort(bad.begin(), bad.end());
    std::map<u32, u32> m;
    for (size_t i = 0; i < bad.size(); ++i) m[bad[i]] = top - 1 - (u32)i;
    return m;
}
inline u32 LexTranslate(const std::map<u32, u32>& m, u32 b) {
    while (m.count(b)) b = m.at(b);
    return b;
}

}  // namespace tables_test
