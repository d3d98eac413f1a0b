// "Samsung GBBM2.2 For PIA File" (id 77) through the scheme interface on four
// sockets, its pages read back by the independent reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM2_PIA_RFS121.h"
#include "tests/bbm_schemes/xsr_gbbm/XsrSixFixture.h"
#include "tests/support/HostErrorExpect.h"

using namespace xsr_test;

namespace {

const char kFile77[] = "..\\BBMgr_GBBM2_PIA_RFS121";

// Spare chunk of a large-page buffer: the marks, the 4-byte code of its
// sector, then 0xFF.
std::vector<u8> LargeChunk(const u8* sector) {
    std::vector<u8> c(kLargeMarks, kLargeMarks + 8);
    const std::vector<u8> e = RefCode4(sector);
    c.insert(c.end(), e.begin(), e.end());
    c.insert(c.end(), 4, 0xFF);
    return c;
}

struct PiaCase {
    SchemeGeometry geo;
    int setting8;
};
void PrintTo(const PiaCase& c, std::ostream* os) { *os << c.geo.name << "_setting8_" << c.setting8; }

class PiaTest : public XsrSixTest {
protected:
    SchemeFixture& Build77(const SchemeGeometry& g, const Layout& lay = kLayout) {
        SchemeFixture& fx = Make(g, lay);
        SetPartitions(3);
        host.SetOption("Partition Table Format start size", 0);
        fx.Build(77);
        return fx;
    }
    BBMgr_GBBM2_PIA_RFS121* Scheme() { return static_cast<BBMgr_GBBM2_PIA_RFS121*>(fx_->scheme()); }
};

class PiaPagesTest : public PiaTest, public ::testing::WithParamInterface<PiaCase> {};

// The user blocks in their replacements, and every special block's pages as
// the target reads them, on each geometry and both readings of setting 8.
TEST_P(PiaPagesTest, UserBlocksAndControlPagesOfEverySocket) {
    const PiaCase& c = GetParam();
    host.SetHostFlag(HOST_FLAG_BYTE_SWAP, c.setting8);
    SchemeFixture& fx = Build77(c.geo);
    ASSERT_FALSE(fx.PowerUp(SixLists()));
    EXPECT_TRUE(host.failures.empty());
    const Sockets got = fx.ProgramAll();
    CheckUserBlocks(got);
    CheckSpecialTranslation();

    const SchemeGeometry& g = c.geo;
    const bool swapped = g.data_width == 16 && c.setting8 == 0;
    const u32 rba = lay_.rbaStart, ppb = g.pages_per_block;
    const u32 bytes = g.PageBytes();
    for (int d = 0; d < 4; d++) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const SixSocket& s = kSix[d];
        auto page = [&](u32 i, u32 p) { return Unswapped(At(got, d, s.special[i], p), swapped); };
        // RBA1, RBA2, the second UPCB and the second LPCB stay erased.
        for (u32 i : {0u, 1u, 3u, 5u})
            for (u32 p = 0; p < ppb; p++) EXPECT_TRUE(AllFF(At(got, d, s.special[i], p))) << i << "/" << p;

        const u32 upcb = 2, lpcb = 4;
        if (g.page_size == 512 && g.data_width == 8) {
            ExpectSmallX8Control(page, s, s.special[4], rba, ppb);
        } else if (g.page_size == 512) {
            if (swapped) {
                EXPECT_EQ(Hex4(At(got, d, s.special[upcb], 0).data()), "4C 55 43 4F");
            }
            ExpectSmallX16Control(page, s, s.special[4], rba, ppb);
        } else {
            // Four-sector pages: the chunks carry the marks and the 4-byte
            // code of their buffer's sector.
            const std::vector<u8> up = page(upcb, 0), lp = page(lpcb, 0);
            ASSERT_EQ(up.size(), bytes);
            for (int k = 0; k < 2; k++) {
                ExpectPcb(up, 512 * k, "ULOCKPCH", s.special[3]);
                EXPECT_EQ(Bytes(up, 2048 + 16 * k, 16), LargeChunk(up.data()));
                ExpectPcb(lp, 512 * k, "LOCKPCHD", s.special[4]);
                EXPECT_EQ(Bytes(lp, 2048 + 16 * k, 16), LargeChunk(lp.data()));
                ExpectThreeParts(lp, 1024 + 512 * k);
                EXPECT_EQ(Bytes(lp, 2048 + 32 + 16 * k, 16), LargeChunk(lp.data() + 1024));
            }
            EXPECT_TRUE(AllFF(up.data() + 1024, 1024));
            EXPECT_TRUE(AllFF(up.data() + 2048 + 32, bytes - 2048 - 32));
            const std::vector<u8> um = page(upcb, 1), lm = page(lpcb, 1);
            for (int k = 0; k < 4; k++) {
                EXPECT_EQ(Hex4(um.data() + 512 * k), "FE FC 01 00");
                EXPECT_EQ(ReadMap(um, rba, 512 * k), k < 2 ? s.unlockedMap : Pairs{}) << k;
                EXPECT_EQ(ReadMap(lm, rba, 512 * k), k < 2 ? s.lockedMap : Pairs{}) << k;
                EXPECT_EQ(Bytes(um, 2048 + 16 * k, 16), LargeChunk(um.data()));
                EXPECT_EQ(Bytes(lm, 2048 + 16 * k, 16), LargeChunk(lm.data()));
            }
            for (u32 p = 2; p < ppb; p++) {
                EXPECT_TRUE(AllFF(At(got, d, s.special[upcb], p)));
                EXPECT_TRUE(AllFF(At(got, d, s.special[lpcb], p)));
            }
        }
    }
    // Read and verify cover the special blocks too.
    EXPECT_EQ(Scheme()->NumBlocksReadGet(), UserBlocks() + 6);
}
INSTANTIATE_TEST_SUITE_P(Geometries, PiaPagesTest,
                         ::testing::Values(PiaCase{kX8Small, 0}, PiaCase{kX16Small, 0}, PiaCase{kX16Small, 1},
                                           PiaCase{kX16Large, 0}, PiaCase{kX16Large, 1}, PiaCase{kX8Large, 0}),
                         [](const ::testing::TestParamInfo<PiaCase>& i) {
                             return i.param.geo.name + "_setting8_" + std::to_string(i.param.setting8);
                         });

// ---------------------------------------------------------------------------
// The numbered partition options.

struct PartCase {
    const char* name;
    u32 given;              // partitions 1 .. given with all four options
    const char* extra;      // one more option of the next partition, or null
    u32 count;              // partitions read whole
    u32 entries;            // entries of the page
    std::vector<std::string> lines;  // the two lines when the list ended early
};
void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

class PiaPartitionTest : public PiaTest, public ::testing::WithParamInterface<PartCase> {};

TEST_P(PiaPartitionTest, FirstMissingOptionEndsTheList) {
    const PartCase& c = GetParam();
    Make(kX8Small);
    for (u32 n = 1; n <= c.given; n++) {
        const std::string b = "Partition " + std::to_string(n) + " ";
        host.SetOption(b + "ID", 0x10 + n);
        host.SetOption(b + "Attribute", n);
        // Partition 1 starts at 0 unless all 31 are given.
        host.SetOption(b + "Start", n == 1 && c.given < 31 ? 0 : 0x100 * n);
        host.SetOption(b + "Length", 0x40 + n);
    }
    if (c.extra) host.SetOption(std::string("Partition ") + std::to_string(c.given + 1) + " " + c.extra, 7);
    host.SetOption("Partition Table Format start size", 0);
    fx_->Build(77);
    EXPECT_EQ(Scheme()->m_partition_num, c.entries);
    // The host's report for the missing option was made all the same.
    if (c.given < 31) {
        ASSERT_FALSE(host.errors.empty());
        EXPECT_EQ(host.errors.back().errClass, ERR_ALGO_FAIL);
    } else {
        EXPECT_TRUE(host.errors.empty());
    }
    for (const std::string& l : c.lines) EXPECT_TRUE(LogHas(host, l)) << l;
    if (c.lines.empty()) {
        EXPECT_FALSE(LogHas(host, "Partition info number is 31 \n"));
    }
    // Nothing past the first missing option is asked for.
    for (const SimHost::Call& call : host.calls)
        if (call.name == "FeatureValueGet" && call.text.rfind("Partition ", 0) == 0 &&
            call.text != "Partition Table Format start size") {
            const u32 n = (u32)std::stoul(call.text.substr(10));
            EXPECT_LE(n, c.given + 1) << call.text;
        }
    ASSERT_FALSE(fx_->PowerUp(BadLists{}));
    const Sockets got = fx_->ProgramAll();
    const PartView v = ReadParti(At(got, 0, 63, 2));
    EXPECT_EQ(v.count, c.entries);
    for (u32 k = 0; k < c.entries; k++) EXPECT_EQ(v.entries[k][0], 0x11 + k);
    EXPECT_TRUE(v.tailIs);
}
INSTANTIATE_TEST_SUITE_P(
    Lists, PiaPartitionTest,
    ::testing::Values(
        PartCase{"None", 0, nullptr, 0, 0,
                 {"Partition info number is 0 \n",
                  "Last partition info = 0, ID =    0, Attribute =    0, Start =    0, m_Length =    0, \n"}},
        PartCase{"ThreeThenNoId", 3, nullptr, 3, 3,
                 {"Partition info number is 3 \n",
                  "Last partition info = 3, ID =   13, Attribute =    3, Start =  300, m_Length =   43, \n"}},
        // Partition 2's ID is read but its attribute is missing: one partition.
        PartCase{"IdWithoutAttribute", 1, "ID", 1, 1,
                 {"Partition info number is 1 \n",
                  "Last partition info = 1, ID =   11, Attribute =    1, Start =    0, m_Length =   41, \n"}},
        // All 31 with nonzero starts: one more than the partitions would not
        // fit the page.
        PartCase{"AllThirtyOne", 31, nullptr, 31, 31, {}}),
    [](const ::testing::TestParamInfo<PartCase>& i) { return std::string(i.param.name); });

// "Partition Table Format start size" nonzero: start and length in bytes
// become blocks of main-area bytes (here 4 pages of 2048 bytes).
TEST_F(PiaTest, PartitionBytesBecomeBlocks) {
    Make(kX16Large);
    host.SetOption("Partition 1 ID", 9);
    host.SetOption("Partition 1 Attribute", 1);
    host.SetOption("Partition 1 Start", 8192 * 2 + 100);
    host.SetOption("Partition 1 Length", 8191);
    host.SetOption("Partition 2 ID", 10);
    host.SetOption("Partition 2 Attribute", 1);
    host.SetOption("Partition 2 Start", 8192 * 5);
    host.SetOption("Partition 2 Length", 8192 * 3);
    host.SetOption("Partition Table Format start size", 1);
    host.SetHostFlag(HOST_FLAG_BYTE_SWAP, 1);
    fx_->Build(77);
    ASSERT_FALSE(fx_->PowerUp(BadLists{}));
    const Sockets got = fx_->ProgramAll();
    const PartView v = ReadParti(At(got, 0, 63, 0), 1024);
    ASSERT_EQ(v.count, 2u);
    EXPECT_EQ(v.entries[0], (std::vector<u32>{9, 1, 2, 0}));
    EXPECT_EQ(v.entries[1], (std::vector<u32>{10, 1, 5, 3}));
}

// ---------------------------------------------------------------------------
// Initialize.

TEST_F(PiaTest, InitializeSelectsTheSpecialLogicalBlocks) {
    // A user area from block 2 and an image shorter than the device: the
    // selected blocks are the logical ones the translation serves.
    SchemeGeometry g = kX8Small;
    g.img_blocks = 60;
    Build77(g);
    EXPECT_EQ(Selections(), SpecialSelections());
    EXPECT_EQ(host.commits, 1);
    EXPECT_EQ(Scheme()->m_blk_bad_max, 10u);
    EXPECT_EQ(std::vector<std::string>(host.eventLog.end() - 3, host.eventLog.end()),
              (std::vector<std::string>{"m_usRBAStartNo=48, m_usRBABlkAmount=16", "m_usUBAStartNo=2",
                                        "m_UnlockedAreaStartBlk=20"}));
    ASSERT_FALSE(fx_->PowerUp(SixLists()));
    const Sockets got = fx_->ProgramAll();
    for (int d = 0; d < 4; d++) EXPECT_EQ(ReadPcb(At(got, d, kSix[d].special[2], 0)).signature, "ULOCKPCH");
    EXPECT_NE(RamlogText().find(" m_first_UPCB_blk[3] = 51 m_first_LPCB_blk[3] = 63\n"), std::string::npos);
}

struct InitCase {
    const char* name;
    SchemeGeometry geo;
    Layout lay;
    u32 errClass;
    std::string msg;
};
void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

class PiaInitTest : public PiaTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(PiaInitTest, RefusedBeforeAnyBlockIsSelected) {
    const InitCase& c = GetParam();
    HostError e = Raised([&] { Build77(c.geo, c.lay); });
    EXPECT_EQ(e.errClass, c.errClass);
    EXPECT_EQ(e.msg, c.msg);
    EXPECT_EQ(e.file, kFile77);
    EXPECT_TRUE(Selections().empty());
}
const SchemeGeometry kImg21 = {"img21", 64, 21, 8, 8, 512, 16, 8};
INSTANTIATE_TEST_SUITE_P(
    Refusals, PiaInitTest,
    ::testing::Values(
        InitCase{"RbaShorterThanSpecialBlocks", kX8Small, {2, 20, 59, 5}, 553,
                 "RBA area of 5 blocks is too small for the 6 special blocks"},
        InitCase{"RbaNotAtEnd", kX8Small, {2, 20, 40, 16}, 553, "RBA area is not at the end of the device"},
        InitCase{"UnlockedInRba", kX8Small, {2, 48, 48, 16}, 553,
                 "Start of second partition overlaps with RBA area"},
        InitCase{"ImageBelowUbaPlusRba", kImg21, {6, 20, 48, 16}, 553,
                 "Image blks (21) are fewer than UBA start plus RBA blocks (22)"},
        InitCase{"WidePageOn16Bit", Geo("x16_2048", 2048, 64, 4, 16), kLayout, 552,
                 "Pages of 2048 main words on a 16-bit bus are not supported"},
        InitCase{"OneKilobytePageOn8Bit", Geo("x8_1024", 1024, 32, 4, 8), kLayout, 552,
                 "Pages of 1024 main bytes on an 8-bit bus are not supported"},
        InitCase{"QuarterPage", Geo("x8_256", 256, 8, 8, 8), kLayout, 552, "Under development."}),
    [](const ::testing::TestParamInfo<InitCase>& i) { return std::string(i.param.name); });

// 127 records fit the one-sector map; a socket listing 128 is failed alone.
TEST_F(PiaTest, MapTooSmallFailsOnlyThatSocket) {
    SchemeFixture& fx = Build77(Geo("x8_512_256blk", 512, 16, 8, 8, 256), {1, 2, 96, 160});
    BadLists bad;
    for (u32 b = 2; b < 130; b++) bad[0].push_back(b);  // 128
    for (u32 b = 2; b < 129; b++) bad[2].push_back(b);  // 127
    bad[1] = {3};
    ASSERT_FALSE(fx.PowerUp(bad));
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].dutMask, 0x1);
    EXPECT_TRUE(LogHas(host, "Map table is too small for 128 blocks on DUT1 \n"));
    const Sockets got = fx.ProgramAll();
    // DUT 1 gets no control page; DUT 3's unlocked map holds its 94 records.
    for (u32 p = 0; p < 8; p++) EXPECT_TRUE(AllFF(At(got, 0, 132, p)));
    EXPECT_EQ(ReadMap(At(got, 2, 131, 4), 96).size(), 94u);
    EXPECT_EQ(ReadMap(At(got, 1, 98, 4), 96), (Pairs{{3, 100}}));
}

TEST_F(PiaTest, RegistryRowAndRanges) {
    ExpectRegistryRow(77, "Samsung GBBM2.2 For PIA File", kFile77, &BBMgr_GBBM2_PIA_RFS121::Construct);
    SchemeFixture& fx = Build77(kX16Large);
    ASSERT_FALSE(fx.PowerUp(BadLists{}));
    const u32 u = UserBlocks();
    u32 phys[4];
    HostError e = Raised([&] { fx.scheme()->BlockNumTranslate(u + 6, phys); });
    EXPECT_EQ(e.errClass, ERR_OUT_OF_RANGE);
    EXPECT_FALSE(e.hasMessage);
    std::vector<u8> buf(2112, 0xFF);
    e = Raised([&] { Scheme()->SetSpareAreaValuesLargeDW(buf.data(), buf.data() + 2048, 5); });
    EXPECT_EQ(e.msg, "Not a special block.");
}

}  // namespace
