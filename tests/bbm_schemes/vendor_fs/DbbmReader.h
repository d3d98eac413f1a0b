// What the target's FlashFX Pro 3.3 driver finds in a dBBM header page: an
// independent reader of the header for the tests (fields, entries and the
// CRC-32 recomputed bit by bit), and of the spare bytes the variants add.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "nand_types.h"
#include "tests/ecc/EccOracle.h"
#include "tests/support/ByteOrder.h"

struct DbbmView {
    bool signature = false;
    u32 serial = 0, twelve = 0, one = 0;
    u16 pagesPerBlock = 0;
    u8 log2Page = 0, zero19 = 0xFF;
    u16 area16 = 0, zero22 = 0xFFFF;
    u32 userBlocks = 0, area = 0;
    u32 next = 0;  // bytes 36..38
    u8 zero39 = 0xFF;
    u32 zero40 = 0xFFFFFFFFu;
    u32 crc = 0;
    bool crcOk = false;
    std::vector<u32> entries;
};

// Undoes the pair exchange of a 16-bit device: the page image.
inline std::vector<u8> PageImage(std::vector<u8> page, bool wordsSwapped) {
    if (wordsSwapped)
        SwapBytePairs(page);
    return page;
}

// header: the main areas of the header pages in order (page image).
inline DbbmView ReadDbbm(const std::vector<u8>& h) {
    DbbmView v;
    if (h.size() < 48) return v;
    auto le16 = [&](size_t at) { return (u16)(h[at] | h[at + 1] << 8); };
    auto le32 = [&](size_t at) { return (u32)le16(at) | (u32)le16(at + 2) << 16; };
    v.signature = std::string(h.begin(), h.begin() + 8) == "dBBM5.00";
    v.serial = le32(8);
    v.twelve = le32(12);
    v.pagesPerBlock = le16(16);
    v.log2Page = h[18];
    v.zero19 = h[19];
    v.area16 = le16(20);
    v.zero22 = le16(22);
    v.userBlocks = le32(24);
    v.area = le32(28);
    v.one = le32(32);
    v.next = h[36] | h[37] << 8 | h[38] << 16;
    v.zero39 = h[39];
    v.zero40 = le32(40);
    v.crc = le32(44);
    const size_t bytes = 48 + 4 * (size_t)v.area;
    if (bytes > h.size()) return v;
    std::vector<u8> c(h.begin(), h.begin() + bytes);
    c[44] = c[45] = c[46] = c[47] = 0;
    v.crcOk = ~oracle::Crc32Reflected(0xFFFFFFFFu, c.data(), c.size()) == v.crc;
    for (u32 i = 0; i < v.area; i++) v.entries.push_back(le32(48 + 4 * i));
    return v;
}

// The inverted low three bytes of the line/column code of 512 bytes (bits
// 0-11 the odd parities, 12-23 the even ones), computed bit by bit.
inline std::vector<u8> InvertedSectorCode(const u8* d) {
    const oracle::Parities p = oracle::BitParities(d, 512, 12);
    const u32 code = (p.e << 12) | p.o;
    return {(u8)~code, (u8)~(code >> 8), (u8)~(code >> 16)};
}
