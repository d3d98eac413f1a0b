// The Reed-Solomon code over GF(2^10) of the mixed-style table pages: its
// parity against known values and the independent long division, and the
// reader's correction of one wrong symbol.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ecc/ReedSolomon10.h"
#include "tests/ecc/Rs10Reference.h"

namespace {
typedef std::vector<u8> Bytes;

Bytes PatternSector(u32 seed) {
    Bytes d(512);
    u32 x = seed;
    for (auto& b : d) {
        x = x * 1103515245u + 12345u;
        b = (u8)(x >> 16);
    }
    return d;
}
}  // namespace

// The code's values for erased and zeroed data, and agreement with the
// long division on patterned sectors.
TEST(ReedSolomon10, ParityOfKnownSectorsAndTheLongDivision) {
    const ReedSolomon10 rs;
    const Bytes ff(512, 0xFF), zero(512, 0x00);
    const Bytes wantFF = {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14};
    u8 p[10];
    rs.Parity(ff.data(), p);
    EXPECT_EQ(wantFF, Bytes(p, p + 10));
    const auto ref = RefRs10(ff.data());
    EXPECT_EQ(wantFF, Bytes(ref.begin(), ref.end()));
    rs.Parity(zero.data(), p);
    EXPECT_EQ(Bytes(10, 0), Bytes(p, p + 10));
    Bytes pattern(512);
    for (u32 i = 0; i < 512; ++i) pattern[i] = (u8)(i * 37 + (i >> 3));
    for (const Bytes& d : {pattern, PatternSector(1), PatternSector(2)}) {
        rs.Parity(d.data(), p);
        const auto r = RefRs10(d.data());
        EXPECT_EQ(Bytes(r.begin(), r.end()), Bytes(p, p + 10));
    }
}

// One wrong symbol anywhere (any data byte, any parity symbol, any value) is
// corrected; two to seven wrong symbols are refused and nothing changes.
TEST(ReedSolomon10, OneWrongSymbolIsCorrectedMoreAreRefused) {
    const ReedSolomon10 rs;
    const Bytes good = PatternSector(7);
    const auto gp = RefRs10(good.data());
    const Bytes goodParity(gp.begin(), gp.end());
    Bytes d = good, p = goodParity;
    EXPECT_EQ(ReedSolomon10::RS_CLEAN, rs.Correct(d.data(), p.data()));

    for (u32 k = 0; k < 512; ++k) {
        for (u32 x : {0x01u, 0x80u, 0xFFu, (k * 7 + 1) % 255 + 1}) {
            d[k] ^= (u8)x;
            ASSERT_EQ(ReedSolomon10::RS_CORRECTED, rs.Correct(d.data(), p.data())) << k << " ^ " << x;
            ASSERT_EQ(good, d) << k;
            ASSERT_EQ(goodParity, p) << k;
        }
    }
    // A parity symbol: bits 10s .. 10s + 9 of the parity bytes.
    for (u32 s = 0; s < 8; ++s) {
        for (u32 v : {1u, 0x200u, 0x3FFu, 0x155u}) {
            for (u32 n = 0; n < 10; ++n)
                if ((v >> n) & 1) p[(10 * s + n) / 8] ^= (u8)(1u << ((10 * s + n) % 8));
            ASSERT_EQ(ReedSolomon10::RS_CORRECTED, rs.Correct(d.data(), p.data())) << s << " ^ " << v;
            ASSERT_EQ(goodParity, p) << s;
            ASSERT_EQ(good, d);
        }
    }

    u32 x = 99;
    auto next = [&](u32 n) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % n;
    };
    for (u32 errors = 2; errors <= 7; ++errors) {
        for (int round = 0; round < 200; ++round) {
            std::vector<bool> hit(512, false);
            for (u32 e = 0; e < errors;) {
                const u32 at = next(512);
                if (hit[at]) continue;
                hit[at] = true;
                d[at] ^= (u8)(1u << next(8));
                ++e;
            }
            // Half the rounds put the last error into a parity symbol.
            if (round % 2) {
                const u32 k = (u32)std::distance(hit.begin(), std::find(hit.begin(), hit.end(), true));
                d[k] = good[k];
                p[next(10)] ^= 0x01;
            }
            const Bytes bd = d, bp = p;
            ASSERT_EQ(ReedSolomon10::RS_UNCORRECTABLE, rs.Correct(d.data(), p.data()))
                << errors << " errors, round " << round;
            ASSERT_EQ(bd, d);
            ASSERT_EQ(bp, p);
            d = good;
            p = goodParity;
        }
    }
}

// A single wrong symbol whose correction would give a data byte a value
// above 255 is no correction: the page cannot hold such a byte.
TEST(ReedSolomon10, CorrectionToAValueNoByteHoldsIsRefused) {
    const ReedSolomon10 rs;
    Bytes d = PatternSector(3);
    const auto gp = RefRs10(d.data());
    // Parity of the word with 0x100 added at data byte 40: by linearity,
    // the good parity plus 0x100 times the remainder of x^(519 - 40).
    Bytes unit(512, 0);
    unit[40] = 1;
    const auto ur = RefRs10(unit.data());
    auto symbol = [](const std::array<u8, 10>& b, u32 k) {
        u32 v = 0;
        for (u32 n = 0; n < 10; ++n) v |= (u32)((b[(10 * k + n) / 8] >> ((10 * k + n) % 8)) & 1) << n;
        return v;
    };
    Bytes p(10, 0);
    for (u32 k = 0; k < 8; ++k) {
        const u32 v = symbol(gp, k) ^ Gf10Mul(0x100, symbol(ur, k));
        for (u32 n = 0; n < 10; ++n)
            if ((v >> n) & 1) p[(10 * k + n) / 8] |= (u8)(1u << ((10 * k + n) % 8));
    }
    const Bytes bd = d, bp = p;
    EXPECT_EQ(ReedSolomon10::RS_UNCORRECTABLE, rs.Correct(d.data(), p.data()));
    EXPECT_EQ(bd, d);
    EXPECT_EQ(bp, p);
    // The same byte wrong by 0x01 is an ordinary single error.
    Bytes good = d, gpb(gp.begin(), gp.end());
    d[40] ^= 0x01;
    EXPECT_EQ(ReedSolomon10::RS_CORRECTED, rs.Correct(d.data(), gpb.data()));
    EXPECT_EQ(good, d);
}

