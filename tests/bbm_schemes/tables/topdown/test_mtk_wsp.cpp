// Scheme 148 "WSP NAND Training" through the scheme interface: the reserve
// and table blocks, each socket's patched table pages read back as the
// target reads them (next free block, bit mask, table, 22-bit parities),
// replacements against a model, the sockets failed for tables they
// overflow, and the refused layouts.
#include "bbm_schemes/tables/BBMgr_MTK_WSP.h"
#include "tests/bbm_schemes/tables/topdown/TopDownTestUtil.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"
#include "tests/support/LmTestEnv.h"

using namespace topdown_test;

namespace {

class MtkWsp : public LmTestEnv {
protected:
    void Options(u32 bbt, u32 mask) {
        host.SetOption("Bad Block Table Size", bbt);
        host.SetOption("Bit Mask Table Size", mask);
    }
};

}  // namespace

TEST_F(MtkWsp, Registered) {
    ExpectRegistryRow(148, "WSP NAND Training", "..\\BBMgr_MTK_WSP", &BBMgr_MTK_WSP::Construct);
}

// 4096 blocks, a table of 80 bytes: the reserve of 82 blocks from 4014.
TEST_F(MtkWsp, WorkedTablesOnTheWholeDevice) {
    struct Case {
        const char* name;
        std::vector<u32> bad;
        u32 table1, table2, next;
        std::vector<std::pair<u32, u8>> mask;  // mask bytes other than FF
        std::vector<u32> entries;
        std::vector<std::pair<u32, u32>> moves;
    };
    const std::vector<Case> cases = {
        {"no bad block", {}, 4095, 4094, 4014, {}, {}, {{10, 10}}},
        {"block 10", {10}, 4095, 4094, 4015, {{1, 0xFB}}, {10}, {{10, 4014}, {11, 11}}},
        {"block 4095", {4095}, 4094, 4093, 4014, {}, {}, {}},
        {"blocks 10, 20-25, 4020, 4095", {10, 20, 21, 22, 23, 24, 25, 4020, 4095}, 4094, 4093, 4022,
         {{1, 0xFB}, {2, 0x0F}, {3, 0xFC}}, {10, 20, 21, 22, 23, 24, 25},
         {{10, 4014}, {24, 4019}, {25, 4021}}},
    };
    Options(80, 512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture f(host, FewPages(SchemeGeometries::Large8(4096, 4096, 4), 5));
        f.MakeImage();
        f.Build(148);
        EXPECT_EQ(4096u, f.scheme()->NumBlocksProgGet());
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 4013));
        EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 4014));
        EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 4093));
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 4094));
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 4095));
        ASSERT_FALSE(f.PowerUp({{c.bad, {}, {}, {}}}));
        EXPECT_TRUE(host.failures.empty());
        u32 phys[4];
        f.scheme()->BlockNumTranslate(4095, phys);
        EXPECT_EQ(c.table1, phys[0]);
        EXPECT_EQ(4095u, phys[1]);
        f.scheme()->BlockNumTranslate(4094, phys);
        EXPECT_EQ(c.table2, phys[0]);
        for (const auto& m : c.moves) {
            f.scheme()->BlockNumTranslate(m.first, phys);
            EXPECT_EQ(m.second, phys[0]) << m.first;
            EXPECT_EQ(m.first, phys[1]) << m.first;
        }
        for (u32 block : {4094u, 4095u}) {
            const Delivered p0 = Deliver(f, block, 0), p3 = Deliver(f, block, 3), p4 = Deliver(f, block, 4);
            ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, p0.mode);
            const Bytes img0 = f.ImagePage(block, 0);
            EXPECT_EQ(c.next, Le16(p0.pages[0], 12));
            EXPECT_EQ(4014u, Le16(p0.pages[1], 12));
            // Outside the field and the codes the page is the image's.
            EXPECT_TRUE(std::equal(img0.begin(), img0.begin() + 12, p0.pages[0].begin()));
            EXPECT_TRUE(std::equal(img0.begin() + 14, img0.begin() + 2048, p0.pages[0].begin() + 14));
            EXPECT_TRUE(ParityHolds(p0.pages[0], 2048));
            EXPECT_TRUE(ParityHolds(p3.pages[0], 2048));
            EXPECT_TRUE(ParityHolds(p4.pages[0], 2048));
            EXPECT_EQ(img0[2048], p0.pages[0][2048]);  // spare bytes outside the codes
            Bytes mask(512, 0xFF);
            for (const auto& m : c.mask) mask[m.first] = m.second;
            EXPECT_EQ(mask, Bytes(p3.pages[0].begin(), p3.pages[0].begin() + 512));
            EXPECT_EQ(f.ImagePage(block, 3)[512], p3.pages[0][512]);
            EXPECT_EQ(c.entries, TableEntries(Bytes(p4.pages[0].begin(), p4.pages[0].begin() + 80)));
            EXPECT_EQ(f.ImagePage(block, 4)[80], p4.pages[0][80]);
            // Pages without a field are the image's, for every socket.
            for (u32 page : {1u, 2u}) {
                const Delivered other = Deliver(f, block, page);
                EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, other.mode);
                EXPECT_EQ(f.ImagePage(block, page), other.pages[0]);
            }
        }
    }
    // The worked bytes of block 10.
    SchemeFixture f(host, FewPages(SchemeGeometries::Large8(4096, 4096, 4), 5));
    f.MakeImage();
    f.Build(148);
    ASSERT_FALSE(f.PowerUp({{{10}, {}, {}, {}}}));
    const Bytes p0 = Deliver(f, 4095, 0).pages[0], p4 = Deliver(f, 4095, 4).pages[0];
    EXPECT_EQ((Bytes{0xAF, 0x0F}), Bytes(p0.begin() + 12, p0.begin() + 14));
    EXPECT_EQ((Bytes{0x0A, 0x00, 0xFF}), Bytes(p4.begin(), p4.begin() + 3));
    const Bytes other = Deliver(f, 4095, 0).pages[1];
    EXPECT_EQ((Bytes{0xAE, 0x0F}), Bytes(other.begin() + 12, other.begin() + 14));
}

// A 16-bit part: the fields and codes lie in the target's view, each word's
// bytes exchanged; the small page of 512 main bytes carries no codes.
TEST_F(MtkWsp, FieldsInTheWordsOfA16BitPartAndNoCodesOnSmallPages) {
    Options(8, 8);
    SchemeFixture f(host, SchemeGeometries::X16(64, 64, 4));
    f.MakeImage();
    f.Build(148);
    ASSERT_FALSE(f.PowerUp({{{3}, {}, {}, {}}}));
    const Bytes raw = Deliver(f, 63, 0).pages[0];
    EXPECT_EQ(0x00, raw[12]);
    EXPECT_EQ(55, raw[13]);  // word 6 holds block 55
    const Bytes v0 = TargetView(raw, true), v3 = TargetView(Deliver(f, 63, 3).pages[0], true),
                v4 = TargetView(Deliver(f, 63, 4).pages[0], true);
    EXPECT_EQ(55u, Le16(v0, 12));
    EXPECT_TRUE(ParityHolds(v0, 2048));
    EXPECT_TRUE(ParityHolds(v3, 2048));
    EXPECT_EQ(0xF7, v3[0]);
    EXPECT_EQ(std::vector<u32>{3}, TableEntries(Bytes(v4.begin(), v4.begin() + 8)));
    const Bytes img = TargetView(f.ImagePage(63, 0), true);
    EXPECT_TRUE(std::equal(img.begin() + 14, img.begin() + 2048, v0.begin() + 14));

    Options(8, 8);
    SchemeFixture s(host, SchemeGeometries::Small8(64, 64, 4));
    s.MakeImage();
    s.Build(148);
    ASSERT_FALSE(s.PowerUp({{{3}, {}, {}, {}}}));
    const Bytes small = Deliver(s, 63, 0).pages[0], simg = s.ImagePage(63, 0);
    EXPECT_EQ(55u, Le16(small, 12));
    EXPECT_TRUE(std::equal(simg.begin() + 512, simg.end(), small.begin() + 512)) << "no codes";
}

// One socket whose bad user blocks overflow the table (two bytes each) or
// lie beyond the bit mask fails alone with the overflow line; the others
// keep their tables.
TEST_F(MtkWsp, OverflowFailsOneSocket) {
    struct Case {
        const char* name;
        u32 bbt, mask;
        std::vector<u32> bad;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"five blocks, four entries", 8, 8, {1, 2, 3, 4, 5}, "Bad block Table overflow : 5 bad blocks on DUT2 \n"},
        {"block 8 beyond a one-byte mask", 8, 1, {8}, "Bad block Table overflow : 1 bad blocks on DUT2 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.failures.clear();
        host.eventLog.clear();
        Options(c.bbt, c.mask);
        SchemeFixture f(host, SchemeGeometries::Small8(64, 64, 4));
        f.MakeImage();
        f.Build(148);
        ASSERT_FALSE(f.PowerUp({{{}, c.bad, {4}, {}}}));
        ASSERT_EQ(1u, host.failures.size());
        EXPECT_EQ(0x02, host.failures[0].dutMask);
        EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
        EXPECT_EQ(1u, host.failures[0].expected);
        EXPECT_TRUE(LogHas(host, c.line));
        EXPECT_TRUE(host.errors.empty());
        const Delivered p = Deliver(f, 63, 4);
        EXPECT_TRUE(p.pages[1].empty()) << "no table for the failed socket";
        EXPECT_EQ(std::vector<u32>{4}, TableEntries(Bytes(p.pages[2].begin(), p.pages[2].begin() + 8)));
    }
    // Four entries fit a table of eight bytes.
    host.failures.clear();
    Options(8, 8);
    SchemeFixture f(host, SchemeGeometries::Small8(64, 64, 4));
    f.MakeImage();
    f.Build(148);
    ASSERT_FALSE(f.PowerUp({{{1, 2, 3, 4, 60, 61, 62, 63}, {}, {}, {}}}));
    EXPECT_TRUE(host.failures.empty());
    const Bytes table = Deliver(f, 63, 4).pages[0];
    EXPECT_EQ((std::vector<u32>{1, 2, 3, 4}), TableEntries(Bytes(table.begin(), table.begin() + 8)));
    u32 phys[4];
    f.scheme()->BlockNumTranslate(63, phys);
    EXPECT_EQ(59u, phys[0]);
    f.scheme()->BlockNumTranslate(4, phys);
    EXPECT_EQ(57u, phys[0]);
}

TEST_F(MtkWsp, RefusedLayouts) {
    struct Row {
        const char* name;
        SchemeGeometry g;
        s64 bbt, mask;  // -1: option missing
        const char* text;
    };
    const std::vector<Row> rows = {
        {"no table size", SchemeGeometries::Small8(64, 64, 4), -1, 8, "Missing parameter: Bad Block Table Size"},
        {"no mask size", SchemeGeometries::Small8(64, 64, 4), 8, -1, "Missing parameter: Bit Mask Table Size"},
        {"reserve beyond the device", SchemeGeometries::Small8(64, 64, 4), 63, 8, "RBA area exceeds device size."},
        {"image above the device", SchemeGeometries::Small8(64, 65, 4), 8, 8, "Image blks exceed device blks"},
        {"image below the device", SchemeGeometries::Small8(64, 63, 4), 8, 8,
         "Image blks (63) are fewer than device blks (64)"},
        {"mask above the main area", SchemeGeometries::Small8(64, 64, 4), 8, 513,
         "Bit Mask Table Size (513) exceeds the main area of a page (512 bytes)"},
        {"table pages beyond the block", FewPages(SchemeGeometries::Small8(300, 300, 4), 5), 257, 8,
         "Bad Block Table Size (257) needs table pages beyond the block of 5 pages"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.ClearOption("Bad Block Table Size");
        host.ClearOption("Bit Mask Table Size");
        if (r.bbt >= 0) host.SetOption("Bad Block Table Size", (u32)r.bbt);
        if (r.mask >= 0) host.SetOption("Bit Mask Table Size", (u32)r.mask);
        SchemeFixture f(host, r.g);
        EXPECT_HOST_ERROR(f.Build(148), ERR_ALGO_FAIL, r.text);
        EXPECT_EQ("..\\BBMgr_MTK_WSP", host.errors.back().file);
    }
    // 256 bytes fill the one table page of that block.
    Options(256, 8);
    SchemeFixture f(host, FewPages(SchemeGeometries::Small8(300, 300, 4), 5));
    f.Build(148);
}
