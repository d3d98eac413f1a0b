// Scheme 197 "Skip_iMX51_2Kpage" through the scheme interface: partitions
// in byte addresses, the skip map with the two table blocks on the last good
// blocks, each DUT's table pages A and B read back (entries, signatures,
// the 8-byte BCH parity), the program selection, and what it refuses.
#include "bbm_schemes/tables/BBMgr_Skip_iMX51_2Kpage.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"
#include "tests/bbm_schemes/tables/imx/ImxTestUtil.h"

using namespace imx_test;

namespace {

constexpr u32 D = 32, M = 4, B = 64 * 2048;

class SkipImx51 : public LmTestEnv {
protected:
    // Partitions given as {start, end, length} in bytes.
    void SetPartitions(const std::vector<std::array<u64, 3>>& parts) {
        host.SetOption("SMP Partition Number", (u32)parts.size());
        for (u32 n = 1; n <= parts.size(); ++n) {
            const std::string base = "SMP Partition " + std::to_string(n) + " ";
            host.SetOption(base + "Start", (u32)parts[n - 1][0]);
            host.SetOption(base + "End", (u32)parts[n - 1][1]);
            host.SetOption(base + "Length", (u32)parts[n - 1][2]);
        }
    }
    // Blocks 0 .. 7 with 5.5 blocks of data (6), blocks 10 .. 19 with 7.
    void TwoPartitions() { SetPartitions({{0, 8 * B - 1, 11 * B / 2}, {10 * B, 20 * B - 1, 7 * B}}); }
};

u32 Place(const std::vector<u32>& bad, u32 L) { return RefSkipAndEnd(bad, D, M, 2, L); }

}  // namespace

TEST_F(SkipImx51, Registration) {
    ExpectRegistryRow(197, "Skip_iMX51_2Kpage", "..\\BBMgr_Skip_iMX51_2Kpage", &BBMgr_Skip_iMX51_2Kpage::Construct);
}

TEST_F(SkipImx51, TablePagesOnTheLastGoodBlocksPerDut) {
    const BadLists bad = {{{}, {31}, {4, 5, 6}, {2, 30}}};
    TwoPartitions();
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(D, D, M), SchemeGeometries::X16(D, D, M)}) {
        SCOPED_TRACE(g.name);
        SchemeFixture f(host, g);
        f.MakeImage();
        f.Build(197);
        ASSERT_FALSE(f.PowerUp(bad));
        const auto maps = f.TranslateAll();
        const auto sockets = f.ProgramAll();
        for (u32 d = 0; d < 4; ++d) {
            SCOPED_TRACE("DUT " + std::to_string(d + 1));
            for (u32 L = 0; L < D; ++L) EXPECT_EQ(Place(bad[d], L), maps[d][L]) << "logical " << L;
            const std::set<u32> want(bad[d].begin(), bad[d].end());
            for (const bool main : {false, true}) {
                const u32 P = Place(bad[d], main ? D - 1 : D - 2);
                const TwoBitPage t = ReadTwoBitPage(sockets[d].pages.at({P, 0}).data);
                EXPECT_EQ(main ? "Bbt0" : "1tbB", t.signature);
                EXPECT_EQ(want, t.bad);
                EXPECT_TRUE(t.tail_ok && t.parity_ok && t.rest_erased);
                if (bad[d].empty()) {
                    EXPECT_EQ(main ? "53 63 F5 8A C1 18 FF 8F " : "25 50 13 AD 3D 2D FF 4F ", oracle::Hex(t.parity));
                }
                EXPECT_EQ(f.ImagePage(main ? D - 1 : D - 2, 1), sockets[d].pages.at({P, 1}).data);
            }
            // Data blocks at their skip places.
            for (u32 L : {0u, 5u, 10u, 16u}) EXPECT_EQ(f.ImagePage(L, 3), sockets[d].pages.at({Place(bad[d], L), 3}).data);
        }
        EXPECT_EQ(0xC0, sockets[2].pages.at({31, 0}).data[1]);
    }
}

TEST_F(SkipImx51, ProgramSelectionAndPartitionsInBytes) {
    TwoPartitions();
    SchemeFixture f(host, SchemeGeometries::Large8(D, D, M));
    f.MakeImage();
    for (u32 b = 0; b < D; ++b) host.BlockEnableSet(BLK_LIST_PROGRAM, b, b % 2);
    auto* s = static_cast<BBMgr_Skip_iMX51_2Kpage*>(f.Build(197));
    for (u32 b = 0; b < D; ++b) {
        const bool want = b < 6 || (b >= 10 && b < 17) || b >= D - 2 || ((b == 8 || b == 9) && b % 2);
        EXPECT_EQ(want, host.BlockEnableGet(BLK_LIST_PROGRAM, b) != 0) << b;
    }
    EXPECT_EQ(0u, s->m_part_start[0]);
    EXPECT_EQ(7u, s->m_part_end[0]);
    EXPECT_EQ(6u, s->m_part_len[0]);
    f.Destroy();
    // The end rounded down to a whole block, the length up.
    SetPartitions({{B, 3 * B - 1, 3 * B / 2}});
    SchemeFixture g(host, SchemeGeometries::Large8(D, D, M));
    g.MakeImage();
    s = static_cast<BBMgr_Skip_iMX51_2Kpage*>(g.Build(197));
    EXPECT_EQ(1u, s->m_part_start[0]);
    EXPECT_EQ(2u, s->m_part_end[0]);
    EXPECT_EQ(2u, s->m_part_len[0]);
}

// An end block of 0xFFFFFFFF (end address 0xFFFFFFFF, or one short of the
// first whole block) is a partition without an end: its reserve runs to the
// table blocks. A reserve over the table blocks leaves them programmed.
TEST_F(SkipImx51, PartitionsWithoutAnEndAndReservesOverTheTables) {
    struct Case {
        const char* name;
        std::vector<std::array<u64, 3>> parts;
        u32 lastEnd;                  // end block of the last partition
        std::vector<u32> programmed;  // the blocks selected
    };
    const Case cases[] = {
        {"end address 0xFFFFFFFF", {{0, 8 * B - 1, 11 * B / 2}, {10 * B, 0xFFFFFFFFu, 7 * B}}, 0xFFFFFFFFu,
         {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 16, 30, 31}},  // 8 and 9 as the host had them
        {"end short of the first block", {{0, B - 2, 3 * B}}, 0xFFFFFFFFu, {0, 1, 2, 30, 31}},
        {"reserve to the device end", {{0, D * B - 1, 4 * B}}, D - 1, {0, 1, 2, 3, 30, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPartitions(c.parts);
        SchemeFixture f(host, SchemeGeometries::Large8(D, D, M));
        f.MakeImage();
        for (u32 b = 0; b < D; ++b) host.SetBlockEnabled(BLK_LIST_PROGRAM, b, false);
        auto* s = static_cast<BBMgr_Skip_iMX51_2Kpage*>(f.Build(197));
        EXPECT_EQ(c.lastEnd, s->m_part_end[c.parts.size() - 1]);
        std::vector<u32> got;
        for (u32 b = 0; b < D; ++b)
            if (host.BlockEnabled(BLK_LIST_PROGRAM, b)) got.push_back(b);
        EXPECT_EQ(c.programmed, got);
        // The table pages still reach the last two blocks.
        ASSERT_FALSE(f.PowerUp({{{}, {}, {}, {}}}));
        const auto sockets = f.ProgramAll();
        EXPECT_EQ("Bbt0", ReadTwoBitPage(sockets[0].pages.at({D - 1, 0}).data).signature);
        EXPECT_EQ("1tbB", ReadTwoBitPage(sockets[3].pages.at({D - 2, 0}).data).signature);
    }
}

// A DUT whose highest data block would land on a table block fails; the
// others go on.
TEST_F(SkipImx51, DataReachingTheTableBlocksFailsThatDut) {
    SetPartitions({{0, 28 * B - 1, 28 * B}});
    SchemeFixture f(host, SchemeGeometries::Large8(D, D, M));
    f.MakeImage();
    f.Build(197);
    ASSERT_FALSE(f.PowerUp({{{3}, {3, 4, 31}, {}, {31}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(6u, (u32)host.failures[0].op);
    EXPECT_EQ(2u, host.failures[0].dutMask);
    EXPECT_EQ("Not enough blocks for the tables on DUT3 \n", host.eventLog.back());
}

TEST_F(SkipImx51, Refusals) {
    struct Case {
        const char* name;
        SchemeGeometry geo;
        std::vector<std::array<u64, 3>> parts;
        u32 cls;
        const char* msg;
    } cases[] = {
        {"512-byte pages", SchemeGeometries::Small8(D, D, M), {{0, 4 * 32 * 512 - 1, 32 * 512}}, ERR_OUT_OF_RANGE, nullptr},
        {"a spare area other than 64 bytes", {"2048+128", D, D, 64, M, 2048, 128, 8}, {{0, 8 * B - 1, B}},
         ERR_OUT_OF_RANGE, nullptr},
        {"more than 2048 blocks", SchemeGeometries::Large8(4096, 24, M), {{0, 8 * B - 1, B}}, ERR_ALGO_UNSUPPORTED,
         "Skip_iMX51_2Kpage tables cover at most 2048 blocks."},
        {"an end at the device end", SchemeGeometries::Large8(D, D, M), {{0, 33 * B - 1, B}}, ERR_ALGO_FAIL,
         "Partition End Address exceeds device size."},
        {"data into the reserve", SchemeGeometries::Large8(D, D, M), {{20 * B, 31 * B - 1, 9 * B}}, ERR_ALGO_FAIL,
         "Partition data reach the bad-block reserve at the device end."},
        {"partitions out of order", SchemeGeometries::Large8(D, D, M), {{10 * B, 12 * B - 1, B}, {0, 4 * B - 1, B}},
         ERR_ALGO_FAIL, "Partitions overlap or are not in ascending order."},
        {"a partition after one without an end", SchemeGeometries::Large8(D, D, M),
         {{0, 0xFFFFFFFFu, B}, {10 * B, 12 * B - 1, B}}, ERR_ALGO_FAIL,
         "Partitions overlap or are not in ascending order."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPartitions(c.parts);
        SchemeFixture f(host, c.geo);
        f.MakeImage();
        EXPECT_HOST_ERROR(f.Build(197), c.cls, c.msg);
    }
    host.SetOption("SMP Partition Number", 17);
    SchemeFixture f(host, SchemeGeometries::Large8(D, D, M));
    f.MakeImage();
    EXPECT_HOST_ERROR(f.Build(197), ERR_ALGO_FAIL, "SMP Partition Number 17 exceeds 16 partitions.");
}

TEST_F(SkipImx51, MarkOffsetOption) {
    TwoPartitions();
    host.SetOption("Bad Block Marker Offset", 7);
    SchemeFixture f(host, SchemeGeometries::Large8(D, D, M));
    EXPECT_EQ(7u, f.ConstructOnly(197)->GetBadBlockMarkOffset());
}
