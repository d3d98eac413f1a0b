// BCH encoders: generators recomputed here from the field and the roots,
// zero syndromes of encoded codewords for a table of messages, known parity
// values of fixed messages, and the small helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "EccOracle.h"
#include "ecc/BCH.h"

using oracle::Bytes;
using oracle::Field;
using oracle::Poly;

namespace {

const Field& F13a() {  // x^13 + x^4 + x^3 + x + 1
    static Field f(13, 0x201B);
    return f;
}
const Field& F13b() {  // x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1
    static Field f(13, 0x2E91);
    return f;
}
const Field& F15() {  // x^15 + x + 1
    static Field f(15, 0x8003);
    return f;
}

void ExpectBinary(const Poly& g) {
    for (size_t i = 0; i < g.size(); i++) ASSERT_LE(g[i], 1u) << "coefficient " << i;
}

struct Message {
    const char* name;
    Bytes data;
};

std::vector<Message> Messages(size_t n) {
    std::vector<Message> m;
    m.push_back({"zeros", Bytes(n, 0)});
    m.push_back({"ones", Bytes(n, 0xFF)});
    Bytes first(n, 0), last(n, 0);
    first[0] = 0x80;
    last[n - 1] = 0x01;
    m.push_back({"first byte bit 7", first});
    m.push_back({"last byte bit 0", last});
    first[0] = 0x01;
    last[n - 1] = 0x80;
    m.push_back({"first byte bit 0", first});
    m.push_back({"last byte bit 7", last});
    m.push_back({"random 1", oracle::RandomBytes(n, 101)});
    m.push_back({"random 2", oracle::RandomBytes(n, 202)});
    return m;
}

Bytes Parity13t8(const Bytes& d) {
    codeparams cp;
    decparams dp;
    std::memset(&cp, 0, sizeof cp);
    initialize_BCH(&cp, &dp);
    Bytes p(13, 0xAA);
    bch_compute_checks(&cp, d.data(), p.data());
    return p;
}

}  // namespace

TEST(Bch13t8, GeneratorAndTableFollowFromTheField) {
    const Poly g = oracle::BchGenerator(F13a(), 8);
    ExpectBinary(g);
    ASSERT_EQ(g.size(), 105u);
    // g without x^104, highest coefficient first, as 13 bytes.
    Bytes gb(13, 0);
    for (int k = 0; k < 104; k++)
        if (g[k]) gb[(103 - k) / 8] |= (u8)(0x80 >> ((103 - k) % 8));
    EXPECT_EQ(oracle::Hex(gb), "15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23 ");

    codeparams cp;
    std::memset(&cp, 0xEE, sizeof cp);
    build_bch_encoder(&cp);
    EXPECT_EQ(Bytes(cp.genpoly, cp.genpoly + 13), gb);
    EXPECT_EQ(cp.parity_bits, 104u);
    EXPECT_EQ(cp.data_bits, 4096u);
    EXPECT_EQ(cp.codeword_bits, 4200u);
    EXPECT_EQ(cp.codeword_bytes, 525u);
    EXPECT_EQ(cp.data_bytes, 512u);
    EXPECT_EQ(cp.parity_bytes, 13u);
    EXPECT_EQ(cp.table_entries, 256u);
    EXPECT_EQ(cp.entry_bytes, 13u);
    EXPECT_EQ(cp.bits_per_step, 8u);
    EXPECT_EQ(cp.table, bch_encoder_table);
    EXPECT_EQ(cp.m, 0xEEEEEEEEu);  // left to initialize_BCH
    EXPECT_EQ(cp.n, 0xEEEEEEEEu);

    decparams dp;
    std::memset(&dp, 0x5A, sizeof dp);
    initialize_BCH(&cp, &dp);
    const u32 want[] = {13, 16, 104, 17, 8, 4096, 4200, 1, 525, 512, 13, 525, 512};
    const u32 got[] = {cp.m, cp.twot, cp.parity_bits, cp.twot_plus1, cp.t, cp.data_bits, cp.codeword_bits,
                       cp.flag, cp.codeword_bytes, cp.data_bytes, cp.parity_bytes, cp.codeword_bytes2,
                       cp.data_bytes2};
    for (int i = 0; i < 13; i++) EXPECT_EQ(got[i], want[i]) << "field " << i + 1;
    EXPECT_EQ(cp.n, 8191u);
    for (u8 b : dp.raw) ASSERT_EQ(b, 0x5A);

    // Every table row: v(x) * x^104 mod g(x).
    for (int v = 0; v < 256; v++) {
        std::vector<u8> bits;
        for (int b = 7; b >= 0; b--) bits.push_back((v >> b) & 1);
        bits.resize(8 + 104, 0);
        const auto r = oracle::Gf2Mod(bits, g);
        Bytes row(13, 0);
        for (int k = 0; k < 104; k++)
            if (r[k]) row[(103 - k) / 8] |= (u8)(0x80 >> ((103 - k) % 8));
        ASSERT_EQ(oracle::Hex(Bytes(bch_encoder_table + 13 * v, bch_encoder_table + 13 * v + 13)),
                  oracle::Hex(row))
            << "row " << v;
    }
}

TEST(Bch13t8, CodewordsHaveZeroSyndromes) {
    for (const auto& m : Messages(512)) {
        const Bytes p = Parity13t8(m.data);
        Bytes cw = m.data;
        cw.insert(cw.end(), p.begin(), p.end());
        const auto bits = oracle::MsbBits(cw.data(), cw.size(), 8 * cw.size());
        for (u32 i = 1; i <= 16; i++)
            ASSERT_EQ(oracle::EvalBitsMsbFirst(F13a(), bits, F13a().Alpha(i)), 0u) << m.name << " root " << i;
    }
}

TEST(Bch13t8, KnownCodeValues) {
    EXPECT_EQ(oracle::Hex(Parity13t8(Bytes(512, 0))), "00 00 00 00 00 00 00 00 00 00 00 00 00 ");
    Bytes d(512, 0);
    d[511] = 0x01;
    EXPECT_EQ(oracle::Hex(Parity13t8(d)), "15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23 ");
}

namespace {
Bytes Parity13t4(const Bytes& d, int dataLen, int parityLen, size_t bufferLen) {
    Bytes p(bufferLen, 0xAA);
    BCH_4bits_m13(d.data(), p.data(), dataLen, parityLen);
    return p;
}
}  // namespace

TEST(Bch13t4, GeneratorFollowsFromTheField) {
    const Poly g = oracle::BchGenerator(F13b(), 4);
    ExpectBinary(g);
    ASSERT_EQ(g.size(), 53u);
    u64 gv = 0;
    for (int k = 0; k <= 52; k++) gv |= (u64)g[k] << k;
    EXPECT_EQ(gv, 0x1381A10BDA2D8Full);
    // The parity of the message 1 is x^52 mod g: g's low 52 bits.
    Bytes d(512, 0);
    d[511] = 0x01;
    const Bytes p = Parity13t4(d, 512, 8, 8);
    u64 r = 0;
    for (int i = 0; i < 7; i++) r = (r << 8) | p[i];
    EXPECT_EQ(r >> 4, gv & ((1ull << 52) - 1));
}

TEST(Bch13t4, CodewordsHaveZeroSyndromes) {
    for (const auto& m : Messages(512)) {
        const Bytes p = Parity13t4(m.data, 512, 8, 8);
        EXPECT_EQ(p[6] & 0x0F, 0) << m.name;
        EXPECT_EQ(p[7], 0) << m.name;
        auto bits = oracle::MsbBits(m.data.data(), 512, 4096);
        const auto pb = oracle::MsbBits(p.data(), 7, 52);
        bits.insert(bits.end(), pb.begin(), pb.end());
        for (u32 i = 1; i <= 8; i++)
            ASSERT_EQ(oracle::EvalBitsMsbFirst(F13b(), bits, F13b().Alpha(i)), 0u) << m.name << " root " << i;
    }
}

TEST(Bch13t4, KnownCodeValuesAndLengths) {
    EXPECT_EQ(oracle::Hex(Parity13t4(Bytes(512, 0), 512, 8, 8)), "00 00 00 00 00 00 00 00 ");
    Bytes d(512, 0);
    d[511] = 0x01;
    EXPECT_EQ(oracle::Hex(Parity13t4(d, 512, 8, 8)), "38 1A 10 BD A2 D8 F0 00 ");
    d[511] = 0x02;
    EXPECT_EQ(oracle::Hex(Parity13t4(d, 512, 8, 8)), "70 34 21 7B 45 B1 E0 00 ");
    Bytes f(512, 0);
    f[0] = 0x01;
    EXPECT_EQ(oracle::Hex(Parity13t4(f, 512, 8, 8)), "EA BA 31 43 83 23 00 00 ");

    // An odd length ignores the last byte.
    const Bytes r = oracle::RandomBytes(31, 9);
    EXPECT_EQ(Parity13t4(r, 31, 8, 8), Parity13t4(r, 30, 8, 8));
    Bytes r30(r.begin(), r.begin() + 30);
    r30.push_back((u8)~r[30]);
    EXPECT_EQ(Parity13t4(r30, 31, 8, 8), Parity13t4(r, 31, 8, 8));
    // A longer parity field is zero-filled after the 52 bits.
    const Bytes p8 = Parity13t4(r, 30, 8, 8);
    Bytes want16 = p8;
    want16.resize(16, 0);
    EXPECT_EQ(oracle::Hex(Parity13t4(r, 30, 16, 16)), oracle::Hex(want16));
    // A shorter parity field gets only its own bytes: the rest of the
    // buffer stays as it was.
    for (int len : {0, 1, 5, 6, 7}) {
        Bytes want(10, 0xAA);
        std::memcpy(want.data(), p8.data(), (size_t)len);
        EXPECT_EQ(oracle::Hex(Parity13t4(r, 30, len, 10)), oracle::Hex(want)) << "parity length " << len;
    }
    // No data: zero parity.
    EXPECT_EQ(oracle::Hex(Parity13t4(r, 0, 8, 8)), "00 00 00 00 00 00 00 00 ");
}

namespace {
Bytes BootRomParity(const Bytes& d) {
    Bytes p(30, 0xAA);
    CalBootRomEcc(d.data(), p.data());
    return p;
}

// Coefficients x^0 .. x^16879 of a boot block codeword.
std::vector<u8> BootRomCodeword(const Bytes& d, const Bytes& p) {
    std::vector<u8> c(16880, 0);
    for (int i = 0; i < 2080; i++)
        for (int j = 0; j < 8; j++) c[16879 - 8 * i - j] = (d[i] >> j) & 1;
    for (int i = 0; i < 30; i++)
        for (int j = 0; j < 8; j++) c[8 * i + j] = (p[i] >> (7 - j)) & 1;
    return c;
}
}  // namespace

TEST(Bch15t16, GeneratorAndRootsFollowFromTheField) {
    const Poly g = oracle::BchGenerator(F15(), 16);
    ExpectBinary(g);
    ASSERT_EQ(g.size(), 241u);
    static BCH code;  // 256 KB of tables: keep it off the stack
    for (int k = 0; k <= 240; k++) ASSERT_EQ(code.generator[k], (int)g[k]) << "coefficient " << k;

    // Roots: the cosets of 1, 3, ..., 31 modulo 32767, ascending.
    std::vector<bool> mark(32767, false);
    for (u32 i = 1; i <= 31; i += 2)
        for (u32 c = i, j = 0; j < 15; j++, c = (2 * c) % 32767) mark[c] = true;
    std::vector<int> roots;
    for (int e = 1; e < 32767; e++)
        if (mark[e]) roots.push_back(e);
    ASSERT_EQ(roots.size(), 240u);
    for (int i = 0; i < 240; i++) ASSERT_EQ(BCH::root[i], roots[i]) << i;
    EXPECT_EQ(BCH::root[0], 1);
    EXPECT_EQ(BCH::root[31], 32);
    EXPECT_EQ(BCH::root[32], 34);

    for (int i = 0; i < 32767; i++) ASSERT_EQ((u32)BCH::exp2IntConversionTable[i], F15().exp[i]) << i;
    EXPECT_EQ(BCH::exp2IntConversionTable[32767], 0);
    EXPECT_EQ(code.logTable[0], 32767);
    EXPECT_EQ(code.logTable[1], 0);
    EXPECT_EQ(code.logTable[2], 1);
    const int pp[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    for (int i = 0; i < 16; i++) EXPECT_EQ(BCH::pp[i], pp[i]);

    // x^240 mod g is g's low part: the known parity of a 2080-byte block
    // whose only set bit is the top bit of its last byte.
    Bytes d(2080, 0);
    d[2079] = 0x80;
    const Bytes p = BootRomParity(d);
    EXPECT_EQ(oracle::Hex(p), "82 EE 77 97 CF 6D C8 54 4C 7D 37 CF D4 0F 47 56 FC E6 FD 5F 88 D7 6F F6 DA C2 11 FA 52 62 ");
    for (int k = 0; k < 240; k++) ASSERT_EQ((p[k / 8] >> (7 - k % 8)) & 1, (int)g[k]) << k;
}

TEST(Bch15t16, CodewordsHaveZeroSyndromes) {
    for (const auto& m : Messages(2080)) {
        const Bytes p = BootRomParity(m.data);
        const auto c = BootRomCodeword(m.data, p);
        const std::vector<u8> msbFirst(c.rbegin(), c.rend());
        for (u32 i = 1; i <= 32; i++)
            ASSERT_EQ(oracle::EvalBitsMsbFirst(F15(), msbFirst, F15().Alpha(i)), 0u) << m.name << " root " << i;
    }
    EXPECT_EQ(oracle::Hex(BootRomParity(Bytes(2080, 0))), oracle::Hex(Bytes(30, 0)));
}

// The code object's own bit-serial division gives the same parity as the
// boot-block encoder.
TEST(Bch15t16, LongDivisionAgreesWithTheEncoder) {
    static BCH code;
    const Bytes d = oracle::RandomBytes(2080, 303);
    static int message[16880], remainder[240];
    for (int i = 0; i < 2080; i++)
        for (int j = 0; j < 8; j++) message[16879 - 8 * i - j] = (d[i] >> j) & 1;
    for (int k = 0; k < 240; k++) message[k] = 1;  // encode clears these
    code.encode(message, remainder);
    const Bytes p = BootRomParity(d);
    for (int k = 0; k < 240; k++) ASSERT_EQ(remainder[k], (p[k / 8] >> (7 - k % 8)) & 1) << k;

    // Small division: (x^5 + x + 1) mod (x^3 + x + 1) = x^2 + x ... and a
    // dividend below the divisor's degree is copied.
    const int dividend[6] = {1, 1, 0, 0, 0, 1};
    const int divisor[4] = {1, 1, 0, 1};
    int r[3] = {9, 9, 9};
    code.findRemainderGF2(dividend, 5, divisor, 3, r);
    const auto want = oracle::Gf2Mod({1, 0, 0, 0, 1, 1}, Poly{1, 1, 0, 1});
    for (int i = 0; i < 3; i++) EXPECT_EQ(r[i], want[i]) << i;
    int r2[3] = {9, 9, 9};
    code.findRemainderGF2(dividend, 1, divisor, 3, r2);
    EXPECT_EQ(r2[0], 1);
    EXPECT_EQ(r2[1], 1);
    EXPECT_EQ(r2[2], 0);

    // Log-domain arithmetic: alpha^3 * alpha^4 = alpha^7; zero absorbs.
    EXPECT_EQ(code.multiply(3, 4), 7);
    EXPECT_EQ(code.multiply(32766, 2), 1);
    EXPECT_EQ(code.multiply(32767, 5), 32767);
    EXPECT_EQ(code.add(0, 0), 32767);  // 1 + 1 = 0
    EXPECT_EQ(code.add(1, 32767), 1);
    EXPECT_EQ(code.add(0, 1), (int)F15().log[3]);  // 1 + x
}

TEST(Bch13Field, ExplicitArithmetic) {
    const Field& f = F13a();
    for (unsigned seed = 0; seed < 50; seed++) {
        const u32 a = (seed * 2654435761u) & 0x1FFF, b = (seed * 40503u + 7) & 0x1FFF;
        ASSERT_EQ(gfmul_explicit(a, b), f.Mul(a, b)) << a << " * " << b;
    }
    EXPECT_EQ(alphapower_explicit(0), 1u);
    EXPECT_EQ(alphapower_explicit(13), f.exp[13]);
    EXPECT_EQ(alphapower_explicit(8191 + 5), f.exp[5]);
    EXPECT_EQ(alphapower_explicit(-1), f.exp[8190]);
    EXPECT_EQ(gfmul_explicit(alphapower_explicit(-1), 2), 1u);
    EXPECT_EQ(gfpow_explicit(0x1234, 8191), 1u);
    EXPECT_EQ(gfpow_explicit(0, 0), 1u);
    EXPECT_EQ(gfpow_explicit(0, 3), 0u);
    EXPECT_EQ(gfpow_explicit(0x0ABC, -2), f.exp[(8191 * 2 - 2 * f.log[0x0ABC]) % 8191]);
    EXPECT_EQ(make_gf_tables(13), 0);
    EXPECT_EQ(make_gf_explicit(13), 0);
    EXPECT_EQ(build_gf(13), 0);
    EXPECT_EQ(make_gf_tables(12), -1);
    EXPECT_EQ(build_gf(15), -1);
}

TEST(BchHelpers, ChunkShiftsAndXor) {
    const u8 src[3] = {0x81, 0x42, 0xC3};
    u8 dst[4] = {0x11, 0x22, 0x33, 0x44};
    shift_chunkarray_left_limited(src, 0, dst, 24);
    EXPECT_EQ(oracle::Hex(Bytes(dst, dst + 4)), "11 22 33 44 ");
    shift_chunkarray_left_limited(src, 3, dst, 24);
    EXPECT_EQ(oracle::Hex(Bytes(dst, dst + 4)), "0A 16 18 44 ");
    shift_chunkarray_left_limited(src, 1, dst, 9);  // two bytes
    EXPECT_EQ(oracle::Hex(Bytes(dst, dst + 4)), "02 84 18 44 ");

    u8 in[3] = {0x81, 0x42, 0xC3};
    shift_chunkarray_left_limited(in, 4, in, 24);  // in place
    EXPECT_EQ(oracle::Hex(Bytes(in, in + 3)), "14 2C 30 ");

    shift_chunkarray_left(src, 0, dst, 24);
    EXPECT_EQ(oracle::Hex(Bytes(dst, dst + 3)), "81 42 C3 ");
    shift_chunkarray_left(src, 11, dst, 24);
    EXPECT_EQ(oracle::Hex(Bytes(dst, dst + 3)), "16 18 00 ");
    shift_chunkarray_left(src, 16, dst, 24);
    EXPECT_EQ(oracle::Hex(Bytes(dst, dst + 3)), "C3 00 00 ");
    shift_chunkarray_left(src, 40, dst, 24);
    EXPECT_EQ(oracle::Hex(Bytes(dst, dst + 3)), "00 00 00 ");

    const u8 a[2] = {0xF0, 0x0F}, b[2] = {0xFF, 0x01};
    u8 x[3] = {0, 0, 0x77};
    xor_chunks_n(a, b, x, 16);
    EXPECT_EQ(oracle::Hex(Bytes(x, x + 3)), "0F 0E 77 ");
}

namespace {
const Field& F14() {  // x^14 + x^12 + x^11 + x + 1
    static Field f(14, 0x5803);
    return f;
}

Bytes Parity14t4(const Bytes& msg) {
    Bytes p(7, 0xAA);
    nand_calculate_ecc_BRCM(msg.data(), p.data());
    return p;
}
}  // namespace

TEST(Bch14t4, GeneratorFollowsFromTheField) {
    const Poly g = oracle::BchGenerator(F14(), 4);
    ExpectBinary(g);
    ASSERT_EQ(g.size(), 57u);
    u64 gv = 0;
    for (int k = 0; k <= 56; k++) gv |= (u64)g[k] << k;
    EXPECT_EQ(gv, 0x1B98B3A06375B75ull);
}

TEST(Bch14t4, KnownSectorParities) {
    EXPECT_EQ(oracle::Hex(Parity14t4(Bytes(521, 0))), "00 00 00 00 00 00 00 ");
    // An erased-free-bytes sector: 512 zero data bytes, 9 free bytes 0xFF.
    Bytes sector(521, 0);
    for (int i = 512; i < 521; i++) sector[i] = 0xFF;
    EXPECT_EQ(oracle::Hex(Parity14t4(sector)), "EE 94 23 4B A3 78 19 ");
    Bytes abc(521, 0);
    abc[0] = 'a';
    abc[1] = 'b';
    abc[2] = 'c';
    EXPECT_EQ(oracle::Hex(Parity14t4(abc)), "48 E3 58 4A CB 6A 19 ");
}

TEST(Bch14t4, CodewordsAreMultiplesOfTheGenerator) {
    const Poly g = oracle::BchGenerator(F14(), 4);
    for (const auto& m : Messages(521)) {
        const Bytes p = Parity14t4(m.data);
        Bytes cw = m.data;
        cw.insert(cw.end(), p.begin(), p.end());
        const auto rem = oracle::Gf2Mod(oracle::MsbBits(cw.data(), cw.size(), 8 * cw.size()), g);
        for (size_t i = 0; i < rem.size(); i++) ASSERT_EQ(rem[i], 0u) << m.name << " x^" << i;
    }
}

namespace {
// The message polynomial of a 528-byte sector times x^52, highest
// coefficient first: bytes 0 .. 519, each least significant bit first, then
// 52 zero coefficients.
std::vector<u8> SectorMessageTimesX52(const Bytes& s) {
    std::vector<u8> bits;
    for (int i = 0; i < 520; i++)
        for (int j = 0; j < 8; j++) bits.push_back((s[i] >> j) & 1);
    bits.resize(bits.size() + 52, 0);
    return bits;
}

Bytes SectorParityBytes(const Bytes& s) {
    return Bytes(s.begin() + 520, s.begin() + 527);
}
}  // namespace

TEST(Bch13t4Sector, GeneratorFollowsFromTheField) {
    const Poly g = oracle::BchGenerator(F13a(), 4);
    ExpectBinary(g);
    ASSERT_EQ(g.size(), 53u);
    u64 gv = 0;
    for (int k = 0; k <= 52; k++) gv |= (u64)g[k] << k;
    EXPECT_EQ(gv, 0x14523043AB86ABull);
}

TEST(Bch13t4Sector, SingleBitSectors) {
    Bytes s(528, 0);
    make_ecc_512_4bit_v31(s.data());
    EXPECT_EQ(oracle::Hex(SectorParityBytes(s)), "00 00 00 00 00 00 00 ");
    s[519] = 0x80;  // x^52: parity g(x) - x^52
    make_ecc_512_4bit_v31(s.data());
    EXPECT_EQ(oracle::Hex(SectorParityBytes(s)), "A2 C4 20 5C 1D 56 0D ");
    Bytes f(528, 0);
    f[0] = 0x01;  // x^4211
    make_ecc_512_4bit_v31(f.data());
    EXPECT_EQ(oracle::Hex(SectorParityBytes(f)), "2E E9 E9 94 B3 1F 0E ");
}

TEST(Bch13t4Sector, ParityIsTheRemainderPlacedBelowTheMessage) {
    const Poly g = oracle::BchGenerator(F13a(), 4);
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        Bytes s = oracle::RandomBytes(528, seed);
        const Bytes before = s;
        make_ecc_512_4bit_v31(s.data());
        // Data and the first eight spare bytes untouched, byte 527 and the
        // high half of byte 526 kept as they were.
        EXPECT_TRUE(std::equal(s.begin(), s.begin() + 520, before.begin())) << seed;
        EXPECT_EQ(s[527], before[527]) << seed;
        EXPECT_EQ(s[526] & 0xF0, before[526] & 0xF0) << seed;
        const auto r = oracle::Gf2Mod(SectorMessageTimesX52(before), g);
        for (int k = 0; k < 52; k++) {
            const int byte = 526 - (k + 4) / 8, bit = 7 - (k + 4) % 8;
            ASSERT_EQ((s[byte] >> bit) & 1, r[k]) << "seed " << seed << " r" << k;
        }
        // Bits outside the message never reach the parity.
        Bytes t = before;
        t[527] ^= 0xFF;
        t[526] ^= 0xF0;
        make_ecc_512_4bit_v31(t.data());
        EXPECT_EQ(SectorParityBytes(t).back() & 0x0F, s[526] & 0x0F) << seed;
        EXPECT_TRUE(std::equal(t.begin() + 520, t.begin() + 526, s.begin() + 520)) << seed;
    }
}

TEST(Bch13t4Sector, ConvertFormatInterleavesSectors) {
    const u32 main = 2048, spare = 64;
    const Bytes page = oracle::RandomBytes(main + spare, 77);
    Bytes dev(main + spare + 4, 0xEE);
    ConvertFormat(dev.data(), page.data(), main, spare);
    for (u32 i = 0; i < 4; i++) {
        for (u32 b = 0; b < 512; b++) ASSERT_EQ(dev[528 * i + b], page[512 * i + b]) << i << " " << b;
        for (u32 b = 0; b < 16; b++) ASSERT_EQ(dev[528 * i + 512 + b], page[main + 16 * i + b]) << i << " " << b;
    }
    for (u32 b = main + spare; b < dev.size(); b++) EXPECT_EQ(dev[b], 0xEE);
    // A spare area of fewer than 16 bytes per sector fills only the
    // sectors it covers.
    Bytes small(528 * 2, 0xEE);
    ConvertFormat(small.data(), page.data(), 1024, 16);
    EXPECT_EQ(small[512], page[1024]);
    EXPECT_EQ(small[528], 0xEE);
}

namespace {
// G(x) = (x + 1) m1 m3 m5 m7 over x^13 + x^4 + x^3 + x + 1, rebuilt here.
Poly Gen13t4Ext() { return oracle::PolyMul(F13a(), oracle::BchGenerator(F13a(), 4), Poly{1, 1}); }
}  // namespace

TEST(Bch13t4Ext, GeneratorIsTheT4GeneratorTimesXPlusOne) {
    const Poly g = Gen13t4Ext();
    ExpectBinary(g);
    ASSERT_EQ(g.size(), 54u);
    u64 gv = 0;
    for (int k = 0; k <= 53; k++) gv |= (u64)g[k] << k;
    EXPECT_EQ(gv, 0x3CF650C4FC8BFDull);
}

// The parity is M(x) x^53 mod G(x) by long division, 53 bits from byte 0
// bit 7 down and three zero bits, for whole sectors and other lengths.
TEST(Bch13t4Ext, ParityIsTheRemainderByLongDivision) {
    const Poly g = Gen13t4Ext();
    std::vector<Message> msgs = Messages(512);
    msgs.push_back({"odd length", oracle::RandomBytes(45, 7)});
    msgs.push_back({"one byte", Bytes{0x01}});
    for (const auto& m : msgs) {
        Bytes p(7, 0xAA);
        BCH_4bits_m13_ext(m.data.data(), (u32)m.data.size(), p.data());
        std::vector<u8> bits = oracle::MsbBits(m.data.data(), m.data.size(), 8 * m.data.size());
        bits.resize(bits.size() + 53, 0);
        const auto r = oracle::Gf2Mod(bits, g);
        Bytes want(7, 0);
        for (int k = 0; k < 53; k++)
            if (r[52 - k]) want[k / 8] |= (u8)(0x80 >> (k % 8));
        EXPECT_EQ(oracle::Hex(want), oracle::Hex(p)) << m.name;
    }
    Bytes p(7, 0xAA);
    BCH_4bits_m13_ext(Bytes(512, 0).data(), 512, p.data());
    EXPECT_EQ(Bytes(7, 0), p);
}
