// Readers of the reserved-area table schemes' pages, written from the page
// formats: the table header and entries, their fill, and the 4-bit BCH
// sector code of the spare area checked by dividing each codeword by the
// generator the test derives from GF(2^14), HYUNDAI's page, and RBALGE14's
// sectors with their Reed-Solomon parity checked at the code's roots.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "ecc/Hamming.h"
#include "nand_types.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/SchemeFixture.h"
#include "tests/ecc/EccOracle.h"
#include "tests/ecc/Rs10Reference.h"

namespace rba_test {

typedef std::vector<u8> Bytes;

struct RefusedGeometry {
    const char* name;
    SchemeGeometry g;
    const char* text;
};

// Scheme `id` refuses each geometry with class 553 and its text, reported
// from `file`, and gives back every host buffer it took.
inline void ExpectGeometriesRefused(SimHost& host, u32 id, const char* file, const std::vector<RefusedGeometry>& rows) {
    for (const RefusedGeometry& r : rows) {
        SCOPED_TRACE(r.name);
        const size_t mem = host.HostMemOutstanding();
        SchemeFixture f(host, r.g);
        EXPECT_HOST_ERROR(f.Build(id), ERR_ALGO_FAIL, r.text);
        EXPECT_EQ(file, host.errors.back().file);
        EXPECT_EQ(mem, host.HostMemOutstanding());
    }
}

struct RbaTable {
    u32 signature = 0;
    u32 count = 0;
    u32 redirect = 0;
    std::vector<std::pair<u32, u32>> entries;  // {bad, replacement}
    bool zeroFill = false;                     // 0x00 from the last entry to the main end
};

inline u32 Be32(const Bytes& p, size_t o) {
    return ((u32)p[o] << 24) | ((u32)p[o + 1] << 16) | ((u32)p[o + 2] << 8) | p[o + 3];
}
inline u32 Le32(const Bytes& p, size_t o) {
    return (u32)p[o] | ((u32)p[o + 1] << 8) | ((u32)p[o + 2] << 16) | ((u32)p[o + 3] << 24);
}

// A table T of `len` bytes: header then {bad, replacement} entries up to
// the first all-zero entry (block 0 never has an entry of its own).
inline RbaTable DecodeTable(const Bytes& t, size_t len, bool bigEndian) {
    auto rd = [&](size_t o) { return bigEndian ? Be32(t, o) : Le32(t, o); };
    RbaTable r;
    r.signature = rd(0);
    r.count = rd(4);
    r.redirect = rd(8);
    size_t o = 12;
    for (; o + 8 <= len; o += 8) {
        const u32 b = rd(o), x = rd(o + 4);
        if (b == 0 && x == 0) break;
        r.entries.push_back({b, x});
    }
    r.zeroFill = true;
    for (; o < len; ++o)
        if (t[o] != 0) r.zeroFill = false;
    return r;
}

inline const oracle::Poly& Bch14Generator() {
    static const oracle::Field f(14, 0x5803);  // x^14 + x^12 + x^11 + x + 1
    static const oracle::Poly g = oracle::BchGenerator(f, 4);
    return g;
}

// Sector i of a page (main then spare): main bytes 512i.., spare bytes
// 16i..16i+8 0xFF and 16i+9..16i+15 the parity; the 528-bit codeword
// (data, free bytes, parity) is a multiple of g(x).
inline void ExpectBchSectors(const Bytes& page, u32 mainBytes) {
    const size_t sectors = mainBytes / 512;
    for (size_t i = 0; i < sectors; ++i) {
        Bytes cw(page.begin() + (long)(512 * i), page.begin() + (long)(512 * i + 512));
        const size_t s = mainBytes + 16 * i;
        for (size_t k = 0; k < 9; ++k) ASSERT_EQ(0xFF, page[s + k]) << "sector " << i << " free byte " << k;
        cw.insert(cw.end(), page.begin() + (long)s, page.begin() + (long)s + 16);
        const auto rem = oracle::Gf2Mod(oracle::MsbBits(cw.data(), cw.size(), 8 * cw.size()), Bch14Generator());
        for (size_t k = 0; k < rem.size(); ++k) ASSERT_EQ(0u, rem[k]) << "sector " << i << " x^" << k;
    }
    for (size_t s = mainBytes + 16 * sectors; s < page.size(); ++s) ASSERT_EQ(0xFF, page[s]) << "spare byte " << s;
}

struct HyTable {
    bool signature = false;
    u32 count = 0;
    std::vector<std::pair<u32, u32>> entries;
    bool erasedFill = false;  // 0xFF after the entries to the main end
};

// HYUNDAI's table page: 81 7E, the count and 16-bit entries, least
// significant byte first. Entries up to the first 0xFFFF bad block (the fill).
inline HyTable DecodeHy(const Bytes& pg, u32 mainBytes) {
    HyTable t;
    auto le = [&](size_t o) { return (u32)(pg[o] | (pg[o + 1] << 8)); };
    t.signature = pg[0] == 0x81 && pg[1] == 0x7E;
    t.count = le(2);
    size_t o = 4;
    for (; o + 4 <= mainBytes && le(o) != 0xFFFF; o += 4) t.entries.push_back({le(o), le(o + 2)});
    t.erasedFill = std::all_of(pg.begin() + (long)o, pg.begin() + mainBytes, [](u8 b) { return b == 0xFF; });
    return t;
}

// Spare bytes 6-8 the complemented line/column code of main bytes 0-511,
// every other spare byte 0xFF.
inline void ExpectHySpare(const Bytes& pg, u32 mainBytes) {
    u8 code[3];
    EccGen_S(pg.data(), code);
    for (size_t i = mainBytes; i < pg.size(); ++i) {
        const size_t k = i - mainBytes;
        if (k >= 6 && k <= 8)
            EXPECT_EQ(code[k - 6], pg[i]) << "spare " << k;
        else
            EXPECT_EQ(0xFF, pg[i]) << "spare " << k;
    }
}

// RBALGE14's pages: 528-byte sectors (512 data bytes, 16 spare bytes).
// The table bytes T gathered from the sectors' data parts.
inline Bytes SectorData(const Bytes& page, u32 mainBytes) {
    Bytes t;
    for (u32 i = 0; i < mainBytes / 512; ++i) t.insert(t.end(), page.begin() + 528 * i, page.begin() + 528 * i + 512);
    return t;
}

// One sector's code: spare bytes 0-5 0xFF; spare bytes 6-15 are five 16-bit
// words, low byte first, that carry eight 10-bit parity symbols most
// significant bit first; the 518 message bytes taken pair-swapped, then the
// parity symbols, form a codeword that vanishes at a^1 .. a^8.
inline bool Rs10SectorOk(const u8* sec) {
    for (u32 k = 512; k < 518; ++k)
        if (sec[k] != 0xFF) return false;
    std::vector<u32> cw;
    for (u32 j = 0; j < 518; j += 2) {
        cw.push_back(sec[j + 1]);
        cw.push_back(sec[j]);
    }
    u64 bits = 0;
    u32 have = 0, got = 0;
    for (u32 k = 0; k < 5; ++k) {
        bits = (bits << 16) | ((u32)sec[518 + 2 * k] | ((u32)sec[519 + 2 * k] << 8));
        have += 16;
        while (have >= 10 && got < 8) {
            cw.push_back((u32)(bits >> (have - 10)) & 0x3FF);
            have -= 10;
            ++got;
        }
    }
    u32 root = 1;
    for (int j = 1; j <= 8; ++j) {
        root = Gf10Mul(root, 2);
        u32 v = 0;
        for (u32 c : cw) v = Gf10Mul(v, root) ^ c;
        if (v) return false;
    }
    return true;
}

inline void ExpectRs10Sectors(const Bytes& page, u32 mainBytes) {
    for (u32 i = 0; i < mainBytes / 512; ++i) EXPECT_TRUE(Rs10SectorOk(page.data() + 528 * i)) << "sector " << i;
    for (size_t b = 528 * (mainBytes / 512); b < page.size(); ++b) ASSERT_EQ(0xFF, page[b]) << "byte " << b;
}

}  // namespace rba_test
