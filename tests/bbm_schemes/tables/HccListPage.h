// Reader of the flash file system's bad-block list page (last page of block
// 0), written from the page's description: signatures, count, entries, the
// CRC of bytes 8-2047 stepped bit by bit, and the bit-address code of bytes
// 0-2047 with n in the upper half and 0xFFFF - n in the lower half of each
// set bit's value.
#pragma once

#include <vector>

#include "nand_types.h"
#include "tests/ecc/EccOracle.h"

namespace tables_test {

struct HccListPage {
    bool head = false;     // 42 23 1A BB
    bool tail = false;     // 53 74 98 78 at 2056
    bool crcOk = false;
    bool codeOk = false;
    bool restErased = false;  // 0xFF after the entries, at 2048-2051 and from 2060
    std::vector<u32> entries;
};

inline u32 HccBitAddressCode(const u8* p, u32 len) {
    u32 v = 0;
    for (u32 n = 0; n < 8 * len; ++n)
        if ((p[n / 8] >> (n % 8)) & 1) v ^= (n << 16) | (0xFFFFu - n);
    return v;
}

inline HccListPage DecodeHccListPage(const std::vector<u8>& pg) {
    HccListPage r;
    if (pg.size() < 2060) return r;
    auto le16 = [&](size_t o) { return (u32)(pg[o] | pg[o + 1] << 8); };
    auto le32 = [&](size_t o) { return le16(o) | le16(o + 2) << 16; };
    r.head = pg[0] == 0x42 && pg[1] == 0x23 && pg[2] == 0x1A && pg[3] == 0xBB;
    r.tail = pg[2056] == 0x53 && pg[2057] == 0x74 && pg[2058] == 0x98 && pg[2059] == 0x78;
    r.crcOk = le32(4) == oracle::Crc32Reflected(1, pg.data() + 8, 2040, 0x84088000u);
    r.codeOk = le32(2052) == HccBitAddressCode(pg.data(), 2048);
    const u32 n = le16(8);
    for (u32 i = 0; i < n && 11 + 2 * i < 2048; ++i) r.entries.push_back(le16(10 + 2 * i));
    r.restErased = true;
    for (size_t i = 10 + 2 * (size_t)n; i < pg.size(); ++i)
        if ((i < 2052 || i >= 2060) && pg[i] != 0xFF) r.restErased = false;
    return r;
}

}  // namespace tables_test
