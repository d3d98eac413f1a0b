// Schemes 230, 233, 248 and 225, the relocation-table core with other
// options and spare areas, through the scheme interface: the spare area of
// the NR page on both bus widths, the on-chip code answers, the "Boot Rom"
// reserve options and direction, the refused options, and the sockets
// failed for too many bad blocks.
#include "bbm_schemes/tables/BBMgr_MonahansVariants.h"
#include "tests/bbm_schemes/tables/relocation/RelocTestUtil.h"

using namespace reloc_test;

namespace {

class MonahansVariants : public LmTestEnv {
protected:
    // The NR page (last page of block 0) each socket receives.
    std::array<Bytes, 4> TablePages(SchemeFixture& f) {
        ImagePageInfo slice = f.WholeSlice();
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        f.scheme()->PageDataGet(0, f.geometry().pages_per_block - 1, mode, data, slice);
        EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
        std::array<Bytes, 4> out;
        for (int d = 0; d < 4; ++d)
            if (data[d]) out[d].assign(data[d], data[d] + f.geometry().PageBytes());
        return out;
    }
    // The options that give scheme id a reserve of `reserved` blocks with
    // its spare code written.
    void ReserveOptions(u32 id, u32 reserved) {
        if (id == 225)
            host.SetOption("RBA area: Number of blocks", reserved);
        else
            host.SetOption("MON: Number of Reserved blocks", reserved);
        host.SetOption("Spare area", 1);
    }
};

struct SpareCase {
    const char* name;
    u32 id;
    u32 omapBlocks;  // "OMAP ECC Block Cnt" for 233
    NrSpare kind;
};

}  // namespace

TEST_F(MonahansVariants, Registered) {
    ExpectRegistryRow(230, "Monahans with InternalECC", "..\\BBMgr_Monahans_InternalECC",
                      &BBMgr_Monahans_InternalECC::Construct);
    ExpectRegistryRow(233, "Monahans with InternalECC V2", "..\\BBMgr_Monahans_InternalECC_V2",
                      &BBMgr_Monahans_InternalECC_V2::Construct);
    ExpectRegistryRow(248, "Monahans with BCH ECC", "..\\BBMgr_Monahans_with_BCH_ECC",
                      &BBMgr_Monahans_with_BCH_ECC::Construct);
    ExpectRegistryRow(225, "Boot Rom", "..\\BBMgr_BootRom", &BBMgr_BootRom::Construct);
}

// The NR table and each scheme's spare area on the 8-bit and the x16 part.
TEST_F(MonahansVariants, TablePageSpareAreas) {
    const std::vector<SpareCase> cases = {
        {"230", 230, 0, NR_SPARE_ON_CHIP},
        {"233 software code", 233, 1, NR_SPARE_6BYTE},
        {"233 no software code", 233, 0, NR_SPARE_ON_CHIP},
        {"248", 248, 0, NR_SPARE_BOOTROM},
        {"225", 225, 0, NR_SPARE_BOOTROM_RAW},
    };
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(32, 24, 4), SchemeGeometries::X16(32, 24, 4)}) {
        const bool x16 = g.data_width == 16;
        for (const auto& c : cases) {
            SCOPED_TRACE(g.name + " / " + c.name);
            ReserveOptions(c.id, 4);
            host.SetOption("OMAP ECC Block Cnt", c.omapBlocks);
            SchemeFixture f(host, g);
            f.Build(c.id);
            f.MakeImage();
            ASSERT_FALSE(f.PowerUp({{{5, 30}, {}, {7}, {}}}));
            const auto pages = TablePages(f);
            const NrTable t = DecodeNr(pages[0], x16, 4);
            EXPECT_TRUE(t.signature);
            EXPECT_EQ((std::vector<std::pair<u32, u32>>{{5, 31}, {30, 0xFFFF}}), t.entries);
            EXPECT_TRUE(t.padErased);
            EXPECT_EQ((std::vector<std::pair<u32, u32>>{{7, 31}}), DecodeNr(pages[2], x16, 4).entries);
            const Bytes img = f.ImagePage(0, 63);
            EXPECT_TRUE(std::equal(img.begin() + 20, img.begin() + 2048, pages[0].begin() + 20));
            for (int d : {0, 2}) {
                const Bytes spare(pages[d].begin() + 2048, pages[d].end());
                EXPECT_EQ(ExpectedNrSpare(c.kind, pages[d], img, x16), spare) << "DUT " << d + 1;
            }
            u32 phys[4];
            f.scheme()->BlockNumTranslate(5, phys);
            EXPECT_EQ(31u, phys[0]);
            EXPECT_EQ(5u, phys[1]);
        }
    }
}

// 230 expects the device's code everywhere; 233 in the blocks from "OMAP
// ECC Block Cnt" on; 248 and 225 nowhere.
TEST_F(MonahansVariants, OnChipCodeAnswers) {
    struct Row {
        u32 id;
        std::vector<u32> answers;  // blocks 0 .. 5
    };
    host.SetOption("OMAP ECC Block Cnt", 4);
    const std::vector<Row> rows = {{230, {15, 15, 15, 15, 15, 15}}, {233, {0, 0, 0, 0, 15, 15}},
                                   {248, {0, 0, 0, 0, 0, 0}}, {225, {0, 0, 0, 0, 0, 0}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        ReserveOptions(r.id, 4);
        SchemeFixture f(host, SchemeGeometries::Large8(32, 24, 4));
        f.Build(r.id);
        for (u32 b = 0; b < r.answers.size(); ++b) EXPECT_EQ(r.answers[b], f.scheme()->QueryExpOnChipECCState((int)b)) << b;
    }
    host.ClearOption("OMAP ECC Block Cnt");
    ReserveOptions(233, 4);
    SchemeFixture f(host, SchemeGeometries::Large8(32, 24, 4));
    f.Build(233);
    EXPECT_EQ(0u, f.scheme()->QueryExpOnChipECCState(0));
    EXPECT_EQ(15u, f.scheme()->QueryExpOnChipECCState(1));
}

// "Boot Rom" with its area moved to 3000 .. 3039 of a 4096-block device:
// bottom-up the lowest bad block takes 3000 (or the next good block),
// top-down 3039; the top 40 blocks stay out of programming.
TEST_F(MonahansVariants, BootRomMovedAreaBothDirections) {
    struct Row {
        u32 direction;
        std::vector<u32> bad;
        std::vector<std::pair<u32, u32>> entries;
    };
    const std::vector<Row> rows = {
        {0, {5, 100}, {{5, 3000}, {100, 3001}}},
        {0, {5, 3000}, {{5, 3001}, {3000, 0xFFFF}}},
        {1, {5, 100}, {{5, 3039}, {100, 3038}}},
        {1, {5, 3039}, {{5, 3038}, {3039, 0xFFFF}}},
    };
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(4096, 8, 80), SchemeGeometries::X16(4096, 8, 80)}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(g.name + " direction " + std::to_string(r.direction));
            host.SetOption("RBA area: Number of blocks", 40);
            host.SetOption("RBA area: Start block", 3000);
            host.SetOption("Reserved block direction", r.direction);
            SchemeFixture f(host, g);
            f.Build(225);
            EXPECT_EQ(8u, f.scheme()->NumBlocksProgGet());
            EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 4056));
            EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 4055));
            f.MakeImage();
            ASSERT_FALSE(f.PowerUp({{r.bad, {}, {}, {}}}));
            const NrTable t = DecodeNr(TablePages(f)[0], g.data_width == 16, 40);
            EXPECT_EQ(r.entries, t.entries);
            u32 phys[4];
            f.scheme()->BlockNumTranslate(5, phys);
            EXPECT_EQ(r.entries[0].second, phys[0]);
        }
    }
}

// More bad blocks than the reserve on one socket: it fails with the text,
// translates as identity (no stale replacement, no class 40 for the parked
// socket); a later power-up with fewer bad blocks has no earlier entry.
TEST_F(MonahansVariants, TooManyBadBlocksFailOnlyThatSocket) {
    for (u32 id : {230u, 233u, 248u, 225u}) {
        SCOPED_TRACE(id);
        host.failures.clear();
        ReserveOptions(id, 2);
        SetActiveDuts(host, 0xF);
        SchemeFixture f(host, SchemeGeometries::Large8(32, 24, 4));
        f.Build(id);
        f.MakeImage();
        ASSERT_FALSE(f.PowerUp({{{4, 9}, {}, {}, {}}}));
        u32 phys[4];
        f.scheme()->BlockNumTranslate(9, phys);
        EXPECT_EQ(30u, phys[0]);
        ASSERT_FALSE(f.PowerUp({{{3, 6, 9}, {}, {}, {2}}}));
        EXPECT_TRUE(LogHas(host, "Found too many bad blocks: 3, on DUT4, max allowed is 2 \n"));
        ASSERT_EQ(1u, host.failures.size());
        EXPECT_EQ(0x01, host.failures[0].dutMask);
        EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
        SetActiveDuts(host, 0xE);
        f.scheme()->BlockNumTranslate(9, phys);
        EXPECT_EQ(9u, phys[0]);
        f.scheme()->BlockNumTranslate(2, phys);
        EXPECT_EQ(31u, phys[3]);
        const auto pages = TablePages(f);
        EXPECT_TRUE(pages[0].empty());
        ASSERT_FALSE(f.PowerUp({{{6}, {}, {}, {}}}));
        EXPECT_EQ((std::vector<std::pair<u32, u32>>{{6, 31}}), DecodeNr(TablePages(f)[0], false, 2).entries);
    }
}

// A bus of neither 8 nor 16 bits has no word layout for the table: the
// core and its variants leave the table page 0xFF with a debug line; the
// boot-ROM scheme refuses the device with class 553.
TEST_F(MonahansVariants, UnsupportedBusWidth) {
    SchemeGeometry wide = SchemeGeometries::Large8(32, 24, 4);
    wide.name = "32-bit bus";
    wide.data_width = 32;
    wide.page_size = 512;
    wide.spare_size = 16;
    for (u32 id : {108u, 230u, 233u, 248u, 225u}) {
        SCOPED_TRACE(id);
        ReserveOptions(id, 4);
        // Without sector codes: the table page alone is asked about.
        host.ClearOption("Spare area");
        SchemeFixture f(host, wide);
        f.Build(id);
        f.MakeImage();
        if (id == 225) {
            EXPECT_HOST_ERROR(f.PowerUp({{{3}, {}, {}, {}}}), ERR_ALGO_FAIL, "Not Supportted A\n");
            continue;
        }
        RamlogClear();
        ASSERT_FALSE(f.PowerUp({{{3}, {}, {}, {}}}));
        EXPECT_NE(std::string::npos, RamlogText().find("Not Supportted A\n"));
        const Bytes pg = TablePages(f)[0];
        ASSERT_FALSE(pg.empty());
        EXPECT_EQ(Bytes(8, 0xFF), Bytes(pg.begin(), pg.begin() + 8));
    }
}

TEST_F(MonahansVariants, RefusedOptions) {
    struct Row {
        const char* name;
        u32 id;
        SchemeGeometry geo;
        std::vector<std::pair<std::string, u32>> options;
        const char* msg;
    };
    const SchemeGeometry L = SchemeGeometries::Large8(32, 24, 4);
    const std::vector<Row> rows = {
        {"230 small page", 230, SchemeGeometries::Small8(32, 24, 4), {{"MON: Number of Reserved blocks", 4}},
         "Only Large page devices supportted by this BBM now"},
        {"233 no reserve", 233, L, {}, "Missed Special Feature 'MON: Number of Reserved blocks'"},
        {"248 reserve over range", 248, L, {{"MON: Number of Reserved blocks", 33}},
         "the value of 'MON: Number of Reserved blocks' is over range!"},
        {"230 moved reserve over the image", 230, L,
         {{"MON: Number of Reserved blocks", 4}, {"MON: Next Block of Reserved Area", 27}},
         "the value of 'MON: Next Block of Reserved Area' is over range!"},
        {"225 small page", 225, SchemeGeometries::Small8(32, 24, 4), {{"RBA area: Number of blocks", 4}},
         "Only Large page devices supportted by this BBM now"},
        {"225 no reserve", 225, L, {}, "Missed Special Feature 'RBA area: Number of blocks'"},
        {"225 reserve over range", 225, L, {{"RBA area: Number of blocks", 33}},
         "the value of 'RBA area: Number of blocks' is over range!"},
        {"225 table beyond the page", 225, SchemeGeometries::Large8(4096, 8, 4), {{"RBA area: Number of blocks", 511}},
         "No Enough space for the BB table\n"},
        {"225 area leaving the device, top down", 225, L,
         {{"RBA area: Number of blocks", 4}, {"RBA area: Start block", 29}, {"Reserved block direction", 1}},
         "the value of 'RBA area: Start block' is over range!"},
        {"225 area leaving the device, bottom up", 225, L,
         {{"RBA area: Number of blocks", 4}, {"RBA area: Start block", 29}, {"Reserved block direction", 0}},
         "the value of 'RBA area: Start block' is over range!"},
        {"225 area over the image, bottom up", 225, L,
         {{"RBA area: Number of blocks", 4}, {"RBA area: Start block", 23}, {"Reserved block direction", 0}},
         "the value of 'RBA area: Start block' is over range!"},
        {"225 area over the image, top down", 225, L,
         {{"RBA area: Number of blocks", 4}, {"RBA area: Start block", 23}, {"Reserved block direction", 1}},
         "the value of 'RBA area: Start block' is over range!"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const char* o : {"MON: Number of Reserved blocks", "MON: Next Block of Reserved Area",
                              "RBA area: Number of blocks", "RBA area: Start block", "Reserved block direction"})
            host.ClearOption(o);
        for (const auto& o : r.options) host.SetOption(o.first, o.second);
        const size_t mem = host.HostMemOutstanding();
        SchemeFixture f(host, r.geo);
        EXPECT_HOST_ERROR(f.Build(r.id), ERR_ALGO_FAIL, r.msg);
        EXPECT_EQ(mem, host.HostMemOutstanding());
    }
    // The area starting right at the image's end is taken.
    host.SetOption("RBA area: Start block", 24);
    host.SetOption("RBA area: Number of blocks", 4);
    SchemeFixture f(host, L);
    EXPECT_NO_THROW(f.Build(225));
}

TEST_F(MonahansVariants, DebugTexts) {
    const std::vector<std::pair<u32, std::string>> rows = {
        {230, "BBMgr_Monahans_InternalECC"}, {233, "BBMgr_Monahans_InternalECC_V2"},
        {248, "BBMgr_Monahans"}, {225, "BBMgr_BootRom"}};
    for (const auto& r : rows) {
        ReserveOptions(r.first, 4);
        SchemeFixture f(host, SchemeGeometries::Large8(32, 24, 4));
        f.Build(r.first);
        EXPECT_NE(std::string::npos, RamlogText().find(r.second + "::Initialize () m_dev_word_size = #1Byte\n"));
        f.Destroy();
        EXPECT_NE(std::string::npos, RamlogText().find(r.second + ": dtor\n"));
    }
}

// The composite schemes read the core's reserve under their own names.
TEST_F(MonahansVariants, CoreReserveUnderTheCompositeNames) {
    host.SetOption("MON: Number of Reserved blocks", 5);
    host.SetOption("MON: Next Block of Reserved Area", 30);
    SchemeFixture f(host, SchemeGeometries::Large8(32, 24, 4));
    auto* mon = dynamic_cast<BBMgr_Monahans*>(f.Build(108));
    ASSERT_NE(nullptr, mon);
    EXPECT_EQ(5u, mon->m_ReservedBlks);
    EXPECT_EQ(30u, mon->m_NextReservedBlk);
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp({{{3}, {}, {}, {}}}));
    u32 phys[4];
    mon->BlockNumTranslate(3, phys);
    EXPECT_EQ(29u, phys[0]);
}
