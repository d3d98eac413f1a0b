// Readers of the reserved-area table schemes' pages, written from the page
// formats: the table header and entries, their fill, and the 4-bit BCH
// sector code of the spare area checked by dividing each codeword by the
// generator the test derives from GF(2^14).
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "nand_types.h"
#include "tests/ecc/EccOracle.h"

namespace rba_test {

typedef std::vector<u8> Bytes;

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

}  // namespace rba_test
