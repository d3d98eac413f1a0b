// CRC-16 (reflected 0x8408, preset 0xFFFF) and the sector code that stores
// its low byte.
#include <gtest/gtest.h>

#include "EccOracle.h"
#include "ecc/CRC16.h"
#include "ecc/CRC32.h"

using oracle::Bytes;

namespace {
// Bit by bit, no table.
u16 BitwiseCrc(const u8* d, size_t n) {
    u32 c = 0xFFFF;
    for (size_t i = 0; i < n; i++) {
        c ^= d[i];
        for (int b = 0; b < 8; b++) c = (c & 1) ? (c >> 1) ^ 0x8408 : c >> 1;
    }
    return (u16)c;
}
}  // namespace

TEST(Crc16, TableAndCheckValue) {
    EXPECT_EQ(crctbl[0], 0x0000);
    EXPECT_EQ(crctbl[1], 0x1189);
    EXPECT_EQ(crctbl[2], 0x2312);
    for (int i = 0; i < 256; i++) {
        u32 c = (u32)i;
        for (int b = 0; b < 8; b++) c = (c & 1) ? (c >> 1) ^ 0x8408 : c >> 1;
        ASSERT_EQ(crctbl[i], c) << i;
    }
    const u8 digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc16Update(0xFFFF, digits, 9), 0x6F91);
    EXPECT_EQ(Crc16Update(0xFFFF, digits, 0), 0xFFFF);
    // Every length around the eight-byte steps, and resuming.
    const Bytes r = oracle::RandomBytes(40, 77);
    for (u32 n = 0; n <= 40; n++) ASSERT_EQ(Crc16Update(0xFFFF, r.data(), n), BitwiseCrc(r.data(), n)) << n;
    EXPECT_EQ(Crc16Update(Crc16Update(0xFFFF, r.data(), 13), r.data() + 13, 27), BitwiseCrc(r.data(), 40));
}

TEST(Crc16, SectorCodeKnownValues) {
    struct Row {
        const char* name;
        Bytes sector;
        u32 ecc;
        u8 crcLow;
        u16 crc;
    };
    Bytes first(512, 0), last(512, 0);
    first[0] = 0x01;
    last[511] = 0x80;
    std::vector<Row> rows = {
        {"zeros", Bytes(512, 0), 0, 0x68, 0x2C68},
        {"ones", Bytes(512, 0xFF), 0, 0x96, 0xA996},
        {"bit 0 of byte 0", first, 0x0FFF0000, (u8)BitwiseCrc(first.data(), 512), BitwiseCrc(first.data(), 512)},
        {"bit 7 of byte 511", last, 0x00000FFF, (u8)BitwiseCrc(last.data(), 512), BitwiseCrc(last.data(), 512)},
    };
    const Bytes r = oracle::RandomBytes(512, 88);
    rows.push_back({"random", r, 0, (u8)BitwiseCrc(r.data(), 512), BitwiseCrc(r.data(), 512)});
    const oracle::Parities p = oracle::BitParities(r.data(), 512, 12);
    rows.back().ecc = (p.e << 16) | p.o;
    for (const auto& row : rows) {
        u32 ecc = 0xDEADBEEF;
        u8 low = 0;
        GenerateECCandCRC_512(row.sector.data(), &ecc, &low);
        EXPECT_EQ(ecc, row.ecc) << row.name;
        EXPECT_EQ(low, row.crcLow) << row.name;
        EXPECT_EQ(Crc16Update(0xFFFF, row.sector.data(), 512), row.crc) << row.name;
    }
}

// The list-page CRC: a known value, and the CRC-32/BZIP2 of all bytes but
// the last four XORed with those four read big-endian, bit by bit.
TEST(Crc32MsbLoaded, KnownValueAndTheBitwiseReference) {
    const u8 text[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    EXPECT_EQ(Crc32MsbLoaded(text, 8), 0x582A5423u);
    EXPECT_EQ(oracle::Crc32Bzip2(text, 4) ^ GetBE32(text + 4), 0x582A5423u);
    const oracle::Bytes buf = oracle::RandomBytes(2048, 5);
    for (u32 n : {4u, 5u, 512u, 2048u})
        EXPECT_EQ(Crc32MsbLoaded(buf.data(), n), oracle::Crc32Bzip2(buf.data(), n - 4) ^ GetBE32(&buf[n - 4])) << n;
    EXPECT_EQ(0x04C11DB7u, crc32_msb_table[1]);
    EXPECT_EQ(0u, crc32_msb_table[0]);
}


// The reflected update: the IEEE 802.3 check value over "123456789", no
// change for empty or negative lengths, resuming across two pieces, and
// every table entry and length against the bitwise reference.
TEST(Crc32, CheckValueLengthsAndResuming) {
    const u8 digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc32(0xFFFFFFFFu, digits, 9), 0x340BC6D9u);
    EXPECT_EQ(~crc32(0xFFFFFFFFu, digits, 9), 0xCBF43926u);
    for (s32 n : {0, -1, -2147483647 - 1}) EXPECT_EQ(crc32(0x12345678u, digits, n), 0x12345678u) << n;

    const Bytes r = oracle::RandomBytes(600, 31);
    for (u32 n : {1u, 7u, 48u, 376u, 600u})
        EXPECT_EQ(crc32(0xFFFFFFFFu, r.data(), (s32)n), oracle::Crc32Reflected(0xFFFFFFFFu, r.data(), n)) << n;
    for (u32 cut : {1u, 300u, 599u})
        EXPECT_EQ(crc32(crc32(0xFFFFFFFFu, r.data(), (s32)cut), r.data() + cut, (s32)(600 - cut)),
                  crc32(0xFFFFFFFFu, r.data(), 600))
            << cut;
    const u32 first[4] = {0x00000000u, 0x77073096u, 0xEE0E612Cu, 0x990951BAu};
    for (int i = 0; i < 4; i++) EXPECT_EQ(crc32_table[i], first[i]) << i;
    for (u32 i = 0; i < 256; i++) {
        const u8 b = (u8)i;
        ASSERT_EQ(crc32_table[i], oracle::Crc32Reflected(0, &b, 1)) << i;
    }
}

// The flash file system's list-page CRC: the known value of "123456789"
// from register 1, and the bit-by-bit step over random data and any start.
TEST(Crc32LsbUpdate, KnownValueAndTheBitwiseStep) {
    const u8 digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(0x04FC6C0Au, Crc32LsbUpdate(1, digits, 9));
    const Bytes buf = oracle::RandomBytes(2040, 9);
    for (u32 start : {1u, 0u, 0xFFFFFFFFu})
        EXPECT_EQ(oracle::Crc32Reflected(start, buf.data(), buf.size(), 0x84088000u),
                  Crc32LsbUpdate(start, buf.data(), (u32)buf.size()))
            << start;
    EXPECT_EQ(0x84088000u, crc32_lsb_84088000_table[128]);
    EXPECT_EQ(7u, Crc32LsbUpdate(7, nullptr, 4));
}
