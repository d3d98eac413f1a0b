// An independent reader of the SG two-bit table pages (schemes 227 and
// 244): the header page's fields, the bitmap page's entries and every
// page's eight 16-bit codes recomputed from the bit rule.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "nand_types.h"
#include "tests/support/SchemeFixture.h"

namespace sg_test {

// The code of 256 bytes from its bit rule: for each bit that is 1, at bit
// address A = 8 x byte + bit: A in bits 0-10, bit 12 for an even A, bit 13
// when bit 1 of A is 0, bit 15 when A >> 2 has an even number of one bits.
inline u16 RefCode(const u8* d) {
    u16 c = 0;
    for (u32 A = 0; A < 2048; ++A) {
        if (!((d[A / 8] >> (A % 8)) & 1)) continue;
        u32 v = A;
        if (A % 2 == 0) v |= 0x1000;
        if ((A & 2) == 0) v |= 0x2000;
        if (__builtin_popcount(A >> 2) % 2 == 0) v |= 0x8000;
        c ^= (u16)v;
    }
    return c;
}

struct SgPage {
    bool codesOk = false;    // eight codes at spare 0..15, low byte first
    bool spareRestFF = false;  // spare from byte 16 on erased
};
inline SgPage CheckCodes(const std::vector<u8>& pg, u32 mainBytes) {
    SgPage r;
    r.codesOk = pg.size() >= mainBytes + 16;
    for (u32 m = 0; r.codesOk && m < 8; ++m) {
        const u16 c = RefCode(&pg[256 * m]);
        r.codesOk = pg[mainBytes + 2 * m] == (u8)c && pg[mainBytes + 2 * m + 1] == (u8)(c >> 8);
    }
    r.spareRestFF = true;
    for (size_t i = mainBytes + 16; i < pg.size(); ++i)
        if (pg[i] != 0xFF) r.spareRestFF = false;
    return r;
}

inline u32 LE32(const std::vector<u8>& p, u32 at) {
    return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | ((u32)p[at + 3] << 24);
}

struct SgCopy {
    std::string signature;  // header bytes 0..3
    u32 zero = 1, copy = 9, magic = 0, count = 0;
    bool headerRestOk = false;  // 20..30 zero, then 0xFF to the main end
    std::set<u32> bad;
    bool bitmapRestFF = false;  // main bytes past the entries erased
    bool codesOk = false, spareOk = false;
};
inline SgCopy DecodeSgCopy(const std::vector<u8>& header, const std::vector<u8>& bitmap,
                           u32 mainBytes, u32 devBlocks) {
    SgCopy r;
    r.signature.assign(header.begin(), header.begin() + 4);
    r.zero = LE32(header, 4);
    r.copy = LE32(header, 8);
    r.magic = LE32(header, 12);
    r.count = LE32(header, 16);
    r.headerRestOk = true;
    for (u32 i = 20; i < mainBytes; ++i)
        if (header[i] != (i < 31 ? 0x00 : 0xFF)) r.headerRestOk = false;
    for (u32 b = 0; b < devBlocks; ++b)
        if (((bitmap[b / 4] >> (2 * (b % 4))) & 3) == 0) r.bad.insert(b);
    r.bitmapRestFF = true;
    for (u32 i = (devBlocks + 3) / 4; i < mainBytes; ++i)
        if (bitmap[i] != 0xFF) r.bitmapRestFF = false;
    const SgPage h = CheckCodes(header, mainBytes), m = CheckCodes(bitmap, mainBytes);
    r.codesOk = h.codesOk && m.codesOk;
    r.spareOk = h.spareRestFF && m.spareRestFF;
    return r;
}

// An x16 part with 2048-word main areas (the 8-bit parts have 2048 bytes).
inline SchemeGeometry X16Large(u32 blocks = 32, u32 img_blocks = 24, u32 bad_max = 4) {
    return {"x16_2048+64", blocks, img_blocks, 64, bad_max, 2048, 64, 16};
}

}  // namespace sg_test
