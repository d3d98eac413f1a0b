// Scheme 222 "Lexmark RBA style" through the scheme interface: the
// replacements and their translation, the remap header and entries in each
// swap mode, the spare groups, the table read back at the next power-up
// (damaged pages included), the error-bit allowances and the refusals.
#include <climits>
#include <map>

#include "bbm_schemes/tables/BBMgrLexmarkRBA.h"
#include "tests/bbm_schemes/tables/LexmarkRemap.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;

namespace {

typedef std::vector<u8> Bytes;

class LexmarkRba : public LmTestEnv {
protected:
    void Options(u32 reserved = 4) {
        host.SetOption("Lex: Manufactory ID", 0xEC);
        host.SetOption("Lex: Device ID", 0xDA);
        host.SetOption("Lex: Number of Reserved blocks", reserved);
    }
    void ClearAll() {
        for (const char* n : {"Lex: Manufactory ID", "Lex: Device ID", "Lex: Number of Reserved blocks",
                              "Lex: Next Block of Reserved Area", "Lex: Data Swap Mode", "Max Error Bits Per Block",
                              "No Error Bits Area: Start Block", "No Error Bits Area: Num Blocks"})
            host.ClearOption(n);
    }
    // The image, made for the target: the table page's coded sector is
    // erased (0xFF) where no entry is written.
    static void Image(SchemeFixture& f) {
        const SchemeGeometry& g = f.geometry();
        const bool small = g.MainBytes() == 512;
        std::vector<u8>& img = f.MutableImage();
        const size_t at = (size_t)(small ? 30 : 63) * g.PageBytes() + (small ? 0 : 1024);
        std::fill(img.begin() + (long)at, img.begin() + (long)at + 512, 0xFF);
    }
    // Block 0's pages for each DUT as delivered.
    static std::vector<Bytes> Pages(SchemeFixture& f, u32 page) {
        ImagePageInfo slice = f.WholeSlice();
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4] = {};
        f.scheme()->PageDataGet(0, page, mode, data, slice);
        EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
        std::vector<Bytes> r;
        for (int d = 0; d < 4; ++d)
            r.push_back(data[d] ? Bytes(data[d], data[d] + f.geometry().PageBytes()) : Bytes());
        return r;
    }
};

}  // namespace

TEST_F(LexmarkRba, Registration) {
    ExpectRegistryRow(222, "Lexmark RBA style", "..\\BBMgr_Lexmark_RBA", &BBMgrLexmarkRBA::Construct);
}

// Blocks 7 and 1000 on 4096 blocks: 7 -> 4095, 1000 -> 4094, the header
// fields and the entries in the three byte orders.
TEST_F(LexmarkRba, HeaderAndEntriesInEachSwapMode) {
    struct Mode {
        u32 mode;
        Bytes entries;
    } modes[] = {
        {2, {0xFF, 0x0F, 0x07, 0x00, 0xFE, 0x0F, 0xE8, 0x03}},
        {1, {0x07, 0x00, 0xFF, 0x0F, 0xE8, 0x03, 0xFE, 0x0F}},
        {3, {0x00, 0x07, 0x0F, 0xFF, 0x03, 0xE8, 0x0F, 0xFE}},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.mode);
        Options(80);
        host.SetOption("Lex: Data Swap Mode", m.mode);
        SchemeFixture f(host, SchemeGeometries::Large8(4096, 24, 80));
        f.Build(222);
        Image(f);
        ASSERT_FALSE(f.PowerUp({{{1000, 7}, {}, {}, {}}}));
        u32 phys[4];
        f.scheme()->BlockNumTranslate(7, phys);
        EXPECT_EQ(4095u, phys[0]);
        EXPECT_EQ(7u, phys[1]);
        f.scheme()->BlockNumTranslate(1000, phys);
        EXPECT_EQ(4094u, phys[0]);

        const std::vector<Bytes> p0 = Pages(f, 0), p63 = Pages(f, 63);
        const LexHeader h = DecodeLexHeader(p0[0], m.mode);
        EXPECT_EQ(0xDAECu, h.id);
        EXPECT_EQ(2048u * 64, h.blockWords);
        EXPECT_EQ(4096u * 2048 * 64, h.deviceWords);
        EXPECT_EQ(80u, h.badMax);
        EXPECT_EQ(130048u, h.tablePos);
        EXPECT_EQ(2048u, h.mainBytes);
        EXPECT_EQ(m.entries, Bytes(p63[0].begin() + 1024, p63[0].begin() + 1032));
        EXPECT_EQ((std::vector<std::pair<u32, u32>>{{7, 4095}, {1000, 4094}}),
                  DecodeLexEntries(p63[0], 1024, m.mode, 80));
        // The rest of both pages is the image's; DUT 2 has no entries.
        const Bytes img0 = f.ImagePage(0, 0), img63 = f.ImagePage(0, 63);
        for (u32 i = 0; i < 2112; ++i) {
            const bool header = (i >= 68 && i < 80) || (i >= 104 && i < 112) || (i >= 132 && i < 136);
            if (!header && !(i >= 2048 && i < 2064)) {
                EXPECT_EQ(img0[i], p0[0][i]) << i;
            }
            if (!(i >= 1024 && i < 1032) && !(i >= 2080 && i < 2096)) {
                EXPECT_EQ(img63[i], p63[0][i]) << i;
            }
        }
        EXPECT_EQ(Bytes(img63.begin() + 1024, img63.begin() + 1032),
                  Bytes(p63[1].begin() + 1024, p63[1].begin() + 1032));
        f.Destroy();
        ClearAll();
    }
}

// The spare group of each coded sector: 512-byte main areas code page 0 and
// page 30 over bytes 0-511 into 512-527; 2048-byte main areas code page 0
// over 0-511 into 2048-2063 and page 63 over 1024-1535 into 2080-2095.
TEST_F(LexmarkRba, SpareGroups) {
    struct Row {
        SchemeGeometry g;
        u32 page, sector, group;
    } rows[] = {
        {SchemeGeometries::Small8(), 0, 0, 512},
        {SchemeGeometries::Small8(), 30, 0, 512},
        {SchemeGeometries::Large8(), 0, 0, 2048},
        {SchemeGeometries::Large8(), 63, 1024, 2080},
        {SchemeGeometries::X16(), 63, 1024, 2080},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.g.name + " page " + std::to_string(r.page));
        Options();
        SchemeFixture f(host, r.g);
        f.Build(222);
        f.MakeImage();
        ASSERT_FALSE(f.PowerUp({{{3, 9}, {}, {12}, {}}}));
        for (const Bytes& pg : Pages(f, r.page)) {
            EXPECT_EQ(LexSpareGroup(&pg[r.sector]), Bytes(pg.begin() + r.group, pg.begin() + r.group + 16));
        }
        f.Destroy();
        ClearAll();
    }
}

// Each DUT's image blocks at their own numbers, bad ones at their
// replacements (a replacement that is bad itself followed on); the reserve
// is not programmed.
TEST_F(LexmarkRba, ReplacementsAndLayout) {
    Options();
    const BadLists bad = {{{5, 31}, {}, {2, 3, 4, 30}, {27}}};
    SchemeFixture f(host, SchemeGeometries::X16());
    f.Build(222);
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp(bad));
    for (u32 b = 28; b < 32; ++b) EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
    const auto phys = f.TranslateAll();
    const auto sockets = f.ProgramAll();
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d + 1);
        const auto m = LexModel(bad[d], 32);
        for (u32 L = 0; L < 24; ++L) {
            EXPECT_EQ(LexTranslate(m, L), phys[d][L]) << L;
            EXPECT_EQ(L, sockets[d].pages.at({phys[d][L], 5}).logical_block);
        }
        EXPECT_TRUE(sockets[d].rewrites.empty());
    }
    EXPECT_EQ(30u, phys[0][5]);  // 5 -> 31, which is bad -> 30
    EXPECT_EQ(31u, phys[2][2]);
}

// A chain that comes back to a block it passed stops with class 40 on an
// active DUT; an inactive DUT keeps the logical number.
TEST_F(LexmarkRba, ChainOfReplacementsIsBounded) {
    Options();
    SchemeFixture f(host, SchemeGeometries::X16());
    f.Build(222);
    ASSERT_FALSE(f.PowerUp({{{30, 31}, {}, {}, {}}}));  // 30 -> 31 -> 30
    u32 phys[4];
    EXPECT_HOST_ERROR(f.scheme()->BlockNumTranslate(30, phys), ERR_OUT_OF_RANGE, nullptr);
    SetActiveDuts(host, 0x0E);
    f.scheme()->BlockNumTranslate(30, phys);
    EXPECT_EQ(30u, phys[1]);
}

// More bad blocks than the reserve fails that socket alone; it keeps its
// logical numbers and gets no table page.
TEST_F(LexmarkRba, TooManyBadBlocksFailsThatSocket) {
    Options(2);
    SchemeFixture f(host, SchemeGeometries::Large8());
    f.Build(222);
    f.MakeImage();
    EXPECT_FALSE(f.PowerUp({{{9}, {4, 5, 6}, {}, {}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(0x2, host.failures[0].dutMask);
    EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
    EXPECT_TRUE(LogHas(host, "Found too many bad blocks: 3, on DUT3, max allowed is 2 \n"));
    u32 phys[4];
    f.scheme()->BlockNumTranslate(4, phys);
    EXPECT_EQ(4u, phys[1]);
    f.scheme()->BlockNumTranslate(9, phys);
    EXPECT_EQ(31u, phys[0]);
    const auto p = Pages(f, 63);
    EXPECT_TRUE(p[1].empty());
    EXPECT_FALSE(p[0].empty());
}

// Written, then read back in the table style: every DUT's blocks come back
// in each swap mode, on the 8-bit parts and the x16 part.
TEST_F(LexmarkRba, TableReadBackRecoversTheBadBlocks) {
    const BadLists bad = {{{3, 17}, {}, {5, 6, 7, 29}, {31}}};
    for (const SchemeGeometry& g : SchemeGeometries::All()) {
        for (u32 mode : {2u, 1u, 3u}) {
            SCOPED_TRACE(g.name + " mode " + std::to_string(mode));
            Options();
            host.SetOption("Lex: Data Swap Mode", mode);
            SchemeFixture f(host, g);
            f.Build(222);
            Image(f);
            ASSERT_FALSE(f.PowerUp(bad));
            const auto sockets = f.ProgramAll();
            std::vector<std::pair<int, int>> asked;
            std::vector<u8> info;
            ASSERT_EQ(1, RunTableDetection(f.scheme(), sockets, g, info, &asked));
            EXPECT_EQ((std::vector<std::pair<int, int>>{{0, g.MainBytes() == 512 ? 30 : 63}}), asked);
            std::vector<u8> want(g.dev_blocks, 0);
            for (int d = 0; d < 4; ++d)
                for (u32 b : bad[d]) want[b] |= (u8)(1u << d);
            EXPECT_EQ(want, info);
            f.Destroy();
            ClearAll();
        }
    }
}

// Damaged or foreign table pages: one wrong bit in the coded sector is put
// right; two wrong bits, a changed code word, a blank device or an image
// page with no group read as no table on that DUT, and the answer is 0.
TEST_F(LexmarkRba, DamagedTablePages) {
    const BadLists bad = {{{3}, {5}, {7}, {9}}};
    enum Damage { kOneBit, kTwoBits, kCodeByte, kCrcByte, kBlank, kForeign, kEntryPastEnd };
    struct Row {
        const char* name;
        Damage damage;
        int answer;
    } rows[] = {
        {"one bit", kOneBit, 1},         {"two bits", kTwoBits, 0}, {"code byte", kCodeByte, 0},
        {"CRC byte", kCrcByte, 0},       {"blank", kBlank, 0},      {"foreign page", kForeign, 0},
        {"entry past the device end", kEntryPastEnd, 1},
    };
    const SchemeGeometry g = SchemeGeometries::X16();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Options();
        SchemeFixture f(host, g);
        f.Build(222);
        Image(f);
        ASSERT_FALSE(f.PowerUp(bad));
        auto sockets = f.ProgramAll();
        // DUT 2's table page, bytes as on the device.
        Bytes& pg = sockets[1].pages.at({0, 63}).data;
        switch (r.damage) {
            case kOneBit: pg[1024 + 2] ^= 0x04; break;  // the entry's bad block 5 reads 1
            case kTwoBits: pg[1024 + 2] ^= 0x04; pg[1300] ^= 0x80; break;
            case kCodeByte: pg[2080 + 4] ^= 0x01; break;
            case kCrcByte: for (u32 i = 1; i < 4; ++i) pg[2080 + i] ^= 0x10; break;
            case kBlank: sockets[1].pages.erase({0, 63}); break;
            case kForeign: pg = f.ImagePage(0, 63); break;
            case kEntryPastEnd: {
                // A second entry for block 0x1234, with the group made to fit.
                const u8 e[4] = {0x1F, 0x00, 0x34, 0x12};
                std::copy(e, e + 4, pg.begin() + 1028);
                const Bytes grp = LexSpareGroup(&pg[1024]);
                std::copy(grp.begin(), grp.end(), pg.begin() + 2080);
                break;
            }
        }
        std::vector<u8> info;
        EXPECT_EQ(r.answer, RunTableDetection(f.scheme(), sockets, g, info));
        if (r.answer) {
            std::vector<u8> want(g.dev_blocks, 0);
            for (int d = 0; d < 4; ++d) want[bad[d][0]] |= (u8)(1u << d);
            EXPECT_EQ(want, info);
        }
        f.Destroy();
        ClearAll();
    }
}

// The answer waits for every active DUT: an inactive socket's blank page
// does not count, an active socket whose page is missing does.
TEST_F(LexmarkRba, GetBadBlockInfoWaitsForEveryActiveDut) {
    Options();
    const SchemeGeometry g = SchemeGeometries::Large8();
    SchemeFixture f(host, g);
    f.Build(222);
    Image(f);
    ASSERT_FALSE(f.PowerUp({{{3}, {5}, {}, {}}}));
    const auto sockets = f.ProgramAll();
    BadBlockMgr* s = f.scheme();
    std::vector<u8> info(g.dev_blocks, 0xAA);
    s->BB_InitialHandleBBMark();
    EXPECT_EQ(0, s->BB_GetBadBlockInfo(info.data()));
    std::array<std::vector<u16>, 4> words;
    u16* ptrs[4];
    for (int d = 0; d < 4; ++d) {
        words[d] = ReadPageWords(sockets[d], g, 0, 63);
        ptrs[d] = words[d].data();
    }
    ptrs[2] = nullptr;  // DUT 3 not read
    EXPECT_EQ(1, s->BB_TableAnalyzeResult(0, ptrs));
    EXPECT_EQ(0, s->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(0, s->BB_TableAnalyzeResult(1, ptrs));
    SetActiveDuts(host, 0x0B);
    EXPECT_EQ(1, s->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(0x01, info[3]);
    EXPECT_EQ(0x02, info[5]);
    EXPECT_EQ(0, s->BB_GetBadBlockInfo(nullptr));
}

// The allowances at the bounds of the no-error area, a start near the top
// of the range included (start + count would wrap).
TEST_F(LexmarkRba, ErrorBitAllowances) {
    struct Row {
        u32 start, count;
        std::vector<std::pair<int, int>> blocks;  // block, answer
    } rows[] = {
        {0, 4, {{0, 0}, {3, 0}, {4, -1}, {-1, -1}}},
        {10, 1, {{9, -1}, {10, 0}, {11, -1}}},
        {0xFFFFFFF0u, 0x20, {{0, -1}, {5, -1}, {INT_MAX, -1}}},
        {5, 0, {{5, -1}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.start);
        Options();
        host.SetOption("No Error Bits Area: Start Block", r.start);
        host.SetOption("No Error Bits Area: Num Blocks", r.count);
        host.SetOption("Max Error Bits Per Block", 6);
        SchemeFixture f(host, SchemeGeometries::Large8());
        f.Build(222);
        for (const auto& b : r.blocks) EXPECT_EQ(b.second, f.scheme()->ErrorBitsAllowedPerSector(b.first)) << b.first;
        EXPECT_EQ(6, f.scheme()->TotallyErrorBitsAllowedInBlock(3));
        char line[80];
        std::snprintf(line, sizeof line, "#%d Block(s) from #%d DO NOT allow error-bits\n", (int)r.count, (int)r.start);
        EXPECT_TRUE(LogHas(host, line));
        EXPECT_TRUE(LogHas(host, "Only #6 error-bits allowed at maximum per block\n"));
        f.Destroy();
        ClearAll();
    }
    Options();
    SchemeFixture f(host, SchemeGeometries::Large8());
    f.Build(222);
    EXPECT_EQ(-1, f.scheme()->TotallyErrorBitsAllowedInBlock(0));
    EXPECT_EQ(-1, f.scheme()->ErrorBitsAllowedPerSector(0));
}

// Missing options, values out of range and geometries without a table
// place.
TEST_F(LexmarkRba, Refusals) {
    const SchemeGeometry k4 = {"4096+128", 32, 24, 64, 4, 4096, 128, 8};
    struct Row {
        const char* name;
        SchemeGeometry g;
        std::vector<std::pair<const char*, u32>> options;
        const char* skip;  // mandatory option left out
        u32 errClass;
        const char* msg;
    } rows[] = {
        {"no manufacturer", SchemeGeometries::Large8(), {}, "Lex: Manufactory ID", ERR_ALGO_FAIL,
         "Missed Special Feature 'Lex: Manufactory ID'"},
        {"no device id", SchemeGeometries::Large8(), {}, "Lex: Device ID", ERR_ALGO_FAIL,
         "Missed Special Feature 'Lex: Device ID'"},
        {"no reserve", SchemeGeometries::Large8(), {}, "Lex: Number of Reserved blocks", ERR_ALGO_FAIL,
         "Missed Special Feature 'Lex: Number of Reserved blocks'"},
        {"reserve over the device", SchemeGeometries::Large8(), {{"Lex: Number of Reserved blocks", 33}}, nullptr,
         ERR_ALGO_FAIL, "the value of 'Lex: Number of Reserved blocks' is over range!"},
        {"top past the device", SchemeGeometries::Large8(), {{"Lex: Next Block of Reserved Area", 33}}, nullptr,
         ERR_ALGO_FAIL, "the value of 'Lex: Next Block of Reserved Area' is over range!"},
        {"reserve below the image", SchemeGeometries::Large8(), {{"Lex: Next Block of Reserved Area", 27}}, nullptr,
         ERR_ALGO_FAIL, "the value of 'Lex: Next Block of Reserved Area' is over range!"},
        {"reserve just above the image", SchemeGeometries::Large8(), {{"Lex: Next Block of Reserved Area", 28}},
         nullptr, 0, nullptr},
        {"4096-byte main area", k4, {}, nullptr, ERR_ALGO_UNSUPPORTED, nullptr},
        {"89 entries on 512+16", SchemeGeometries::Small8(256, 24, 89), {{"Lex: Number of Reserved blocks", 89}},
         nullptr, ERR_ALGO_FAIL, "No Enough space for the BB table\n"},
        {"88 entries on 512+16", SchemeGeometries::Small8(256, 24, 88), {{"Lex: Number of Reserved blocks", 88}},
         nullptr, 0, nullptr},
        {"129 entries on 2048+64", SchemeGeometries::Large8(256, 24, 129),
         {{"Lex: Number of Reserved blocks", 129}}, nullptr, ERR_ALGO_FAIL, "No Enough space for the BB table\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ClearAll();
        Options();
        if (r.skip) host.ClearOption(r.skip);
        for (const auto& o : r.options) host.SetOption(o.first, o.second);
        SchemeFixture f(host, r.g);
        const HostError e = Raised([&] { f.Build(222); });
        EXPECT_EQ(r.errClass, e.errClass) << e.msg;
        if (r.msg) {
            EXPECT_EQ(r.msg, e.msg);
        }
    }
    ClearAll();
}
