// The spare area the FlashFX Pro 4.1 drivers expect on page 0 of a BMP
// block, worked out for the tests from the layout's rules: the driver's
// software code by its column table and index sums, two copies of it per
// sector as far as the copies' distance allows, the block-status byte, and
// the OMAP variant's cleared byte.
#pragma once

#include <vector>

#include "nand_types.h"

// Column table entry of a byte value: bit 0 = XOR of bits 0, 2, 4, 6; bit 1
// = 1, 3, 5, 7; bit 2 = 0, 1, 4, 5; bit 3 = 2, 3, 6, 7; bit 4 = 0 to 3; bit 5
// = 4 to 7; bit 6 = all eight.
inline u8 DclColumnEntry(u8 v) {
    auto x = [&](std::initializer_list<int> bits) {
        int r = 0;
        for (int b : bits) r ^= (v >> b) & 1;
        return r;
    };
    return (u8)(x({0, 2, 4, 6}) | x({1, 3, 5, 7}) << 1 | x({0, 1, 4, 5}) << 2 | x({2, 3, 6, 7}) << 3 |
                x({0, 1, 2, 3}) << 4 | x({4, 5, 6, 7}) << 5 | x({0, 1, 2, 3, 4, 5, 6, 7}) << 6);
}

// The driver's code word of n bytes, step by step as the driver computes it.
inline u32 DclCode(const u8* d, u32 n) {
    u32 col = 0xFF, p = 0xFFFFFFFFu, q = 0xFFFFFFFFu;
    for (u32 i = 0; i < n; i++) {
        const u8 t = DclColumnEntry(d[i]);
        col ^= t;
        if (t & 0x40) {
            p ^= i;
            q ^= ~i;
        }
    }
    u32 merged = 0;
    for (u32 k = 0; k < 16; k++) merged |= ((p >> k) & 1) << (2 * k + 1) | ((q >> k) & 1) << (2 * k);
    return (merged << 6) | (col & 0x3F);
}

inline std::vector<u8> DclCodeBytes(const u8* sector) {
    const u32 e = DclCode(sector, 512);
    return {(u8)(e >> 14), (u8)(e >> 6), (u8)((e << 2 | 3) & 0xFF)};
}

struct V41Spare {
    u32 ecc1 = 12, ecc2 = 8, status = 7;
    bool hwEcc = false, headerEcc = true;
};

// Expected spare area (page-image order) of a BMP page 0 whose page image
// is `page`; the status byte is written at a buffer position, so on a
// 16-bit device it lands in the other byte of its pair.
inline std::vector<u8> V41SpareOf(const std::vector<u8>& page, u32 mainBytes, bool wide, const V41Spare& o) {
    std::vector<u8> spare(page.size() - mainBytes, 0xFF);
    if (!o.headerEcc) return spare;
    if (o.status < spare.size()) spare[wide ? o.status ^ 1 : o.status] = 0x0F;
    if (o.hwEcc) return spare;
    const u32 distance = o.ecc1 > o.ecc2 ? o.ecc1 - o.ecc2 : o.ecc2 - o.ecc1;
    for (u32 k = 0; k < mainBytes / 512 && 3 * k + 3 <= distance; k++) {
        const std::vector<u8> c = DclCodeBytes(page.data() + 512 * k);
        for (u32 at : {o.ecc1, o.ecc2})
            if (at + 3 * k + 3 <= spare.size())
                for (u32 i = 0; i < 3; i++) spare[at + 3 * k + i] = c[i];
    }
    return spare;
}
