// The schemes' bit-serial BCH codes over GF(2^13), x^13 + x^4 + x^3 + x + 1,
// against a reference that recomputes each generator from the field and
// divides the message as the controller feeds it: all-0xFF sectors, random
// sectors, a single bit; the 13-byte code of the two-partition table is
// checked with its scheme.
#include <gtest/gtest.h>

#include <cstring>

#include "bbm_schemes/tables/BBMgr_Skip_MX51.h"
#include "bbm_schemes/tables/BBMgr_Skip_iMX51_2Kpage.h"
#include "ecc/BCH.h"
#include "ecc/BchSerial.h"
#include "tests/bbm_schemes/tables/imx/ImxTestUtil.h"

using namespace imx_test;

namespace {

std::vector<Bytes> Sectors(u32 n) {
    std::vector<Bytes> v = {Bytes(n, 0xFF), Bytes(n, 0x00), oracle::RandomBytes(n, 11), oracle::RandomBytes(n, 12)};
    Bytes one(n, 0xFF);
    one[n - 2] = 0xFE;  // the first bit the divider sees of the last pair
    v.push_back(one);
    return v;
}

}  // namespace

TEST(ImxBch, GeneratorsAreTheProductsOfTheMinimalPolynomials) {
    EXPECT_EQ(GeneratorText(4), kBch13T4Generator);
    EXPECT_EQ(GeneratorText(8), kBch13T8Generator);
    // The t = 8 generator is the one of the 512-byte sector code.
    codeparams cp;
    std::memset(&cp, 0, sizeof cp);
    build_bch_encoder(&cp);
    Bytes packed(13, 0);
    for (int k = 0; k < 104; ++k)
        if (kBch13T8Generator[k] == '1') packed[(103 - k) / 8] |= (u8)(0x80 >> ((103 - k) % 8));
    EXPECT_EQ(Bytes(cp.genpoly, cp.genpoly + 13), packed);
}

TEST(ImxBch, FourteenByteBootCode) {
    for (const Bytes& s : Sectors(524)) {
        Bytes got(14);
        BBMgr_Skip_MX51::ECC_Skip_MX51_14BYTE(s.data(), got.data());
        const Bytes want = ControllerParity(Remainder(PairSwappedInvertedBits(s.data(), 524), 8),
                                            "000000000000000011111111", 14);
        EXPECT_EQ(oracle::Hex(want), oracle::Hex(got));
    }
    Bytes ff(14);
    BBMgr_Skip_MX51::ECC_Skip_MX51_14BYTE(Bytes(524, 0xFF).data(), ff.data());
    EXPECT_EQ(Bytes(14, 0xFF), ff);
}

TEST(ImxBch, EightByteTableCode) {
    for (const Bytes& s : Sectors(520)) {
        Bytes got(8);
        BBMgr_Skip_iMX51_2Kpage::ECC_Skip_iMX51_8BYTE(s.data(), got.data());
        const Bytes want = ControllerParity(Remainder(PairSwappedInvertedBits(s.data(), 520), 4), "111111111111", 8);
        EXPECT_EQ(oracle::Hex(want), oracle::Hex(got));
    }
    Bytes ff(8);
    BBMgr_Skip_iMX51_2Kpage::ECC_Skip_iMX51_8BYTE(Bytes(520, 0xFF).data(), ff.data());
    EXPECT_EQ(Bytes(8, 0xFF), ff);
}
