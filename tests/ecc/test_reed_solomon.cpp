// The NFC v2 sector code over GF(2^9) and the general field class.
#include <gtest/gtest.h>

#include <cstring>

#include "EccOracle.h"
#include "ReedSolomonSymbols.h"
#include "ecc/BinaryGaloisField.h"
#include "ecc/ReedSolomon.h"

using oracle::Bytes;
using oracle::Field;
using oracle::Poly;

namespace {
const Field& F9() {
    static Field f(9, 0x211);
    return f;
}

// A 528-byte sector encoded in place (spare = sector + 512).
Bytes Encode(Bytes sector) {
    sector.resize(528, 0x5A);
    calc_ecc(sector.data(), sector.data() + 512);
    return sector;
}

Bytes ParityOf(const Bytes& sector) { return Bytes(sector.begin() + 519, sector.begin() + 528); }

Bytes TableSector(const char* sig) {
    Bytes s(528, 0xFF);
    std::memcpy(s.data() + 512, sig, 4);
    s[516] = 0x01;
    return s;
}
}  // namespace

TEST(NfcSectorCode, FieldTables) {
    for (u32 i = 0; i < 511; i++) ASSERT_EQ(dec2gf[i], F9().exp[i]) << i;
    EXPECT_EQ(dec2gf[511], 1u);
    EXPECT_EQ(gf2dec[0], 0u);
    EXPECT_EQ(gf2dec[1], 511u);
    for (u32 i = 1; i < 511; i++) ASSERT_EQ(gf2dec[dec2gf[i]], i) << i;
}

TEST(NfcSectorCode, KnownCodeValues) {
    Bytes ff(528, 0xFF);
    EXPECT_EQ(oracle::Hex(ParityOf(Encode(Bytes(519, 0xFF)))), "FF FF FF FF FF FF FF FF FF ");
    EXPECT_EQ(oracle::Hex(ParityOf(Encode(Bytes(519, 0x00)))), "0F BD B0 78 C0 40 41 B5 28 ");
    EXPECT_EQ(oracle::Hex(ParityOf(Encode(TableSector("Bbt0")))), "C8 7C A1 AC F5 D9 62 B7 EB ");
    EXPECT_EQ(oracle::Hex(ParityOf(Encode(TableSector("1tbB")))), "C8 2B 8B C6 30 9A EB 9B 35 ");

    // Byte 519 is not part of the code; spare bytes 0 .. 6 are not written.
    Bytes a = oracle::RandomBytes(528, 3), b = a;
    b[519] ^= 0xFF;
    const Bytes ea = Encode(a), eb = Encode(b);
    EXPECT_EQ(ParityOf(ea), ParityOf(eb));
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 519, ea.begin()));

    // A separate 16-byte spare image: only bytes 7 .. 15 are written.
    Bytes spare(16, 0x33);
    calc_ecc(a.data(), spare.data());
    EXPECT_EQ(Bytes(spare.begin(), spare.begin() + 7), Bytes(7, 0x33));
    EXPECT_EQ(Bytes(spare.begin() + 7, spare.end()), ParityOf(ea));
}

TEST(NfcSectorCode, GeneratorFollowsFromTheField) {
    // g(x) = (x + alpha)(x + alpha^2) ... (x + alpha^8).
    Poly g{1};
    for (u32 i = 1; i <= 8; i++) g = oracle::PolyMul(F9(), g, Poly{F9().Alpha(i), 1});
    ASSERT_EQ(g.size(), 9u);
    const u32 exps[8] = {36, 427, 227, 130, 112, 121, 209, 400};  // x^0 .. x^7
    for (int i = 0; i < 8; i++) EXPECT_EQ(F9().log[g[i]], exps[i]) << "x^" << i;
    // The message 1 (only the last symbol's bit 0, complemented on flash)
    // leaves g's low coefficients as the parity.
    Bytes s(519, 0xFF);
    s[518] = (u8)~0x20;  // stream bit 4149 = bit 0 of symbol 461
    const rs9::Symbols sym = rs9::FromSector(Encode(s));
    for (int i = 0; i < 8; i++) EXPECT_EQ(sym.parity[i], g[i]) << "x^" << i;
}

TEST(NfcSectorCode, CodewordsHaveZeroSyndromes) {
    std::vector<std::pair<const char*, Bytes>> msgs = {
        {"ones", Bytes(519, 0xFF)},   {"zeros", Bytes(519, 0)},
        {"first bit", Bytes(519, 0)}, {"last bit", Bytes(519, 0)},
        {"random 1", oracle::RandomBytes(519, 41)}, {"random 2", oracle::RandomBytes(519, 42)}};
    msgs[2].second[0] = 0x01;
    msgs[3].second[518] = 0x04;
    for (auto& m : msgs) {
        const rs9::Symbols sym = rs9::FromSector(Encode(m.second));
        for (u32 j = 1; j <= 8; j++) {
            const u32 x = F9().Alpha(j);
            u32 acc = 0;
            for (u32 s : sym.message) acc = F9().Mul(acc, x) ^ s;
            for (int i = 7; i >= 0; i--) acc = F9().Mul(acc, x) ^ sym.parity[i];
            ASSERT_EQ(acc, 0u) << m.first << " root alpha^" << j;
        }
    }
}

TEST(NfcSectorCode, SparePacker) {
    const u32 syms[8] = {0x001, 0x100, 0x1FF, 0, 0x0AA, 0x155, 0x003, 0x180};
    Bytes buf(528, 0x11);
    calc_spare(false, 4, syms, buf.data());
    // Bit stream, bit 0 first, complemented.
    Bytes want(9, 0);
    int pos = 0;
    for (u32 s : syms)
        for (int b = 0; b < 9; b++, pos++)
            if ((s >> b) & 1) want[pos / 8] |= (u8)(1u << (pos % 8));
    for (auto& w : want) w = (u8)~w;
    EXPECT_EQ(oracle::Hex(Bytes(buf.begin() + 519, buf.end())), oracle::Hex(want));
    EXPECT_EQ(buf[518], 0x11);

    Bytes two(528, 0x11);
    calc_spare(false, 2, syms, two.data());  // (9 * 2) / 4 = 4 bytes
    EXPECT_EQ(Bytes(two.begin() + 519, two.begin() + 523), Bytes(want.begin(), want.begin() + 4));
    EXPECT_EQ(two[523], 0x11);

    Bytes skip(528, 0x11);
    EXPECT_EQ(calc_spare(true, 4, syms, skip.data()), 0);
    EXPECT_EQ(skip, Bytes(528, 0x11));
}

TEST(GaloisFieldClass, KnownFieldValues) {
    const BinaryGaloisField f(10);
    EXPECT_EQ(f.polynomial, 0x409u);
    EXPECT_EQ(f.generator, 2u);
    EXPECT_EQ(f.size, 1024u);
    EXPECT_EQ(f.Multiply(0x200, 2), 0x9u);
    EXPECT_EQ(f.AlphaFromIndex(1023), 1u);
    EXPECT_EQ(f.AlphaFromIndex(-1), f.antilog[1022]);
    EXPECT_EQ(f.AlphaFromIndex(-1024), f.antilog[1022]);
    EXPECT_EQ(BinaryGaloisField::Order(0), 0u);
    EXPECT_EQ(BinaryGaloisField::Order(1), 0u);
    EXPECT_EQ(BinaryGaloisField::Order(0x409), 10u);
    EXPECT_EQ(BinaryGaloisField::Order(0x80000000u), 31u);
    EXPECT_EQ(f.log[1], 1023);
    EXPECT_EQ(f.log[0], 1);
    for (u32 i = 0; i < 1024; i++) ASSERT_EQ(f.elements[i], i);

    BinaryGaloisField copy(f);
    EXPECT_EQ(copy.antilog, f.antilog);
    EXPECT_EQ(copy.log, f.log);
    EXPECT_EQ(copy.polynomial, f.polynomial);
}

// Every degree of the polynomial table, its tables sized 2^m: the antilog
// walks all non-zero elements, log inverts it, and Multiply agrees with a
// table-built field.
TEST(GaloisFieldClass, EveryDegreeIsAField) {
    const u32 polys[17] = {0, 0, 0x7, 0xB, 0x13, 0x25, 0x43, 0x89, 0x11D, 0x211, 0x409, 0x805, 0x1053, 0x201B,
                           0x4443, 0x8003, 0x1100B};
    for (int m = 2; m <= 16; m++) {
        const BinaryGaloisField f(m);
        ASSERT_EQ(f.polynomial, polys[m]) << m;
        ASSERT_EQ(f.size, 1u << m) << m;
        ASSERT_EQ(f.antilog.size(), f.size);
        ASSERT_EQ(f.log.size(), f.size);
        const Field ref(m, polys[m]);
        for (u32 i = 0; i + 1 < f.size; i++) ASSERT_EQ(f.antilog[i], ref.exp[i]) << m << " " << i;
        EXPECT_EQ(f.antilog[f.size - 1], 1u);
        for (u32 e = 2; e < f.size; e++) ASSERT_EQ((u32)f.log[e], ref.log[e]) << m << " " << e;
        EXPECT_EQ((u32)f.log[1], f.size - 1);
        for (u32 s = 0; s < 64; s++) {
            const u32 a = (s * 2654435761u) & (f.size - 1), b = (s * 40503u + 11) & (f.size - 1);
            ASSERT_EQ(f.Multiply(a, b), ref.Mul(a, b)) << m << ": " << a << " * " << b;
        }
    }
}

// A sector read back with one wrong symbol (any bits of it) is corrected, a
// wrong parity symbol leaves the data alone, and two wrong symbols are
// refused without a change.
TEST(NfcSectorCode, OneWrongSymbolIsCorrectedTwoAreRefused) {
    for (unsigned seed : {7u, 8u}) {
        SCOPED_TRACE(seed);
        const Bytes good = Encode(oracle::RandomBytes(519, seed));
        Bytes s = good;
        EXPECT_EQ(NFC_CLEAN, correct_ecc(s.data()));
        // Every single bit of the 519 code bytes and of the parity.
        for (u32 a = 0; a < 528 * 8; a++) {
            s[a / 8] ^= (u8)(1u << (a % 8));
            const int r = correct_ecc(s.data());
            ASSERT_EQ(NFC_CORRECTED, r) << "bit " << a;
            if (a / 8 >= 519) s[a / 8] ^= (u8)(1u << (a % 8));  // the parity stays as read
            ASSERT_EQ(good, s) << "bit " << a;
        }
        // All nine bits of one symbol at once (symbol k: stream bits 9k ..).
        for (u32 k = 0; k < 461; k += 23) {
            for (u32 i = 0; i < 9; i++) s[(9 * k + i) / 8] ^= (u8)(1u << ((9 * k + i) % 8));
            ASSERT_EQ(NFC_CORRECTED, correct_ecc(s.data())) << "symbol " << k;
            ASSERT_EQ(good, s) << "symbol " << k;
        }
        // Two symbols.
        for (u32 k = 0; k + 40 < 461; k += 37) {
            s[(9 * k) / 8] ^= (u8)(1u << ((9 * k) % 8));
            s[(9 * (k + 40)) / 8] ^= (u8)(1u << ((9 * (k + 40)) % 8));
            const Bytes broken = s;
            ASSERT_EQ(NFC_UNCORRECTABLE, correct_ecc(s.data())) << "symbols " << k;
            ASSERT_EQ(broken, s);
            s = good;
        }
        // Spare bytes 512 .. 518 are code bytes too.
        s[515] ^= 0x40;
        EXPECT_EQ(NFC_CORRECTED, correct_ecc(s.data()));
        EXPECT_EQ(good, s);
    }
}
