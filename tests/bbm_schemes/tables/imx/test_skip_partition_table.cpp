// Scheme 183 "Skip in Partitions with Table" through the scheme interface
// on 4096-byte pages: pair skipping in the two partitions and the free
// area, the table pages' numbering, their fields per DUT and the 13-byte
// sector codes, the counts, the shortage checks, and what it refuses.
#include "bbm_schemes/tables/BBMgr_Skip_Partition_Table.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"
#include "tests/bbm_schemes/tables/imx/ImxTestUtil.h"

using namespace imx_test;

namespace {

constexpr u32 D = 4096, M = 8;
SchemeGeometry Geo(u32 ppb, u32 img, u32 spare = 128, u32 main = 4096) {
    return {"4096 pages", D, img, ppb, M, main, spare, 8};
}

class SkipPartitionTable : public LmTestEnv {
protected:
    void Options(u32 T, u32 len, u32 data, u32 freeBlocks) {
        host.SetOption("SPWT:Table Partition Start Block", T);
        host.SetOption("SPWT:Table Partition Block Number", len);
        host.SetOption("SPWT:Data Partition Start Block", data);
        host.SetOption("SPWT:Free Block Numer", freeBlocks);
    }
};

u32 Field(const Bytes& pg, u32 at) {
    EXPECT_EQ(0u, pg[at + 2] | pg[at + 3]) << "field at " << at;
    return pg[at] | pg[at + 1] << 8;
}

}  // namespace

TEST_F(SkipPartitionTable, Registration) {
    ExpectRegistryRow(183, "Skip in Partitions with Table", "..\\BBMgr_Skip_Partition_Table",
                      &BBMgr_Skip_Partition_Table::Construct);
}

// Pages of blocks T .. T + 7 by their number: 128 pages per block give
// 0-191 in T .. T + 5 and 192-235 in pages 0-87 of T + 6 and T + 7; 64
// pages per block give every page of the eight blocks (0-127).
TEST_F(SkipPartitionTable, TablePageNumbering) {
    struct Row {
        u32 ppb, block, page, k;
    } rows[] = {{128, 64, 0, 0},    {128, 65, 127, 63},  {128, 66, 0, 64},  {128, 69, 127, 191},
                {128, 70, 86, 235}, {128, 71, 87, 235},  {128, 70, 88, 236}, {128, 71, 127, 236},
                {128, 63, 0, 236},  {128, 72, 0, 236},   {64, 64, 1, 0},    {64, 66, 2, 33},
                {64, 71, 63, 127},  {64, 72, 0, 236}};
    for (const u32 ppb : {128u, 64u}) {
        SchemeFixture f(host, Geo(ppb, 8));
        auto* s = static_cast<BBMgr_Skip_Partition_Table*>(f.ConstructOnly(183));
        for (const Row& r : rows)
            if (r.ppb == ppb) {
                EXPECT_EQ(r.k, s->TablePageNumber(r.block, r.page)) << ppb << " " << r.block << "/" << r.page;
            }
    }
}

// The defaults on 4096 blocks: blocks 0-63 out of the selection, the free
// area the last 208 blocks; bad block 65 moves the first pair; 100 and 101
// are one bad pair.
TEST_F(SkipPartitionTable, DefaultsAndTheCounts) {
    SchemeFixture f(host, Geo(16, 80));
    f.MakeImage();
    auto* s = static_cast<BBMgr_Skip_Partition_Table*>(f.Build(183));
    for (u32 b : {0u, 63u}) EXPECT_FALSE(host.BlockEnableGet(BLK_LIST_PROGRAM, b));
    EXPECT_TRUE(host.BlockEnableGet(BLK_LIST_PROGRAM, 64));
    EXPECT_EQ(80u, s->NumBlocksProgGet());
    ASSERT_FALSE(f.PowerUp({{{65}, {100, 101}, {}, {3, 64, 66}}}));
    const auto maps = f.TranslateAll();
    EXPECT_EQ((std::vector<u32>{66, 67, 68, 69}), std::vector<u32>(maps[0].begin() + 64, maps[0].begin() + 68));
    EXPECT_EQ((std::vector<u32>{2u, 2u, 0u, 4u}),
              (std::vector<u32>{s->m_dwBadPairBlkCnt[0], s->m_dwBadPairBlkCnt[1], s->m_dwBadPairBlkCnt[2],
                                s->m_dwBadPairBlkCnt[3]}));
    EXPECT_EQ(4030u, s->m_dwGoodBlkCnt[0]);
    const auto sockets = f.ProgramAll();
    const Bytes& pg = sockets[0].pages.at({maps[0][64], 0}).data;
    EXPECT_EQ((Bytes{0x42, 0, 0, 0}), Bytes(pg.begin() + 12, pg.begin() + 16));
    f.Destroy();
    SchemeFixture g(host, {"4096 pages", D, 4000, 1, M, 4096, 128, 8});
    g.MakeImage();
    EXPECT_EQ(3888u, g.Build(183)->NumBlocksProgGet());
}

class SkipPartitionTablePages : public SkipPartitionTable, public ::testing::WithParamInterface<u32> {};

// Every DUT's map by the pair model, and the fields of every table page it
// receives; the codes of the patched sectors by long division on a few
// pages, the other sectors as the image has them.
TEST_P(SkipPartitionTablePages, FieldsPerDutAndSectorCodes) {
    const u32 ppb = GetParam(), T = 2, LEN = 12, DATA = 12, F = 8;
    Options(T, LEN, DATA, F);
    const BadLists bad = {{{}, {3, 4095}, {5, 100, 101, 4091}, {2, 9, 66, 4088, 4094}}};
    SchemeFixture f(host, Geo(ppb, T + 8 + 2));
    f.MakeImage();
    f.Build(183);
    ASSERT_FALSE(f.PowerUp(bad));
    const auto maps = f.TranslateAll();
    const auto sockets = f.ProgramAll();
    for (u32 d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const PairModel m = RefPairs(bad[d], D, T, F);
        for (u32 L = 0; L < T + 10; ++L) ASSERT_EQ(m.map[L], maps[d][L]) << "logical " << L;
        u32 tablePages = 0, freeLists = 0;
        for (u32 b = T; b < T + 8; ++b) {
            for (u32 p = 0; p < ppb; ++p) {
                const u32 k = (b - T) / 2 * ppb / 2 + p / 2;
                const Bytes& pg = sockets[d].pages.at({m.map[b], p}).data;
                const Bytes img = f.ImagePage(b, p);
                if (k >= 236) {
                    ASSERT_EQ(img, pg) << b << "/" << p;
                    continue;
                }
                ++tablePages;
                std::set<u32> sectors;
                if (p % 2) {
                    for (u32 i = 0; i < 8; ++i) ASSERT_EQ(m.map[DATA + 16 * k + 2 * i], Field(pg, 16 + 4 * i));
                    sectors = {0};
                } else {
                    for (u32 i = 0; i < 24; ++i) ASSERT_EQ(m.map[64 + 2 * i], Field(pg, 12 + 4 * i));
                    for (u32 i = 0; i < 8; ++i) ASSERT_EQ(m.map[DATA + 16 * k + 2 * i], Field(pg, 1208 + 4 * i));
                    EXPECT_EQ(m.map[b & ~1u], Field(pg, 1804));
                    EXPECT_EQ(D - T - m.bad_pair_blocks, Field(pg, 3284));
                    EXPECT_EQ(m.bad_pair_blocks, Field(pg, 3288));
                    sectors = {0, 2, 3, 6};
                    if (k == 235) {
                        ++freeLists;
                        EXPECT_EQ(m.free_pairs, Field(pg, 2256));
                        for (u32 i = 0; i < m.free_pairs; ++i) EXPECT_EQ(m.map[D - F + 2 * i], Field(pg, 2260 + 4 * i));
                        EXPECT_EQ(Bytes(img.begin() + 2260 + 4 * m.free_pairs, img.begin() + 3284),
                                  Bytes(pg.begin() + 2260 + 4 * m.free_pairs, pg.begin() + 3284));
                        sectors = {0, 1, 2, 3, 4, 5, 6, 7};
                    } else {
                        EXPECT_EQ(Bytes(img.begin() + 2256, img.begin() + 3284), Bytes(pg.begin() + 2256, pg.begin() + 3284));
                    }
                }
                for (u32 s = 0; s < 8; ++s) {
                    const u32 code = 4096 + 16 * s + 3;
                    const Bytes got(pg.begin() + code, pg.begin() + code + 13);
                    if (!sectors.count(s)) {
                        EXPECT_EQ(Bytes(img.begin() + code, img.begin() + code + 13), got) << "sector " << s;
                    } else if (k <= 1 || k == 235) {
                        EXPECT_EQ(RefCode13(&pg[512 * s], &pg[4096 + 16 * s]), got) << "page " << p << " sector " << s;
                    }
                }
            }
        }
        EXPECT_EQ(ppb == 128 ? 2u : 0u, freeLists) << "the free list only on table page 235";
        EXPECT_EQ(ppb == 128 ? 6 * 128 + 2 * 88u : 8 * 64u, tablePages);
    }
}
INSTANTIATE_TEST_SUITE_P(PagesPerBlock, SkipPartitionTablePages, ::testing::Values(64u, 128u));

// Partition 1 without room for its last block, and programmed blocks after
// it pushed past the device end, each fail that DUT only: six bad pairs
// push them past the device, three do not.
TEST_F(SkipPartitionTable, ShortageFailsTheDut) {
    Options(2, 4086, 12, 8);
    SchemeFixture f(host, Geo(1, 20));
    f.MakeImage();
    f.Build(183);
    ASSERT_FALSE(f.PowerUp({{{}, {4, 6, 8, 10, 12, 15}, {}, {3, 5, 7}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(6u, (u32)host.failures[0].op);
    EXPECT_EQ(2u, host.failures[0].dutMask);
    EXPECT_EQ("Not enough blocks in partition 1 on DUT3 \n", host.eventLog.back());
    f.Destroy();
    // Partition 1 fits, the blocks programmed after it do not.
    host.failures.clear();
    Options(2, 4, 12, 8);
    SchemeFixture g(host, {"4096 pages", D, 4088, 1, M, 4096, 128, 8});
    g.MakeImage();
    g.Build(183);
    ASSERT_FALSE(g.PowerUp({{{}, {}, {7, 9, 11}, {10, 12, 14, 16, 19}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(8u, host.failures[0].dutMask);
}

const char* const kGeometryText = "Skip in Partitions with Table needs 4096 main bytes and 16 spare bytes per 512.";

TEST_F(SkipPartitionTable, Refusals) {
    struct Case {
        const char* name;
        SchemeGeometry geo;
        std::array<u32, 4> options;  // T, length, data start, free blocks
        u32 cls;
        const char* text;
    } cases[] = {
        {"2048-byte pages", SchemeGeometries::Large8(32, 24, 4), {2, 12, 12, 8}, ERR_ALGO_UNSUPPORTED, kGeometryText},
        {"8 spare bytes per sector", Geo(64, 12, 64), {2, 12, 12, 8}, ERR_ALGO_UNSUPPORTED, kGeometryText},
        {"free area above 512", Geo(64, 12), {2, 12, 12, 514}, ERR_ALGO_FAIL,
         "SPWT:Free Block Numer exceeds 512 blocks."},
        {"odd partition start", Geo(64, 12), {3, 12, 12, 8}, ERR_ALGO_FAIL,
         "SPWT:Table Partition Start Block must be even."},
        {"table entries beyond the device", Geo(128, 12), {2, 12, 330, 8}, ERR_ALGO_FAIL,
         "SPWT:Data Partition Start Block: the table's entries lie beyond the device."},
        {"partition into the free area", Geo(64, 12), {2, 4087, 12, 8}, ERR_ALGO_FAIL,
         "SPWT:Table Partition runs into the free area or beyond the device."},
        {"partition beyond the device", Geo(64, 12), {2, 0xFFFFFFF0u, 12, 8}, ERR_ALGO_FAIL,
         "SPWT:Table Partition runs into the free area or beyond the device."},
        {"free area above the device", {"256 blocks", 256, 12, 64, M, 4096, 128, 8}, {2, 12, 12, 300},
         ERR_ALGO_FAIL, "SPWT:Free Block Numer exceeds 512 blocks."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options(c.options[0], c.options[1], c.options[2], c.options[3]);
        SchemeFixture f(host, c.geo);
        f.MakeImage();
        EXPECT_HOST_ERROR(f.Build(183), c.cls, c.text);
    }
    // The largest data start whose entries stay on the device.
    Options(2, 12, D - 16 * 235 - 15, 8);
    SchemeFixture f(host, Geo(128, 12));
    f.MakeImage();
    EXPECT_NE(nullptr, f.Build(183));
}

// The code against long division on random sectors and spare bytes.
TEST_F(SkipPartitionTable, ThirteenByteCode) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const Bytes msg = oracle::RandomBytes(515, seed);
        Bytes got(13);
        BBMgr_Skip_Partition_Table::Ecc_13B_BCH(msg.data(), got.data());
        EXPECT_EQ(RefCode13(msg.data(), msg.data() + 512), got);
    }
}
