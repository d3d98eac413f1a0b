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


// Codes of other lengths and first roots: their generators, and codewords
// (message times x^n plus the remainder) that vanish at every root, checked
// by evaluating the codeword in the test's own field arithmetic.
TEST(ReedSolomon10, ParametrisedCodesVanishAtTheirRoots) {
    auto pow = [](u32 e) {
        u32 r = 1;
        for (u32 i = 0; i < e; ++i) r = Gf10Mul(r, 2);
        return r;
    };
    struct Code {
        u32 parity, first;
        std::vector<u32> gen;  // x^0 .. x^n
    };
    const std::vector<Code> codes = {
        {8, 1, {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 0x001}},
        {6, 0, {pow(15), pow(976), pow(308), pow(603), pow(303), pow(966), 1}},
        {3, 5, {}},
    };
    u32 x = 5;
    for (const Code& c : codes) {
        const ReedSolomon10 rs(c.parity, c.first);
        ASSERT_EQ(c.parity, rs.ParitySymbols());
        for (size_t i = 0; i < c.gen.size(); ++i) EXPECT_EQ(c.gen[i], rs.Generator((u32)i)) << c.parity << " x^" << i;
        for (u32 len : {1u, 518u, 520u, 1000u}) {
            std::vector<u16> msg(len);
            for (auto& s : msg) {
                x = x * 1103515245u + 12345u;
                s = (u16)((x >> 12) & 0x3FF);
            }
            std::vector<u8> bytes(len);
            for (u32 k = 0; k < len; ++k) bytes[k] = (u8)msg[k];
            u32 rem[ReedSolomon10::MAX_PARITY], remBytes[ReedSolomon10::MAX_PARITY];
            rs.Remainder(msg.data(), len, rem);
            rs.Remainder(bytes.data(), len, remBytes);
            // c(x) = sum msg[k] x^(len - 1 - k + n) + sum rem[i] x^i, by Horner.
            auto eval = [&](const std::vector<u32>& word, u32 at) {
                u32 v = 0;
                for (u32 s : word) v = Gf10Mul(v, at) ^ s;
                return v;
            };
            std::vector<u32> cw(msg.begin(), msg.end()), cwb(bytes.begin(), bytes.end());
            for (u32 i = c.parity; i-- > 0;) {
                cw.push_back(rem[i]);
                cwb.push_back(remBytes[i]);
            }
            for (u32 j = 0; j < c.parity; ++j) {
                EXPECT_EQ(0u, eval(cw, pow(c.first + j))) << c.parity << "/" << c.first << " len " << len << " root " << j;
                EXPECT_EQ(0u, eval(cwb, pow(c.first + j))) << "byte message, len " << len << " root " << j;
            }
        }
    }
}
