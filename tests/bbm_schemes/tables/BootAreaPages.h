// Independent readers of the pages the boot-area schemes build in block 0:
// the bad-block table and status pages of "Skip MPF BTSS" (CRC-16 bit by
// bit, the sector parity by the code's encoder) and the 3-byte code of the
// boot-loader page of "Skip ECC BL" from its definition.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ecc/BCH.h"
#include "nand_types.h"

namespace tables_test {

// Polynomial 0x8005, most significant bit first, from 0x4F4E.
inline u16 RefCrc(const u8* d, size_t n) {
    u16 r = 0x4F4E;
    for (size_t i = 0; i < n; ++i)
        for (int b = 7; b >= 0; --b) {
            const bool fb = ((r >> 15) & 1) != ((d[i] >> b) & 1);
            r = (u16)(r << 1);
            if (fb) r ^= 0x8005;
        }
    return r;
}

struct BtssPages {
    bool ok = false;
    std::string why;
    std::vector<u32> table;
};

// Checks the table page and status page of one DUT; the listed blocks.
inline BtssPages DecodeBtss(const std::vector<u8>& t, const std::vector<u8>& s) {
    BtssPages r;
    auto fail = [&](const std::string& w) {
        r.why = w;
        return r;
    };
    if (t.size() != 2112 || s.size() != 2112) return fail("size");
    if (!(t[0] == 0xBA && t[1] == 0xDD && t[2] == 0xB1 && t[3] == 0x0C)) return fail("magic");
    const u32 n = (u32)t[4] << 8 | t[5];
    for (u32 i = 0; i < n; ++i) r.table.push_back((u32)t[6 + 2 * i] << 8 | t[7 + 2 * i]);
    const u16 crc = RefCrc(t.data(), 6 + 2 * n);
    if (t[6 + 2 * n] != (crc & 0xFF) || t[7 + 2 * n] != crc >> 8) return fail("table crc");
    for (u32 i = 8 + 2 * n; i < 2048; ++i)
        if (t[i] != 0xFF) return fail("table tail");
    const std::vector<u8> head = {'S', 'T', 'A', 'T', (u8)(n >> 8), (u8)n, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    if (!std::equal(head.begin(), head.end(), s.begin())) return fail("status head");
    for (u32 i = 16; i < 2048; ++i) {
        const bool zero = i >= 1266 && i < 1270;
        if (i >= 2020 && i < 2022) continue;
        if (s[i] != (zero ? 0x00 : 0xFF)) return fail("status byte " + std::to_string(i));
    }
    const u16 sc = RefCrc(s.data(), 2020);
    if (s[2020] != (sc & 0xFF) || s[2021] != sc >> 8) return fail("status crc");
    codeparams cp;
    decparams dp;
    initialize_BCH(&cp, &dp);
    for (const std::vector<u8>* pg : {&t, &s}) {
        std::vector<u8> spare(pg->begin() + 2048, pg->end());
        for (u32 i = 0; i < 4; ++i) {
            u8 par[13];
            bch_compute_checks(&cp, pg->data() + 512 * i, par);
            if (!std::equal(par, par + 13, spare.begin() + 4 + 14 * i)) return fail("parity " + std::to_string(i));
            std::fill(spare.begin() + 4 + 14 * i, spare.begin() + 17 + 14 * i, 0xFF);
        }
        for (u8 b : spare)
            if (b != 0xFF) return fail("spare");
    }
    r.ok = true;
    return r;
}

// The code of 256 bytes from its definition: r1 the XOR of the column
// checks of every byte, r3 / r2 the XOR of the indices (and complemented
// indices) of the bytes of odd parity; first and second interleave r3 and
// r2 from bit 7 down, third is r1 complemented, shifted up by two, OR 3.
inline std::array<u8, 3> RefSmCode(const u8* d) {
    u8 r1 = 0, r2 = 0, r3 = 0;
    for (int i = 0; i < 256; ++i) {
        auto bit = [&](int k) { return (d[i] >> k) & 1; };
        const int c0 = bit(0) ^ bit(2) ^ bit(4) ^ bit(6), c1 = bit(1) ^ bit(3) ^ bit(5) ^ bit(7);
        const int c2 = bit(0) ^ bit(1) ^ bit(4) ^ bit(5), c3 = bit(2) ^ bit(3) ^ bit(6) ^ bit(7);
        const int c4 = bit(0) ^ bit(1) ^ bit(2) ^ bit(3), c5 = bit(4) ^ bit(5) ^ bit(6) ^ bit(7);
        r1 ^= (u8)(c0 | c1 << 1 | c2 << 2 | c3 << 3 | c4 << 4 | c5 << 5);
        if (c4 ^ c5) {
            r3 ^= (u8)i;
            r2 ^= (u8)~i;
        }
    }
    auto inter = [&](int hi) {
        u8 v = 0;
        for (int k = hi; k > hi - 4; --k) v = (u8)(v << 2 | ((r3 >> k) & 1) << 1 | ((r2 >> k) & 1));
        return (u8)~v;
    };
    return {inter(7), inter(3), (u8)(((u8)~r1 << 2) | 3)};
}

}  // namespace tables_test
