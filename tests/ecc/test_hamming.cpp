// Line/column parity codes: each code against its bit table (independent
// bit-by-bit parities packed by the table), the flip structure (one data bit
// changes exactly the parities its address selects), and known code values.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "EccOracle.h"
#include "ecc/CRC16.h"
#include "ecc/Hamming.h"
#include "ecc/MtkEcc.h"

using oracle::Bytes;
using oracle::Layout;
using oracle::MakeLayout;

namespace {

// One code under test. run wraps a generator so that all of them can be compared as plain bytes:
// its result has to hold as many bytes, in the same order, as the rows of layout, and it reads
// inputBytes bytes from its argument.
struct HammingCode {
    std::string name;
    size_t inputBytes;
    Layout layout;
    std::function<Bytes(const u8*)> run;
};

// Splits a 24-bit result with the highest byte first, so 0x123456 becomes 12 34 56. Bits above 23
// are dropped silently, which is why some callers below check them before the conversion.
Bytes Int24(int v) { return Bytes{(u8)(v >> 16), (u8)(v >> 8), (u8)v}; }

// Builds the table that the two table-driven tests walk. Each string describes one output byte
// from bit 7 down to bit 0; the number after the strings is how many address bits k runs over, 12
// for the 4096 bits of 512 bytes. The last flag inverts the parities but not the literal 0 and 1
// entries. A code added here gets both the random-data check and the single-flip check.
std::vector<HammingCode> Codes() {
    std::vector<HammingCode> c;
    // EccGen3 leaves its result in the shared ecc_gen, which make_ecc_512 also writes, so the
    // three bytes are copied out before another generator can run.
    c.push_back({"EccGen3 complemented", 512,
                 MakeLayout({"O6 E6 O5 E5 O4 E4 O3 E3", "O10 E10 O9 E9 O8 E8 O7 E7", "O2 E2 O1 E1 O0 E0 O11 E11"}, 12, true),
                 [](const u8* d) { EccGen3(d, true); return Bytes(ecc_gen, ecc_gen + 3); }});
    c.push_back({"EccGen3 plain", 512,
                 MakeLayout({"O6 E6 O5 E5 O4 E4 O3 E3", "O10 E10 O9 E9 O8 E8 O7 E7", "O2 E2 O1 E1 O0 E0 O11 E11"}, 12, false),
                 [](const u8* d) { EccGen3(d, false); return Bytes(ecc_gen, ecc_gen + 3); }});
    c.push_back({"EccGen_S", 512,
                 MakeLayout({"O6 E6 O5 E5 O4 E4 O3 E3", "O10 E10 O9 E9 O8 E8 O7 E7", "O2 E2 O1 E1 O0 E0 O11 E11"}, 12, true),
                 [](const u8* d) { Bytes o(3); EccGen_S(d, o.data()); return o; }});
    // The address has two bits more than the block uses (12, 13).
    c.push_back({"GetECC4Byte", 512,
                 MakeLayout({"O6 E6 O5 E5 O4 E4 O3 E3", "O10 E10 O9 E9 O8 E8 O7 E7", "O2 E2 O1 E1 O0 E0 O11 E11",
                             "O13 E13 O12 E12 0 0 0 0"}, 14, true),
                 [](const u8* d) { Bytes o(4); GetECC4Byte(d, o.data()); return o; }});
    // Differs from plain EccGen3 in byte 0 only: the pairs for k = 4 and k = 3 stand with E before
    // O.
    c.push_back({"make_ecc_512", 512,
                 MakeLayout({"O6 E6 O5 E5 E4 O4 E3 O3", "O10 E10 O9 E9 O8 E8 O7 E7", "O2 E2 O1 E1 O0 E0 O11 E11"}, 12, false),
                 [](const u8* d) { make_ecc_512(d); return Bytes(ecc_gen, ecc_gen + 3); }});
    c.push_back({"ECC_GenM 8-bit", 512,
                 MakeLayout({"O6 E6 O5 E5 E4 O4 E3 O3", "O10 E10 O9 E9 O8 E8 O7 E7", "O2 E2 O1 E1 O0 E0 O11 E11"}, 12, true),
                 [](const u8* d) { Bytes o(3); ECC_GenM(o.data(), d, BW_X08); return o; }});
    // The same two pairs are reversed here, but k = 3 now sits at the top of byte 2. Both
    // reversals come from the word order: the first byte of a word is its high half, and the low
    // half of each 32-bit word counts first, so address bits 3 and 4 run backwards.
    c.push_back({"ECC_GenM 16-bit", 512,
                 MakeLayout({"O7 E7 O6 E6 O5 E5 E4 O4", "O11 E11 O10 E10 O9 E9 O8 E8", "E3 O3 O2 E2 O1 E1 O0 E0"}, 12, true),
                 [](const u8* d) { Bytes o(3); ECC_GenM(o.data(), d, 16); return o; }});
    c.push_back({"GetECC", 512,
                 MakeLayout({"O9 E9 O8 E8 O7 E7 O6 E6", "O1 E1 O0 E0 O11 E11 O10 E10", "O5 E5 O4 E4 O3 E3 O2 E2"}, 12, true),
                 [](const u8* d) { Bytes o(3); GetECC(d, o.data()); return o; }});
    c.push_back({"make_ecc_512byte", 512,
                 MakeLayout({"O3 E3 O2 E2 O1 E1 O0 E0", "O11 E11 O10 E10 O9 E9 O8 E8", "O7 E7 O6 E6 O5 E5 O4 E4"}, 12, true),
                 [](const u8* d) {
                     const int v = make_ecc_512byte(d);
                     // Int24 would hide stray high bits, so they are checked on the raw value.
                     EXPECT_EQ(v & ~0xFFFFFF, 0);
                     return Int24(v);
                 }});
    // E_k is result bit 12 + k and O_k is bit k, without inversion. A block whose only set bit is
    // bit 0 of byte 0 therefore gives 0xFFF000.
    c.push_back({"NANDCalcSwEcc 512", 512,
                 MakeLayout({"E11 E10 E9 E8 E7 E6 E5 E4", "E3 E2 E1 E0 O11 O10 O9 O8", "O7 O6 O5 O4 O3 O2 O1 O0"}, 12, false),
                 [](const u8* d) {
                     const int v = NANDCalcSwEcc(d, 512);
                     EXPECT_EQ(v & ~0xFFFFFF, 0);
                     return Int24(v);
                 }});
    // Shorter blocks, around the eight-byte steps.
    for (u32 n : {1u, 7u, 20u, 100u, 511u}) {
        // The layout keeps 12 address bits although the block uses fewer. For one byte, addresses
        // run from 0 to 7, so O3 to O11 stay 0 and E3 to E11 equal the parity of the whole byte.
        // The lambda takes n by value because it is called after the loop has ended.
        c.push_back({"NANDCalcSwEcc " + std::to_string(n), n,
                     MakeLayout({"E11 E10 E9 E8 E7 E6 E5 E4", "E3 E2 E1 E0 O11 O10 O9 O8", "O7 O6 O5 O4 O3 O2 O1 O0"}, 12,
                                false),
                     [n](const u8* d) { return Int24(NANDCalcSwEcc(d, n)); }});
    }
    c.push_back({"GenerateECCandCRC_512 ecc word", 512,
                 MakeLayout({"0 0 0 0 E11 E10 E9 E8", "E7 E6 E5 E4 E3 E2 E1 E0", "0 0 0 0 O11 O10 O9 O8",
                             "O7 O6 O5 O4 O3 O2 O1 O0"}, 12, false),
                 [](const u8* d) {
                     // Only the parity word is compared here; the CRC byte is needed for the call
                     // but ignored.
                     u32 ecc = 0;
                     u8 crc = 0;
                     GenerateECCandCRC_512(d, &ecc, &crc);
                     // Shifts take the word apart, so the byte order of the host does not matter.
                     // E_k is bit 16 + k and O_k is bit k.
                     return Bytes{(u8)(ecc >> 24), (u8)(ecc >> 16), (u8)(ecc >> 8), (u8)ecc};
                 }});
    // A 256-byte block has 2048 data bits and so 11 address bits. Their 22 parities leave the two
    // lowest bits of the last byte, which are fixed at 1.
    c.push_back({"Compute256", 256,
                 MakeLayout({"O10 E10 O9 E9 O8 E8 O7 E7", "O6 E6 O5 E5 O4 E4 O3 E3", "O2 E2 O1 E1 O0 E0 1 1"}, 11, true),
                 [](const u8* d) { Bytes o(3); Compute256(d, o.data()); return o; }});
    c.push_back({"Parity22_256", 256,
                 MakeLayout({"O7 O6 O5 O4 O3 O2 O1 O0", "0 0 0 0 0 O10 O9 O8", "E7 E6 E5 E4 E3 E2 E1 E0",
                             "0 0 0 0 0 E10 E9 E8"}, 11, false),
                 [](const u8* d) { Bytes o(4); Parity22_256(d, o.data()); return o; }});
    // Three bytes give addresses 0 to 23, so the halves are uneven for the upper address bits: E4
    // covers the 16 bits 0 to 15, while O4 covers only the 8 bits 16 to 23.
    c.push_back({"make_ecc_3byte", 3,
                 MakeLayout({"0 0 0 0 0 0 O3 E3", "O2 E2 O1 E1 O0 E0 O4 E4"}, 5, true),
                 [](const u8* d) {
                     const int v = make_ecc_3byte(d);
                     // The code has ten bits, and the conversion to two bytes would let bits 10 to
                     // 15 through but lose those above.
                     EXPECT_EQ(v & ~0x3FF, 0);
                     return Bytes{(u8)(v >> 8), (u8)v};
                 }});
    c.push_back({"ECC_GenS 8-bit", 3, MakeLayout({"O1 E1 O0 E0 O4 E4 O3 E3", "1 1 1 1 1 1 O2 E2"}, 5, true),
                 [](const u8* d) { Bytes o(2); ECC_GenS(o.data(), d, BW_X08); return o; }});
    // Byte 0 holds the low eight bits of the make_ecc_3byte result and the last two bits of byte 1
    // its top two. The other six bits are fixed at 1.
    c.push_back({"ECC_GenS 16-bit", 3, MakeLayout({"O2 E2 O1 E1 O0 E0 O4 E4", "1 1 1 1 1 1 O3 E3"}, 5, true),
                 [](const u8* d) { Bytes o(2); ECC_GenS(o.data(), d, 16); return o; }});
    c.push_back({"GetECCVal", 512,
                 MakeLayout({"E7 E6 E5 E4 E3 E2 E1 E0", "0 0 0 0 E11 E10 E9 E8", "O7 O6 O5 O4 O3 O2 O1 O0",
                             "0 0 0 0 O11 O10 O9 O8"}, 12, false),
                 [](const u8* d) { Bytes o(4); GetECCVal(d, o.data()); return o; }});
    // The buffer starts as FF so that the fixed 0 bits, bit 7 of byte 0 and bit 3 of byte 1, match
    // only if the function writes them.
    c.push_back({"make_ecc_256_ECC2", 256,
                 MakeLayout({"0 E10 E9 E8 E7 E6 E5 E4", "E3 E2 E1 E0 0 O10 O9 O8", "O7 O6 O5 O4 O3 O2 O1 O0"}, 11, true),
                 [](const u8* d) { Bytes o(3, 0xFF); make_ecc_256_ECC2(d, o.data()); return o; }});
    // Its overall parity (bit 6 of byte 0) is checked on its own below.
    c.push_back({"make_ecc_8_ECC2 without T", 8,
                 MakeLayout({"0 0 E5 E4 E3 E2 E1 E0", "0 1 O5 O4 O3 O2 O1 O0"}, 6, true),
                 [](const u8* d) {
                     Bytes o(2, 0xFF);
                     make_ecc_8_ECC2(d, o.data());
                     // The overall parity changes with any flipped data bit, while the layout has
                     // a constant 0 in its place. Without this mask both table-driven tests would
                     // see a difference that the table does not describe.
                     o[0] &= 0xBF;
                     return o;
                 }});
    return c;
}

}  // namespace

// The spare codes of the MTK pages: known values, and the overall parity
// of the 8-byte code, inverted in bit 6 of its first byte.
TEST(HammingCodes, MtkSpareCodeValues) {
    // The 0x55 fill makes a byte that the function leaves unwritten show up against the expected
    // zeros.
    Bytes o(4, 0x55);
    GetECCVal(Bytes(512, 0xFF).data(), o.data());
    EXPECT_EQ(oracle::Hex(o), "00 00 00 00 ");
    GetECCVal(Bytes(512, 0x00).data(), o.data());
    EXPECT_EQ(oracle::Hex(o), "00 00 00 00 ");
    Bytes one(256, 0);
    one[0] = 1;
    Bytes c3(3, 0xFF);
    make_ecc_256_ECC2(one.data(), c3.data());
    // The set bit has address 0, so all E_k are 1 and all O_k are 0 before the inversion. That
    // clears the E fields and sets the O fields: 00, then 0 for E3 to E0 with 7 for O10 to O8,
    // then FF.
    EXPECT_EQ(oracle::Hex(c3), "00 07 FF ");
    make_ecc_256_ECC2(Bytes(256, 0).data(), c3.data());
    EXPECT_EQ(oracle::Hex(c3), "7F F7 FF ");
    Bytes c2(2, 0xFF);
    make_ecc_8_ECC2(Bytes(8, 0xFF).data(), c2.data());
    // Both bytes have bit 7 at 0. The 64 set bits have even parity, so the inverted overall parity
    // in bit 6 of byte 0 is 1, as it is for the zero block below.
    EXPECT_EQ(oracle::Hex(c2), "7F 7F ");
    make_ecc_8_ECC2(Bytes(8, 0x00).data(), c2.data());
    EXPECT_EQ(oracle::Hex(c2), "7F 7F ");
    for (unsigned seed = 1; seed <= 8; ++seed) {
        const Bytes d = oracle::RandomBytes(8, seed);
        u32 t = 0;
        for (u8 b : d)
            for (int k = 0; k < 8; ++k) t ^= (b >> k) & 1u;
        make_ecc_8_ECC2(d.data(), c2.data());
        EXPECT_EQ((c2[0] >> 6) & 1u, t ^ 1u) << "seed " << seed;
    }
}

// Random blocks give what the bit table gives from bit-by-bit parities.
TEST(HammingCodes, MatchTheirBitTables) {
    for (const auto& code : Codes()) {
        for (unsigned seed : {1u, 2u, 3u}) {
            const Bytes d = oracle::RandomBytes(code.inputBytes, seed);
            const Bytes want = oracle::Pack(code.layout, oracle::BitParities(d.data(), d.size(), code.layout.kbits));
            EXPECT_EQ(oracle::Hex(code.run(d.data())), oracle::Hex(want)) << code.name << " seed " << seed;
        }
        // In whole bytes of 00 or FF each parity covers an even number of ones, so all parities
        // are 0. What remains is the inversion and the fixed bits of the layout, seen without any
        // data.
        for (u8 fill : {0x00, 0xFF}) {
            const Bytes d(code.inputBytes, fill);
            const Bytes want = oracle::Pack(code.layout, oracle::BitParities(d.data(), d.size(), code.layout.kbits));
            EXPECT_EQ(oracle::Hex(code.run(d.data())), oracle::Hex(want)) << code.name << " fill " << (int)fill;
        }
    }
}

// Flipping any one data bit changes exactly the parity bits that its
// address selects: O_k where address bit k is set, E_k where it is clear.
TEST(HammingCodes, SingleBitFlipChangesTheAddressedParities) {
    for (const auto& code : Codes()) {
        Bytes d = oracle::RandomBytes(code.inputBytes, 7);
        // The reference for all flips of this code. It holds only while d returns to its starting
        // value after each address.
        const Bytes base = code.run(d.data());
        int bad = 0;
        // The count of bad addresses ends the walk after three reports, since a broken code could
        // otherwise print thousands of lines.
        for (u32 a = 0; a < 8 * code.inputBytes && bad < 3; a++) {
            d[a / 8] ^= (u8)(1u << (a % 8));
            const Bytes flipped = code.run(d.data());
            // Undone before the comparison, so the next address again differs from the base block
            // by one bit only.
            d[a / 8] ^= (u8)(1u << (a % 8));
            Bytes diff(base.size());
            // The XOR cancels both the inversion and the fixed bits, so one pattern serves plain
            // and inverted codes. For address 9, binary 1001, O0 and O3 change, and for the other
            // k it is E_k.
            for (size_t i = 0; i < base.size(); i++) diff[i] = base[i] ^ flipped[i];
            const Bytes want = oracle::FlipPattern(code.layout, a);
            if (diff != want) {
                bad++;
                ADD_FAILURE() << code.name << " bit address " << a << ": changed " << oracle::Hex(diff)
                              << " expected " << oracle::Hex(want);
            }
        }
    }
}

TEST(HammingCodes, KnownCodeValues) {
    Bytes ff(512, 0xFF), zero(512, 0);
    Bytes o(3);
    EccGen3(ff.data(), true);
    EXPECT_EQ(oracle::Hex(Bytes(ecc_gen, ecc_gen + 3)), "FF FF FF ");
    EccGen3(zero.data(), true);
    EXPECT_EQ(oracle::Hex(Bytes(ecc_gen, ecc_gen + 3)), "FF FF FF ");
    EccGen3(ff.data(), false);
    EXPECT_EQ(oracle::Hex(Bytes(ecc_gen, ecc_gen + 3)), "00 00 00 ");
    make_ecc_512(ff.data());
    EXPECT_EQ(oracle::Hex(Bytes(ecc_gen, ecc_gen + 3)), "00 00 00 ");
    // Uniform blocks have only zero parities, so the order of bits within the code cannot show and
    // the result is the same for all three widths.
    for (u8 bw : {(u8)8, (u8)16, (u8)0}) {
        ECC_GenM(o.data(), ff.data(), bw);
        EXPECT_EQ(oracle::Hex(o), "FF FF FF ") << (int)bw;
        ECC_GenM(o.data(), zero.data(), bw);
        EXPECT_EQ(oracle::Hex(o), "FF FF FF ") << (int)bw;
    }
    EXPECT_EQ(make_ecc_512byte(ff.data()), 0x00FFFFFF);
    EXPECT_EQ(NANDCalcSwEcc(ff.data(), 512), 0);
    // With no input bits there is nothing to add up, so the code is 0, the same as for a uniform
    // block.
    EXPECT_EQ(NANDCalcSwEcc(ff.data(), 0), 0);
    // Filled with AA so that the zeros expected below prove that all six bytes are written.
    Bytes six(6, 0xAA);
    ECC_Monahans_6BYTE(ff.data(), six.data(), 1);
    EXPECT_EQ(oracle::Hex(six), "00 00 00 00 00 00 ");
    Compute256(ff.data(), o.data());
    EXPECT_EQ(oracle::Hex(o), "FF FF FF ");
    Bytes four(4);
    GetECC4Byte(ff.data(), four.data());
    // The low half of the last byte is fixed at 0 and is not inverted with the parities.
    EXPECT_EQ(oracle::Hex(four), "FF FF FF F0 ");
    GetECC4Byte(zero.data(), four.data());
    EXPECT_EQ(oracle::Hex(four), "FF FF FF F0 ");

    Bytes b0(512, 0);
    b0[0] = 0x01;  // all E_k = 1, all O_k = 0
    EccGen3(b0.data(), false);
    EXPECT_EQ(oracle::Hex(Bytes(ecc_gen, ecc_gen + 3)), "55 55 55 ");
    Compute256(b0.data(), o.data());
    // With the inversion each O, E pair reads 1, 0, which gives AA; the last byte ends in the two
    // fixed ones, hence AB.
    EXPECT_EQ(oracle::Hex(o), "AA AA AB ");
    Parity22_256(b0.data(), four.data());
    EXPECT_EQ(oracle::Hex(four), "00 00 FF 07 ");
    Parity22_256(ff.data(), four.data());
    EXPECT_EQ(oracle::Hex(four), "00 00 00 00 ");
    GetECC4Byte(b0.data(), four.data());
    EXPECT_EQ(oracle::Hex(four), "AA AA AA A0 ");
    Bytes last(512, 0);
    last[511] = 0x80;  // every address bit of the block set
    GetECC4Byte(last.data(), four.data());
    // The bit has address 4095, so address bits 0 to 11 are set and the pairs read 0, 1 after
    // inversion. Address bits 12 and 13 lie beyond the block and stay clear, which turns their
    // pairs round to 1, 0 and gives A0.
    EXPECT_EQ(oracle::Hex(four), "55 55 55 A0 ");
    Bytes b1(512, 0);
    // This is address 8, where only address bit 3 is set. Compared with the values for address 0,
    // just the k = 3 pair changes sides: 55 becomes 56 in byte 0 of EccGen3, and AA becomes A9 in
    // byte 1 of Compute256.
    b1[1] = 0x01;
    EccGen3(b1.data(), false);
    EXPECT_EQ(oracle::Hex(Bytes(ecc_gen, ecc_gen + 3)), "56 55 55 ");
    Compute256(b1.data(), o.data());
    EXPECT_EQ(oracle::Hex(o), "AA A9 AB ");

    const u8 three[3] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(make_ecc_3byte(three), 0x3FF);
    Bytes two(2);
    ECC_GenS(two.data(), three, BW_X08);
    EXPECT_EQ(oracle::Hex(two), "FF FF ");

    // A 16-byte block with one bit set: E7 .. E11 (result bits 19-23)
    // follow the block parity, O7 .. O11 stay 0.
    for (int a : {0, 5, 77, 127}) {
        Bytes s(16, 0);
        s[a / 8] = (u8)(1u << (a % 8));
        // The 128 addresses of this block fit in address bits 0 to 6, so bits 7 to 11 are clear
        // for all the data.
        const int v = NANDCalcSwEcc(s.data(), 16);
        EXPECT_EQ((v >> 19) & 0x1F, 0x1F) << a;
        EXPECT_EQ((v >> 7) & 0x1F, 0) << a;
    }
}

// The little-endian word code: known values, and the word rule recomputed
// over random sectors; the sector itself is left as it was.
TEST(HammingCodes, LittleEndianWordCode) {
    // code is the text that oracle::Hex prints, including the space after the last byte.
    struct Case {
        const char* name;
        Bytes data;
        const char* code;
    };
    Bytes first(512, 0), last(512, 0);
    // Addresses 0 and 4095 put the single bit on the E side of all pairs in one case and on the O
    // side in the other, so the two codes are complements.
    first[0] = 0x01;
    last[511] = 0x80;
    const Case cases[] = {
        {"zeros", Bytes(512, 0x00), "FF FF FF "},
        {"erased", Bytes(512, 0xFF), "FF FF FF "},
        {"byte 0 = 01", first, "AA AA AA "},
        {"byte 511 = 80", last, "55 55 55 "},
    };
    for (const auto& c : cases) {
        Bytes o(3);
        GetECC(c.data.data(), o.data());
        EXPECT_EQ(oracle::Hex(o), c.code) << c.name;
    }
    for (unsigned seed : {11u, 12u, 13u, 14u}) {
        const Bytes d = oracle::RandomBytes(512, seed);
        Bytes copy = d, o(3);
        GetECC(copy.data(), o.data());
        EXPECT_EQ(oracle::Hex(o), oracle::Hex(oracle::LittleEndianWordCode(d.data()))) << seed;
        EXPECT_EQ(copy, d);
    }
}

// The 10-bit spare code equals ECC_GenS for a 16-bit bus.
TEST(HammingCodes, SpareCodesAgree) {
    for (unsigned seed = 0; seed < 20; seed++) {
        const Bytes in = oracle::RandomBytes(3, seed);
        Bytes s(2);
        ECC_GenS(s.data(), in.data(), 16);
        // The mask removes the six fixed ones of the second byte; its two low bits become bits 8
        // and 9.
        EXPECT_EQ(make_ecc_3byte(in.data()), s[0] | ((s[1] & 3) << 8)) << seed;
    }
}

// The 6-byte code over 16-bit words: both word formations, against a bit
// by bit walk over the words, and its single-bit structure.
namespace {
// Type 1 reads each byte pair with the low byte first, any other value with the high byte first.
// The even and the odd bits of the words form two separate codes, c = 0 and c = 1, each over 256 *
// 8 bits with 11 address bits.
Bytes SixByteOracle(const Bytes& d, int type) {
    u32 e[2] = {0, 0}, o[2] = {0, 0};
    for (u32 a = 0; a < 256; a++) {
        const u32 w = type == 1 ? (d[2 * a] | (d[2 * a + 1] << 8)) : ((d[2 * a] << 8) | d[2 * a + 1]);
        for (u32 j = 0; j < 16; j++) {
            if (!((w >> j) & 1)) continue;
            const u32 m = 8 * a + j / 2;
            // XORing the addresses of all set bits yields every O_k at once, since bit k toggles
            // just when address bit k is set. The same with inverted addresses yields the E_k. The
            // mask keeps the 11 address bits.
            o[j & 1] ^= m;
            e[j & 1] ^= ~m & 0x7FF;
        }
    }
    Bytes out(6, 0);
    for (int c = 0; c < 2; c++) {
        // E_k goes to position k and O_k to position 11 + k. Each output byte takes four positions
        // of both codes, interleaved, with code 0 in the even bits. Position 11 of code 1 thus
        // lands in bit 7 of byte 2, and the top four bits of byte 5 stay 0.
        const u32 v = e[c] | (o[c] << 11);
        for (int p = 0; p < 22; p++)
            if ((v >> p) & 1) out[p / 4] |= (u8)(1u << (2 * (p % 4) + c));
    }
    return out;
}
}  // namespace

TEST(HammingCodes, SixByteWordCode) {
    for (int type : {1, 2}) {
        for (unsigned seed : {11u, 12u}) {
            const Bytes d = oracle::RandomBytes(512, seed);
            Bytes out(6);
            ECC_Monahans_6BYTE(d.data(), out.data(), (u8)type);
            EXPECT_EQ(oracle::Hex(out), oracle::Hex(SixByteOracle(d, type))) << "type " << type;
        }
        // One word bit at a time: bit j of word a lands in code j & 1 at
        // the address 8a + j/2.
        for (u32 a : {0u, 1u, 128u, 255u}) {
            for (u32 j = 0; j < 16; j++) {
                Bytes d(512, 0);
                // Picks the byte that holds word bit j: for type 1 bits 0 to 7 are in the first
                // byte, for type 2 bits 8 to 15 are.
                const u32 byteInPair = (type == 2) == (j >= 8) ? 0 : 1;
                d[2 * a + byteInPair] = (u8)(1u << (j % 8));
                Bytes out(6);
                ECC_Monahans_6BYTE(d.data(), out.data(), (u8)type);
                Bytes want(6, 0);
                const u32 m = 8 * a + j / 2;
                for (int k = 0; k < 11; k++) {
                    // One set bit touches one side of each address bit, so 11 of the 22 positions
                    // are set. For word 1, bit 0 the address is 8: k = 3 gives position 14 and the
                    // other k give position k.
                    const int p = ((m >> k) & 1) ? 11 + k : k;
                    want[p / 4] |= (u8)(1u << (2 * (p % 4) + (j & 1)));
                }
                EXPECT_EQ(oracle::Hex(out), oracle::Hex(want)) << "type " << type << " word " << a << " bit " << j;
            }
        }
    }
    // The two word formations differ unless every byte pair is symmetric.
    Bytes sym(512), asym = oracle::RandomBytes(512, 5);
    // i / 2 gives both bytes of a pair the same value, so exchanging them changes nothing.
    for (int i = 0; i < 512; i++) sym[i] = (u8)(i / 2 * 37);
    Bytes t1(6), t2(6);
    ECC_Monahans_6BYTE(sym.data(), t1.data(), 1);
    ECC_Monahans_6BYTE(sym.data(), t2.data(), 2);
    EXPECT_EQ(t1, t2);
    ECC_Monahans_6BYTE(asym.data(), t1.data(), 1);
    ECC_Monahans_6BYTE(asym.data(), t2.data(), 2);
    // This depends on the data of the chosen seed. Exchanging a pair only turns address bit 2
    // round, which swaps E2 and O2, so the codes differ just when the even or the odd word bits
    // have odd parity overall.
    EXPECT_NE(t1, t2);
}

// The 16-byte spare: FF padding and the type-1 six bytes pair-exchanged.
TEST(HammingCodes, SixteenByteSpareWrapsTheSixByteCode) {
    for (unsigned seed : {21u, 22u, 23u}) {
        const Bytes d = oracle::RandomBytes(512, seed);
        // The spare starts as zeros so that the FF padding has to come from the function.
        Bytes six(6), spare(16, 0);
        ECC_Monahans_6BYTE(d.data(), six.data(), 1);
        EccGen_IMI6B(d.data(), spare.data());
        const Bytes want = {0xFF,   0xFF,   0xFF,   0xFF,   0xFF,   0xFF, 0xFF, 0xFF,
                            six[1], six[0], six[3], six[2], six[5], six[4], 0xFF, 0xFF};
        EXPECT_EQ(oracle::Hex(spare), oracle::Hex(want)) << seed;
        // The same spare from the two bit streams of the words.
        Bytes odd(256), even(256), viaStreams(16, 0);
        stream_split(d.data(), odd.data(), even.data());
        yaffs_ECCCalculate(odd.data(), even.data(), viaStreams.data());
        EXPECT_EQ(oracle::Hex(viaStreams), oracle::Hex(want)) << seed;
    }
}

// Two 256-byte codes over the pair-exchanged halves; the input stays.
TEST(HammingCodes, TwoHalfCodesOfExchangedPairs) {
    const Bytes d = oracle::RandomBytes(512, 31);
    Bytes copy = d, out(6), want(6);
    ECC_Monahans_2_3BByte(d.data(), out.data());
    // Has to come before the swaps, which change copy in place.
    EXPECT_EQ(copy, d);
    Byte256Swap(copy.data());
    Byte256Swap(copy.data() + 256);
    EXPECT_EQ(copy[0], d[1]);
    EXPECT_EQ(copy[511], d[510]);
    Compute256(copy.data(), want.data());
    Compute256(copy.data() + 256, want.data() + 3);
    EXPECT_EQ(oracle::Hex(out), oracle::Hex(want));
}

TEST(HammingCodes, HelperFunctions) {
    int bits[9];
    parity_code(0xA7, bits);
    // The eight bits of 0xA7 from the lowest up, then their parity: five ones give 1.
    const int want[9] = {1, 1, 1, 0, 0, 1, 0, 1, 1};
    for (int i = 0; i < 9; i++) EXPECT_EQ(bits[i], want[i]) << i;

    // Stream split of the little-endian words: word bytes 34 12 give 0x1234.
    Bytes w(512, 0);
    w[0] = 0x34;
    w[1] = 0x12;  // 0001 0010 0011 0100
    Bytes odd(256), even(256);
    stream_split(w.data(), odd.data(), even.data());
    EXPECT_EQ(odd[0], 0x14);   // bits 15,13,...,1 = 0 0 0 1 0 1 0 0
    EXPECT_EQ(even[0], 0x46);  // bits 14,12,...,0 = 0 1 0 0 0 1 1 0
    EXPECT_EQ(odd[1], 0);

    // Only bits under the mask count: 0xF1 leaves one set bit, while 0xF3 leaves two.
    EXPECT_EQ(CalcBitWiseParity(0xF1, 0x0F), 1);
    EXPECT_EQ(CalcBitWiseParity(0xF3, 0x0F), 0);
    EXPECT_EQ(Log2(5.5), 5.5);

    Bytes r(512, 0);
    r[0] = 1;
    r[3] = 1;
    // The last argument is a run length in bytes; true adds up the first run of each pair of runs,
    // false the second.
    EXPECT_EQ(CalcRowParityBits(r.data(), true, 1.0), 1);   // bytes 0, 2, 4 ...: r[0]
    EXPECT_EQ(CalcRowParityBits(r.data(), false, 1.0), 1);  // bytes 1, 3, 5 ...: r[3]
    EXPECT_EQ(CalcRowParityBits(r.data(), true, 2.0), 1);   // bytes 0-1, 4-5 ...
    EXPECT_EQ(CalcRowParityBits(r.data(), false, 2.0), 1);  // bytes 2-3, 6-7 ...
    EXPECT_EQ(CalcRowParityBits(r.data(), true, 4.0), 0);   // bytes 0-3: both
    EXPECT_EQ(CalcRowParityBits(r.data(), false, 4.0), 0);  // bytes 4-7, 12-15 ...: none
    // A run of 512 bytes takes in the whole block, so the false side is empty and the true side
    // holds both ones.
    EXPECT_EQ(CalcRowParityBits(r.data(), false, 512.0), 0);
    EXPECT_EQ(CalcRowParityBits(r.data(), true, 512.0), 0);
}

// The 16-bit form read as the word code it is on the bus: 256 words, the
// low half of each 32-bit word first (word 2j = bytes 4j+2, 4j+3; word
// 2j+1 = bytes 4j, 4j+1; first byte high); byte 0 = index bits 3 .. 0,
// byte 1 = index bits 7 .. 4 (the 1-side first), byte 2 = bit-position bits
// 3 .. 0 of the XOR of all words; complemented.
TEST(HammingCodes, SixteenBitFormIsTheWordCode) {
    for (unsigned seed : {61u, 62u, 63u}) {
        const Bytes d = oracle::RandomBytes(512, seed);
        u32 words[256];
        for (int j = 0; j < 128; j++) {
            // For j = 0, word 0 is made of bytes 2 and 3 and word 1 of bytes 0 and 1.
            words[2 * j] = (d[4 * j + 2] << 8) | d[4 * j + 3];
            words[2 * j + 1] = (d[4 * j] << 8) | d[4 * j + 1];
        }
        auto par = [](u32 v) { return __builtin_parity(v); };
        u32 all = 0;
        u32 side[8][2] = {};
        for (u32 w = 0; w < 256; w++) {
            all ^= words[w];
            // side[q][1] collects the parity of the words whose index has bit q set, side[q][0]
            // that of the others.
            for (int q = 0; q < 8; q++) side[q][(w >> q) & 1] ^= par(words[w]);
        }
        auto pairs = [&](int hi) {
            u32 v = 0;
            for (int q = hi; q > hi - 4; q--) v = (v << 2) | (side[q][1] << 1) | side[q][0];
            return v;
        };
        u32 pos = 0;
        for (int r = 3; r >= 0; r--) {
            u32 one = 0, zero = 0;
            // The condition selects the variable to be updated. The XOR of all words is enough
            // here, because a parity over bit positions does not depend on which word a bit came
            // from.
            for (int p = 0; p < 16; p++) ((p >> r) & 1 ? one : zero) ^= (all >> p) & 1;
            pos = (pos << 2) | (one << 1) | zero;
        }
        const Bytes want = {(u8)~pairs(3), (u8)~pairs(7), (u8)~pos};
        Bytes out(3);
        ECC_GenM(out.data(), d.data(), 16);
        EXPECT_EQ(oracle::Hex(out), oracle::Hex(want)) << seed;
    }
}

// Correction against the stored software code: every single wrong data bit
// is flipped back, a single wrong code bit leaves the data alone, and two
// wrong data bits are refused without touching the data.
TEST(HammingCorrection, SingleErrorsAreCorrectedDoubleErrorsRefused) {
    // A wrong data bit changes exactly one of E_k and O_k for each k, a wrong code bit changes a
    // single bit in all. Two wrong data bits change both or neither for each k, so the three cases
    // can be told apart.
    for (u32 count : {512u, 256u, 100u}) {
        SCOPED_TRACE("count " + std::to_string(count));
        const Bytes good = oracle::RandomBytes(count, 11);
        const u32 stored = (u32)NANDCalcSwEcc(good.data(), count);
        Bytes d = good;
        EXPECT_EQ(LC_CLEAN, NANDCorrectSwEcc(d.data(), count, stored));
        for (u32 a = 0; a < 8 * count; a++) {
            d[a / 8] ^= (u8)(1u << (a % 8));
            // The loop relies on the correction to restore d for the next address, so it stops at
            // the first failure instead of going on with damaged data.
            ASSERT_EQ(LC_DATA_CORRECTED, NANDCorrectSwEcc(d.data(), count, stored)) << "bit " << a;
            ASSERT_EQ(good, d) << "bit " << a;
        }
        for (u32 c = 0; c < 24; c++) {
            EXPECT_EQ(LC_CODE_ERROR, NANDCorrectSwEcc(d.data(), count, stored ^ (1u << c))) << "code bit " << c;
            EXPECT_EQ(good, d);
        }
        for (u32 a = 0; a < 8 * count; a += 7) {
            // The neighbouring bit, the same bit of the next byte, both steps together, and 4095,
            // which wraps to the preceding bit for 512 and 256 bytes and to 95 bits on for 100
            // bytes.
            for (u32 dist : {1u, 8u, 9u, 4095u}) {
                const u32 b = (a + dist) % (8 * count);
                // Equal addresses would flip the bit back and leave clean data. That needs a
                // distance that is a multiple of the block's bits, such as 800 for 100 bytes.
                if (b == a) continue;
                d[a / 8] ^= (u8)(1u << (a % 8));
                d[b / 8] ^= (u8)(1u << (b % 8));
                const Bytes broken = d;
                ASSERT_EQ(LC_UNCORRECTABLE, NANDCorrectSwEcc(d.data(), count, stored)) << a << "," << b;
                ASSERT_EQ(broken, d);
                // A refusal leaves both errors in place, so the good data is put back by hand.
                d = good;
            }
        }
        // A wrong data bit together with a wrong code bit is not "corrected".
        d[3] ^= 0x10;
        // The data bit has address 28 with bit 0 clear, so it changes E0. The altered code bit is
        // O0, so both sides of k = 0 differ, which fits neither a data error nor a code error.
        EXPECT_EQ(LC_UNCORRECTABLE, NANDCorrectSwEcc(d.data(), count, stored ^ 1u));
    }
}

// The NFC v1 codes read back: every single wrong data bit is flipped back,
// a single wrong code bit leaves the data alone, two wrong data bits are
// refused without touching the data.
TEST(HammingCorrection, NfcV1CodesCorrectOneBitAndRefuseTwo) {
    // Plain function pointers are enough because the lambdas below capture nothing. codeBits
    // limits the code-bit loop to bits that the code really has.
    struct Code {
        const char* name;
        u32 bytes, codeBits;
        int (*make)(const u8*);
        int (*correct)(u8*, int);
    };
    const Code codes[] = {
        {"512 bytes", 512, 24, [](const u8* d) { return make_ecc_512byte(d); }, &correct_ecc_512byte},
        {"3 bytes", 3, 10, [](const u8* d) { return make_ecc_3byte(d); }, &correct_ecc_3byte},
    };
    for (const Code& c : codes) {
        SCOPED_TRACE(c.name);
        const Bytes good = oracle::RandomBytes(c.bytes, 5);
        const int stored = c.make(good.data());
        Bytes d = good;
        EXPECT_EQ(LC_CLEAN, c.correct(d.data(), stored));
        for (u32 a = 0; a < 8 * c.bytes; a++) {
            d[a / 8] ^= (u8)(1u << (a % 8));
            ASSERT_EQ(LC_DATA_CORRECTED, c.correct(d.data(), stored)) << "bit " << a;
            ASSERT_EQ(good, d) << "bit " << a;
        }
        for (u32 k = 0; k < c.codeBits; k++) {
            EXPECT_EQ(LC_CODE_ERROR, c.correct(d.data(), stored ^ (1 << k))) << "code bit " << k;
            EXPECT_EQ(good, d);
        }
        for (u32 a = 0; a < 8 * c.bytes; a += 5) {
            // For the 3-byte block the second address wraps: 15 pairs with 0 and 20 with 5. The
            // distance 9 is not a multiple of 24 or 4096, so the two bits are always distinct.
            const u32 b = (a + 9) % (8 * c.bytes);
            d[a / 8] ^= (u8)(1u << (a % 8));
            d[b / 8] ^= (u8)(1u << (b % 8));
            const Bytes broken = d;
            ASSERT_EQ(LC_UNCORRECTABLE, c.correct(d.data(), stored)) << a << "," << b;
            ASSERT_EQ(broken, d);
            d = good;
        }
    }
}
