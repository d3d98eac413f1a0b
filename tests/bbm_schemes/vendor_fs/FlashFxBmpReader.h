// What the target's FlashFX driver finds in a BMP page: an independent
// reader of the page image for the tests (header fields with their parity
// bits checked, the block-map entries, the spare area).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "nand_types.h"
#include "tests/support/ByteOrder.h"

struct BmpView {
    bool signature = false;
    u32 a = 0, a2 = 0;              // stored, with the parity bit
    u16 b = 0, b2 = 0, d = 0, d2 = 0;
    u16 copyFlag = 0;
    u16 pageCode = 0;
    bool fillers = false;  // bytes 24-25 and 30-31 are FF FF
    bool parity = false;   // A, B and D each hold an odd number of one bits
    bool spareErased = false;
    std::vector<u32> entries;

    u32 A() const { return a & 0x7FFFFFFFu; }
    u16 B() const { return (u16)(b & 0x7FFF); }
    u16 D() const { return (u16)(d & 0x7FFF); }
    // Header and map agree between two copies apart from the copy flag.
    bool SameRecords(const BmpView& o) const {
        return a == o.a && b == o.b && d == o.d && pageCode == o.pageCode && entries == o.entries;
    }
};

inline int Ones(u32 v) {
    int n = 0;
    for (; v; v &= v - 1) n++;
    return n;
}

// page: what the socket holds (for a 16-bit device the bytes of each word
// exchanged against the page image).
inline BmpView ReadBmp(std::vector<u8> page, u32 mainBytes, bool wordsSwapped) {
    BmpView v;
    if (page.size() < mainBytes || mainBytes < 32) return v;
    if (wordsSwapped)
        SwapBytePairs(page);
    const u8* p = page.data();
    static const u8 sig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    v.signature = std::equal(sig, sig + 8, p);
    auto le16 = [&](size_t at) { return (u16)(p[at] | p[at + 1] << 8); };
    auto le32 = [&](size_t at) { return (u32)le16(at) | (u32)le16(at + 2) << 16; };
    v.a = le32(8);
    v.b = le16(12);
    v.copyFlag = le16(14);
    v.a2 = le32(16);
    v.b2 = le16(20);
    v.pageCode = le16(22);
    v.d = le16(26);
    v.d2 = le16(28);
    v.fillers = le16(24) == 0xFFFF && le16(30) == 0xFFFF;
    v.parity = Ones(v.a) % 2 == 1 && Ones(v.b) % 2 == 1 && Ones(v.d) % 2 == 1 && v.a == v.a2 &&
               v.b == v.b2 && v.d == v.d2;
    for (u32 at = 32; at + 4 <= mainBytes; at += 4) v.entries.push_back(le32(at));
    v.spareErased = std::all_of(page.begin() + mainBytes, page.end(), [](u8 x) { return x == 0xFF; });
    return v;
}
