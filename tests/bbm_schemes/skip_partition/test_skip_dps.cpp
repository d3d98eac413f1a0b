// The skip scheme with end blocks and a patched boot header (84): the
// translation of the front and of the last four logical blocks, each
// socket's header page read back by the independent reader, the sector
// code, and the geometries and allocations it refuses.
#include <gtest/gtest.h>

#include "bbm_schemes/skip_partition/BBMgr_Skip_DPS.h"
#include "tests/bbm_schemes/skip_partition/DpsReader.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/ecc/EccOracle.h"

using namespace PartModel;

namespace {

class SkipDps : public LmTestEnv {};

// 8-bit 2048 + 64-byte pages.
SchemeGeometry Dps8(u32 blocks, u32 img_blocks, u32 bad_max, u32 pages = 2) {
    return {"x8_dps", blocks, img_blocks, pages, bad_max, 2048, 64, 8};
}

// A clean 4096-block device with 80 allowed bad blocks and 4096 image
// blocks: P = 4016, the last four logical blocks on the last four good
// blocks; DUT 3's last block is bad.
TEST_F(SkipDps, TranslationOfFrontAndEndBlocks) {
    SchemeFixture fx(host, Dps8(4096, 4096, 80, 1));
    BadBlockMgr* s = fx.Build(84);
    EXPECT_EQ(s->NumBlocksProgGet(), 4016u);
    EXPECT_EQ(s->NumBlocksReadGet(), 4012u);
    ASSERT_FALSE(fx.PowerUp({{{}, {7}, {4095}, {4093, 4094}}}));
    const auto t = fx.TranslateAll();
    struct Row {
        u32 dut, logical, physical;
    } rows[] = {
        {0, 4011, 4011}, {0, 4012, 4092}, {0, 4013, 4093}, {0, 4015, 4095},
        {1, 6, 6},       {1, 7, 8},       {1, 4011, 4012}, {1, 4012, 4092},
        {2, 4011, 4011}, {2, 4015, 4094}, {2, 4014, 4093}, {2, 4012, 4091},
        {3, 4015, 4095}, {3, 4014, 4092}, {3, 4012, 4090},
    };
    for (const Row& r : rows)
        EXPECT_EQ(t[r.dut][r.logical], r.physical) << "DUT " << r.dut + 1 << " logical " << r.logical;

    // A start block moves the front only.
    BBMgr_Skip_DPS* dps = static_cast<BBMgr_Skip_DPS*>(s);
    u32 phys[4];
    dps->BlockNumTranslate(3, phys, 5);
    EXPECT_EQ(phys[1], 3u);
    dps->BlockNumTranslate(7, phys, 5);
    EXPECT_EQ(phys[1], 8u);
    dps->BlockNumTranslate(4015, phys, 5);
    EXPECT_EQ(phys[2], 4094u);
    // Past the image's last logical block there is no end block.
    EXPECT_HOST_ERROR(dps->BlockNumTranslate(4016, phys), ERR_OUT_OF_RANGE, nullptr);
}

// Header pages of the four end blocks on 32 blocks (P = 28: logical 24 ..
// 27 at the end), each socket's page 0 read back and compared with the
// independent patch model; every other page is the image's.
TEST_F(SkipDps, EachSocketReceivesItsPatchedHeader) {
    const SchemeGeometry g = Dps8(32, 28, 4);
    SchemeFixture fx(host, g);
    std::vector<u8>& image = fx.MutableImage();
    const u32 pb = g.PageBytes();
    auto pageAt = [&](u32 block) { return (size_t)block * g.pages_per_block * pb; };
    auto put = [&](u32 block, u32 off, u32 v) {
        for (u32 i = 0; i < 4; ++i) image[pageAt(block) + off + i] = (u8)(v >> (8 * i));
    };
    // Logical 24: E0 .. E3 rise, E4 falls; logical 25: E0 .. E14 all rise;
    // logical 26: the run ends at E1; logical 27: falling entries and E15 =
    // 0, below which a socket with bad blocks has no good block.
    const u32 rising4[16] = {2, 4, 6, 17, 3, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 29};
    for (u32 q = 0; q < 16; ++q) put(24, DpsReader::EntryOffset(q), rising4[q]);
    put(24, DpsReader::kField52, 10);
    for (u32 q = 0; q < 15; ++q) put(25, DpsReader::EntryOffset(q), 1 + 2 * q);
    put(25, DpsReader::EntryOffset(15), 31);
    put(25, DpsReader::kField52, 0);
    for (u32 q = 0; q < 16; ++q) put(26, DpsReader::EntryOffset(q), q == 1 ? 0 : 20 + q);
    put(26, DpsReader::kField52, 31);
    for (u32 q = 0; q < 16; ++q) put(27, DpsReader::EntryOffset(q), q == 15 ? 0 : 15 - q);
    put(27, DpsReader::kField52, 1);
    fx.Build(84);
    const BadLists bad = {{{}, {3, 31}, {1, 2, 30, 31}, {5, 17, 29}}};
    ASSERT_FALSE(fx.PowerUp(bad));
    const auto sockets = fx.ProgramAll();

    for (u32 d = 0; d < 4; ++d) {
        const std::string what = "DUT " + std::to_string(d + 1);
        const auto& got = sockets[d].pages;
        ASSERT_EQ(got.size(), (size_t)28 * g.pages_per_block) << what;
        for (u32 b = 0; b < 28; ++b) {
            // The independent placement: skip in front, the (28 - b)-th
            // good block from the end for the last four.
            u32 phys = RefSkip(bad[d], b);
            if (b >= 24) {
                u32 k = 28 - b;
                for (phys = 32; k > 0;)
                    if (std::count(bad[d].begin(), bad[d].end(), --phys) == 0) --k;
            }
            for (u32 p = 0; p < g.pages_per_block; ++p) {
                auto it = got.find({phys, p});
                ASSERT_NE(it, got.end()) << what << " logical " << b << " page " << p;
                const std::vector<u8> src(image.begin() + (long)(pageAt(b) + p * pb),
                                          image.begin() + (long)(pageAt(b) + (p + 1) * pb));
                const std::vector<u8> want = b >= 24 && p == 0 ? DpsReader::Patched(src, bad[d]) : src;
                EXPECT_EQ(it->second.data, want) << what << " logical " << b << " page " << p;
            }
        }
    }

    // The reader's view of two of them.
    auto header = [&](u32 d, u32 phys) { return DpsReader::Decode(sockets[d].pages.at({phys, 0}).data); };
    // DUT 2 {3, 31}, logical 24 at block 27: E0 .. E3 forward, E4 .. E14
    // as in the image, E15 = 29 counted down past 31 to 28.
    const DpsReader::Header h2 = header(1, 27);
    EXPECT_EQ(h2.field52, 11u);
    EXPECT_EQ(h2.count, 2u);
    const u32 want2[16] = {2, 5, 7, 18, 3, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 28};
    for (u32 q = 0; q < 16; ++q) EXPECT_EQ(h2.e[q], want2[q]) << "E" << q;
    // DUT 3 {1, 2, 30, 31}, logical 25 at block 27: E0 .. E13 forward, E14
    // kept, E15 = 31 down to 29.
    const DpsReader::Header h3 = header(2, 27);
    EXPECT_EQ(h3.field52, 0u);
    EXPECT_EQ(h3.count, 4u);
    for (u32 q = 0; q < 14; ++q) EXPECT_EQ(h3.e[q], (u32)RefSkip(bad[2], 1 + 2 * q)) << "E" << q;
    EXPECT_EQ(h3.e[14], 29u);
    EXPECT_EQ(h3.e[15], 29u);
    // DUT 1 without bad blocks: the numbers stay, the count is 0, and the
    // codes are still those of the data.
    const DpsReader::Header h1 = header(0, 28);
    const std::vector<u8>& p1 = sockets[0].pages.at({28, 0}).data;
    EXPECT_EQ(h1.count, 0u);
    for (u32 q = 0; q < 16; ++q) EXPECT_EQ(h1.e[q], rising4[q]) << "E" << q;
    for (u32 s = 0; s < 4; ++s) EXPECT_EQ(h1.code[s], DpsReader::Code256Words(&p1[528 * s])) << "sector " << s;
    // E15 = 0 of logical 27 (block 31 on DUT 1, 30 on DUT 2).
    EXPECT_EQ(header(0, 31).e[15], 0u);
    EXPECT_EQ(header(1, 30).e[15], 0xFFFFFFFFu);
}

// The scheme's sector code against the bit-level reference and the known
// code values.
TEST(SkipDpsCode, MatchesTheBitReferenceAndKnownValues) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        const oracle::Bytes d = oracle::RandomBytes(512, seed);
        EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(d.data()), DpsReader::Code256Words(d.data())) << seed;
    }
    struct Row {
        u32 index;
        u8 value;
        u8 fill;
        u32 code;
    } rows[] = {{0, 0x00, 0x00, 0xFFFFFF}, {0, 0xFF, 0xFF, 0xFFFFFF}, {0, 0x01, 0x00, 0xAAAAAA},
                {1, 0x01, 0x00, 0x6AAAAA}, {511, 0x80, 0x00, 0x555555}};
    for (const Row& r : rows) {
        oracle::Bytes d(512, r.fill);
        d[r.index] = r.value;
        EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(d.data()), r.code) << "byte " << r.index;
        EXPECT_EQ(DpsReader::Code256Words(d.data()), r.code) << "reference, byte " << r.index;
    }
}

// Only 8-bit parts with 2048 + 64-byte pages, refused before anything is
// allocated.
TEST_F(SkipDps, OtherGeometriesAreRefusedBeforeAnyAllocation) {
    struct Row {
        SchemeGeometry g;
        const char* msg;
    } rows[] = {
        {SchemeGeometries::X16(), "device data width specified niether 16 nor 8!?"},
        {{"x16_2048", 32, 24, 4, 4, 2048, 64, 16}, "device data width specified niether 16 nor 8!?"},
        {SchemeGeometries::Small8(), "Skip with DPS serves only devices with 2048 + 64-byte pages."},
        {{"x8_4096", 32, 24, 4, 4, 4096, 128, 8}, "Skip with DPS serves only devices with 2048 + 64-byte pages."},
        {{"x8_2048_128", 32, 24, 4, 4, 2048, 128, 8},
         "Skip with DPS serves only devices with 2048 + 64-byte pages."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.g.name);
        SchemeFixture fx(host, r.g);
        BadBlockMgr* s = fx.ConstructOnly(84);
        const size_t calls = host.CallCount("HostMemAlloc");
        EXPECT_HOST_ERROR(s->Initialize(), ERR_ALGO_FAIL, r.msg);
        EXPECT_EQ(host.CallCount("HostMemAlloc"), calls);
        EXPECT_EQ(s->m_bad_blk_table[0], nullptr);
    }
}

// A refused page buffer is the scheme's own text; a refused mark array the
// mark builder's.
TEST_F(SkipDps, RefusedHostMemory) {
    {
        SchemeFixture fx(host, Dps8(32, 24, 4));
        host.FailHostMemAfter(host.CallCount("HostMemAlloc") + 2);
        EXPECT_HOST_ERROR(fx.Build(84), ERR_ALGO_FAIL, "Allocation of DPS Failed.");
    }
    {
        SchemeFixture fx(host, Dps8(32, 24, 4));
        host.FailHostMemAfter(host.CallCount("HostMemAlloc") + 1);
        EXPECT_HOST_ERROR(fx.Build(84), ERR_ALGO_FAIL, "Not Enough Available Memory., NULL == m_bb_mark_array\n");
    }
    host.FailHostMemAfter(0);
    EXPECT_EQ(host.HostMemOutstanding(), 0u);
}

}  // namespace
