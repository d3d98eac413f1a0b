// GBBM2 scheme (id 33) driven through the scheme interface on four sockets,
// with a small independent reader of what the target finds on flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM2.h"
#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM2_UPCB.h"
#include "platform/heap.h"
#include "sim/SimHost.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"
#include "tests/support/LmTestEnv.h"
#include "tests/support/SchemeFixture.h"
#include "tests/bbm_schemes/xsr_gbbm/XsrSixFixture.h"

namespace {

using namespace xsr_test;

// The four sockets: bad blocks in the locked and unlocked user areas, below
// the UBA, in the RBA and on the places of the special blocks.
struct SocketCase {
    std::vector<u32> bad;
    u32 upcb1, upcb2, lpcb;
    Pairs unlockedMap, lockedMap;
};
const SocketCase kSockets[4] = {
    // DUT 1: no bad block.
    {{}, 48, 49, 63, {}, {}},
    // DUT 2: the first RBA block is bad; one bad block in each user area.
    {{5, 30, 48}, 49, 50, 63, {{30, 51}}, {{5, 62}}},
    // DUT 3: the last block is bad, and the block below the LPCB too, so the
    // locked replacements skip it.
    {{10, 11, 61, 63}, 48, 49, 62, {}, {{10, 60}, {11, 59}}},
    // DUT 4: a bad block below the UBA (locked), two unlocked ones whose
    // replacements skip a bad RBA block.
    {{1, 25, 26, 50}, 48, 49, 63, {{25, 51}, {26, 52}}, {{1, 62}}},
};

BadLists MainLists() {
    BadLists v;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) v[d] = kSockets[d].bad;
    return v;
}

u32 ReplacementOf(const SocketCase& s, u32 block) {
    for (const Pairs* m : {&s.unlockedMap, &s.lockedMap})
        for (auto& pr : *m)
            if (pr.first == block) return pr.second;
    return block;
}

class Gbbm2Test : public XsrSchemeTest {
protected:
    SchemeFixture& Make(const SchemeGeometry& g, const Layout& lay = kLayout) {
        XsrSchemeTest::Make(g, lay);
        host.SetOption("OS: Start block", 3);
        host.SetOption("OS: Number of blocks", 4);
        return *fx_;
    }
    BBMgr_GBBM2* Scheme() { return static_cast<BBMgr_GBBM2*>(fx_->scheme()); }
    void CheckUserBlocks(const Sockets& got) {
        XsrSchemeTest::CheckUserBlocks(got, [](int d, u32 b) { return ReplacementOf(kSockets[d], b); });
    }
};

}  // namespace

// ---------------------------------------------------------------------------

TEST_F(Gbbm2Test, BadUserBlocksGoToTheirRbaReplacementsOnEverySocket) {
    SchemeFixture& fx = Make(kX8Small);
    fx.Build(33);
    EXPECT_EQ(host.eventLog[0], "Bad blocking scheme = Samsung GBBM2");
    ASSERT_FALSE(fx.PowerUp(MainLists()));
    EXPECT_TRUE(host.failures.empty());
    const Sockets got = fx.ProgramAll();
    CheckUserBlocks(got);
    const auto phys = fx.TranslateAll();
    const u32 u = UserBlocks();
    ASSERT_EQ(phys[0].size(), u + 3);
    for (int d = 0; d < 4; d++) {
        EXPECT_EQ(phys[d][u], kSockets[d].upcb1) << "DUT" << d + 1;
        EXPECT_EQ(phys[d][u + 1], kSockets[d].upcb2) << "DUT" << d + 1;
        EXPECT_EQ(phys[d][u + 2], kSockets[d].lpcb) << "DUT" << d + 1;
        EXPECT_TRUE(got[d].rewrites.empty());
    }
    // Read and verify cover the user blocks only; the special blocks carry
    // their spare area whatever the spare setting.
    EXPECT_EQ(Scheme()->NumBlocksReadGet(), u);
    Scheme()->m_prog_spare = 0;
    EXPECT_EQ(Scheme()->NumWordsProgPerPageGet(u - 1, 0), 512u);
    EXPECT_EQ(Scheme()->NumWordsProgPerPageGet(u, 0), 528u);
    EXPECT_EQ(Scheme()->NumWordsReadPerPageGet(u, 0), 512u);
}

// The PCB pages and maps of each socket, read back as the target reads them,
// name exactly that socket's pairs; the spare areas carry the address fields
// and the code over each page (512-byte pages, 8-bit bus).
TEST_F(Gbbm2Test, SmallPagePcbPagesMapsAndSparesDecodeToEachSocketsPairs) {
    SchemeFixture& fx = Make(kX8Small);
    fx.Build(33);
    ASSERT_FALSE(fx.PowerUp(MainLists()));
    const Sockets got = fx.ProgramAll();
    const u32 rba = lay_.rbaStart, ppb = fx.geometry().pages_per_block;
    const u32 lpcbLogical = UserBlocks() + 2;
    for (int d = 0; d < 4; d++) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const SocketCase& s = kSockets[d];
        for (u32 p = 0; p < 2; p++) {
            const std::vector<u8>& up = At(got, d, s.upcb1, p);
            ASSERT_EQ(up.size(), 528u);
            PcbView v = ReadPcb(up);
            EXPECT_EQ(v.signature, "ULOCKPCH");
            EXPECT_EQ(v.one, 1);
            EXPECT_EQ(v.block, s.upcb2);
            EXPECT_TRUE(v.wellFormed);
            EXPECT_EQ(std::vector<u8>(up.begin() + 512, up.end()),
                      SmallSpare(rba * ppb, RefCode(up.data())));
            const std::vector<u8>& lp = At(got, d, s.lpcb, p);
            ASSERT_EQ(lp.size(), 528u);
            v = ReadPcb(lp);
            EXPECT_EQ(v.signature, "LOCKPCHD");
            EXPECT_EQ(v.one, 1);
            EXPECT_EQ(v.block, s.lpcb);
            EXPECT_TRUE(v.wellFormed);
            EXPECT_EQ(std::vector<u8>(lp.begin() + 512, lp.end()),
                      SmallSpare((64 - 1) * ppb, RefCode(lp.data())));
        }
        // Pages 2-3 of UPCB #1 and all of UPCB #2 are erased-looking; pages
        // 2-3 of the LPCB carry the image of the logical block after UPCB #2.
        for (u32 p = 2; p < 4; p++) {
            EXPECT_TRUE(AllFF(At(got, d, s.upcb1, p)));
            EXPECT_EQ(At(got, d, s.lpcb, p), ImagePage(lpcbLogical, p));
        }
        for (u32 p = 0; p < ppb; p++) EXPECT_TRUE(AllFF(At(got, d, s.upcb2, p)));
        for (u32 p = 4; p < ppb; p++) {
            const std::vector<u8>& um = At(got, d, s.upcb1, p);
            ASSERT_EQ(um.size(), 528u);
            EXPECT_EQ(Hex4(um.data()), "FE FC 01 00");
            EXPECT_EQ(ReadMap(um, rba), s.unlockedMap);
            EXPECT_EQ(std::vector<u8>(um.begin() + 512, um.end()),
                      SmallSpare(rba * ppb + 2, RefCode(um.data())));
            const std::vector<u8>& lm = At(got, d, s.lpcb, p);
            ASSERT_EQ(lm.size(), 528u);
            EXPECT_EQ(Hex4(lm.data()), "FE FC 01 00");
            EXPECT_EQ(ReadMap(lm, rba), s.lockedMap);
            const std::vector<u8> c = RefCode(lm.data());
            EXPECT_EQ(std::vector<u8>(lm.begin() + 512, lm.end()),
                      (std::vector<u8>{0xFE, 0xFF, 0xFF, c[0], c[1], c[2], 0, 0, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        }
    }
}

// 16-bit device with 2048-byte pages: the four-sector pages. Host setting 8
// at 0: the control pages reach the device pair-swapped; at 1 as built. The
// image data is never swapped.
class Gbbm2SwapTest : public Gbbm2Test, public ::testing::WithParamInterface<int> {};

TEST_P(Gbbm2SwapTest, LargePageControlPagesSwappedBySettingEightOnly) {
    const bool swapped = GetParam() == 0;
    host.SetHostFlag(HOST_FLAG_BYTE_SWAP, GetParam());
    SchemeFixture& fx = Make(kX16Large);
    fx.Build(33);
    ASSERT_FALSE(fx.PowerUp(MainLists()));
    const Sockets got = fx.ProgramAll();
    CheckUserBlocks(got);
    const u32 rba = lay_.rbaStart;
    for (int d = 0; d < 4; d++) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const SocketCase& s = kSockets[d];
        // UPCB #1 page 0: [ULOCKPCH, ULOCKPCH, FF, FF] with the PCB's chunk
        // twice, then erased chunks.
        const std::vector<u8>& up0 = At(got, d, s.upcb1, 0);
        ASSERT_EQ(up0.size(), 2112u);
        EXPECT_EQ(std::vector<u8>(up0.begin(), up0.begin() + 8),
                  swapped ? (std::vector<u8>{0x4C, 0x55, 0x43, 0x4F, 0x50, 0x4B, 0x48, 0x43})
                          : (std::vector<u8>{0x55, 0x4C, 0x4F, 0x43, 0x4B, 0x50, 0x43, 0x48}));
        const std::vector<u8> up = Unswapped(up0, swapped);
        for (int k = 0; k < 2; k++) {
            PcbView v = ReadPcb(up, 512 * k);
            EXPECT_EQ(v.signature, "ULOCKPCH");
            EXPECT_EQ(v.one, 1);
            EXPECT_EQ(v.block, s.upcb2);
            EXPECT_TRUE(v.wellFormed);
            EXPECT_TRUE(std::equal(kLargeMarks, kLargeMarks + 8, up.begin() + 2048 + 16 * k));
            EXPECT_TRUE(AllFF(up.data() + 2048 + 16 * k + 8, 8));
        }
        EXPECT_TRUE(AllFF(up0.data() + 1024, 1024));
        EXPECT_TRUE(AllFF(up0.data() + 2048 + 32, 32));

        // UPCB #1 page 1: [UBMP, UBMP, header, header], all chunks the map's.
        const std::vector<u8>& um0 = At(got, d, s.upcb1, 1);
        ASSERT_EQ(um0.size(), 2112u);
        EXPECT_EQ(Hex4(um0.data()), swapped ? "FC FE 00 01" : "FE FC 01 00");
        const std::vector<u8> um = Unswapped(um0, swapped);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(Hex4(um.data() + 512 * k), "FE FC 01 00") << "sector " << k;
            EXPECT_EQ(ReadMap(um, rba, 512 * k), k < 2 ? s.unlockedMap : Pairs{})
                << "sector " << k;
            EXPECT_TRUE(std::equal(kLargeMarks, kLargeMarks + 8, um.begin() + 2048 + 16 * k));
        }

        // LPCB page 0: LOCKPCHD in sectors and chunks 0-1 over the image page
        // of the logical block after UPCB #2, whose sectors and chunks 2-3
        // stay exactly the image's.
        const std::vector<u8>& lp0 = At(got, d, s.lpcb, 0);
        ASSERT_EQ(lp0.size(), 2112u);
        const std::vector<u8> img = ImagePage(UserBlocks() + 2, 0);
        EXPECT_TRUE(std::equal(img.begin() + 1024, img.begin() + 2048, lp0.begin() + 1024));
        EXPECT_TRUE(std::equal(img.begin() + 2048 + 32, img.end(), lp0.begin() + 2048 + 32));
        const std::vector<u8> lp = Unswapped(lp0, swapped);
        for (int k = 0; k < 2; k++) {
            PcbView v = ReadPcb(lp, 512 * k);
            EXPECT_EQ(v.signature, "LOCKPCHD");
            EXPECT_EQ(v.block, s.lpcb);
            EXPECT_TRUE(v.wellFormed);
            EXPECT_TRUE(std::equal(kLargeMarks, kLargeMarks + 8, lp.begin() + 2048 + 16 * k));
        }
        const std::vector<u8> lm = Unswapped(At(got, d, s.lpcb, 1), swapped);
        ASSERT_EQ(lm.size(), 2112u);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(ReadMap(lm, rba, 512 * k), k < 2 ? s.lockedMap : Pairs{});

        // The rest of the special blocks is erased-looking.
        for (u32 p = 0; p < fx.geometry().pages_per_block; p++)
            EXPECT_TRUE(AllFF(At(got, d, s.upcb2, p)));
        for (u32 p = 2; p < fx.geometry().pages_per_block; p++) {
            EXPECT_TRUE(AllFF(At(got, d, s.upcb1, p)));
            EXPECT_TRUE(AllFF(At(got, d, s.lpcb, p)));
        }
    }
}
INSTANTIATE_TEST_SUITE_P(HostSetting8, Gbbm2SwapTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param == 0 ? std::string("SchemeSwaps")
                                                 : std::string("NoSwap");
                         });

// 16-bit device with 512-word pages: the built pages keep an erased spare
// area; their contents are swapped by setting 8 (here 0).
TEST_F(Gbbm2Test, SixteenBitSmallPageSparesStayErased) {
    SchemeFixture& fx = Make(kX16Small);
    fx.Build(33);
    ASSERT_FALSE(fx.PowerUp(MainLists()));
    const Sockets got = fx.ProgramAll();
    CheckUserBlocks(got);
    for (int d = 0; d < 4; d++) {
        const SocketCase& s = kSockets[d];
        const std::vector<u8>& up = At(got, d, s.upcb1, 0);
        ASSERT_EQ(up.size(), 1056u);
        EXPECT_EQ(Hex4(up.data()), "4C 55 43 4F");
        EXPECT_EQ(ReadPcb(Unswapped(up, true)).block, s.upcb2);
        EXPECT_TRUE(AllFF(up.data() + 512, 1056 - 512));
        EXPECT_EQ(ReadMap(Unswapped(At(got, d, s.upcb1, 4), true), lay_.rbaStart),
                  s.unlockedMap);
        const std::vector<u8>& lm = At(got, d, s.lpcb, 4);
        ASSERT_EQ(lm.size(), 1056u);
        EXPECT_TRUE(AllFF(lm.data() + 1024, 32));
        EXPECT_EQ(ReadMap(Unswapped(lm, true), lay_.rbaStart), s.lockedMap);
    }
}

// ---------------------------------------------------------------------------
// Initialize: the area lines, the selection of the three special logical
// blocks, and every refusal with its class and text.

TEST_F(Gbbm2Test, InitializePostsTheAreaAndSelectsTheSpecialBlocks) {
    SchemeFixture& fx = Make(kX8Small);
    fx.Build(33);
    const std::vector<std::string> want = {"m_usRBAStartNo=48, m_usRBABlkAmount=16",
                                           "m_usUBAStartNo=2", "m_UnlockedAreaStartBlk=20"};
    EXPECT_EQ(std::vector<std::string>(host.eventLog.end() - 3, host.eventLog.end()), want);
    std::vector<std::vector<long long>> sets;
    for (const SimHost::Call& c : host.calls)
        if (c.name == "BlockEnableSet") sets.push_back(c.args);
    const long long u = UserBlocks();
    EXPECT_EQ(sets, (std::vector<std::vector<long long>>{{1, u, 1}, {0, u, 1}, {1, u + 1, 1},
                                                         {0, u + 1, 1}, {1, u + 2, 1},
                                                         {0, u + 2, 1}}));
    EXPECT_EQ(host.commits, 1);
    EXPECT_EQ(Scheme()->m_blk_bad_max, 13u);  // RBA length less the three special blocks
}

struct InitCase {
    const char* name;
    SchemeGeometry geo;
    Layout lay;
    const char* missing;  // option taken away, or null
    u32 errClass;
    std::string msg;
    const char* msg28 = nullptr;  // scheme 28's text where it differs
};

void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

class Gbbm2InitTest : public Gbbm2Test, public ::testing::WithParamInterface<InitCase> {};

// Scheme 28 takes these checks from scheme 33.
TEST_P(Gbbm2InitTest, RefusedWithItsClassAndText) {
    const InitCase& c = GetParam();
    for (u32 id : {33u, 28u}) {
        SCOPED_TRACE(id);
        LmTestEnv::TearDown();
        LmTestEnv::SetUp();
        SchemeFixture& fx = Make(c.geo, c.lay);
        host.SetOption("LPCB location in image file", 0);
        if (c.missing) host.ClearOption(c.missing);
        HostError e = Raised([&] { fx.Build(id); });
        EXPECT_EQ(e.errClass, c.errClass);
        EXPECT_EQ(e.msg, id == 28 && c.msg28 ? std::string(c.msg28) : c.msg);
        EXPECT_EQ(e.file, id == 33 ? "..\\BBMgr_GBBM2" : "..\\BBMgr_GBBM2_UPCB");
        if (c.msg == "Not defined spare area.") {
            EXPECT_NE(RamlogText().find("m_page_size = 300\n"), std::string::npos);
        }
        fx_.reset();
    }
}

const SchemeGeometry kImg65 = {"img65", 64, 65, 8, 8, 512, 16, 8};
const SchemeGeometry kImg17 = {"img17", 64, 17, 8, 8, 512, 16, 8};
const SchemeGeometry kImg18 = {"img18", 64, 18, 8, 8, 512, 16, 8};

INSTANTIATE_TEST_SUITE_P(
    Refusals, Gbbm2InitTest,
    ::testing::Values(
        InitCase{"MissingOsOption", kX8Small, kLayout, "OS: Number of blocks", 553,
                 "Missing parameter: OS: Number of blocks"},
        InitCase{"ImageAboveDevice", kImg65, kLayout, nullptr, 553, "Image blks exceed device blks"},
        InitCase{"UbaBeyondDevice", kX8Small, {64, 20, 48, 16}, nullptr, 553,
                 "UBA area exceeds device size."},
        InitCase{"RbaBeyondDevice", kX8Small, {2, 20, 50, 16}, nullptr, 553,
                 "RBA area exceeds device size."},
        // The bad-block lists are sized from the RBA length only after it
        // is known to fit the device.
        InitCase{"RbaLengthBeyondAnyDevice", kX8Small, {2, 20, 48, 0x7FFFFFFF}, nullptr, 553,
                 "RBA area exceeds device size."},
        InitCase{"RbaNotAtEnd", kX8Small, {2, 20, 40, 16}, nullptr, 553,
                 "RBA area is not at the end of the device"},
        InitCase{"UbaInRba", kX8Small, {50, 20, 48, 16}, nullptr, 553,
                 "UBA start block is in RBA area."},
        InitCase{"UnlockedBelowUba", kX8Small, {2, 1, 48, 16}, nullptr, 553,
                 "Start of second partition is below UBA start"},
        InitCase{"UnlockedInRba", kX8Small, {2, 48, 48, 16}, nullptr, 553,
                 "Start of second partition overlaps with RBA area"},
        // An image that does not reach past the UBA start and the RBA would
        // make the user-block count wrap.
        InitCase{"ImageBelowUbaPlusRba", kImg17, kLayout, nullptr, 553,
                 "Image blks (17) are fewer than UBA start plus RBA blocks (18)"},
        InitCase{"RbaShorterThanSpecialBlocks", kX8Small, {2, 20, 62, 2}, nullptr, 553,
                 "RBA area of 2 blocks is too small for the 3 special blocks"},
        // Page geometries the page layouts cannot hold.
        InitCase{"OneKilobytePageOn8Bit", Geo("x8_1024+32", 1024, 32, 8, 8), kLayout, nullptr, 552,
                 "Pages of 1024 main bytes on an 8-bit bus are not supported"},
        InitCase{"LargePageShortSpare", Geo("x16_1024+16", 1024, 16, 4, 16), kLayout, nullptr, 552,
                 "Spare area of 32 bytes is too small, 64 bytes needed"},
        InitCase{"SmallPageShortSpare", Geo("x8_512+8", 512, 8, 8, 8), kLayout, nullptr, 552,
                 "Spare area of 8 bytes is too small, 16 bytes needed"},
        InitCase{"FourKilobytePage", Geo("x16_2048+64", 2048, 64, 4, 16), kLayout, nullptr, 552,
                 "Under development.", "Pages of 2048 main words on a 16-bit bus are not supported"},
        InitCase{"QuarterPage", Geo("x8_256+8", 256, 8, 8, 8), kLayout, nullptr, 552,
                 "Under development."},
        InitCase{"OddPage", Geo("x8_300+16", 300, 16, 8, 8), kLayout, nullptr, 552,
                 "Not defined spare area."}),
    [](const ::testing::TestParamInfo<InitCase>& i) { return std::string(i.param.name); });

// The RBA-length and geometry refusals come before the base lists exist;
// an image of exactly UBA start + RBA blocks has no user block but works.
TEST_F(Gbbm2Test, EarlyRefusalsLeaveTheBaseUninitialised) {
    SchemeFixture& fx = Make(kX8Small, {2, 20, 62, 2});
    fx.ConstructOnly(33);
    EXPECT_NE(0u, Raised([&] { fx.scheme()->Initialize(); }).errClass);
    EXPECT_EQ(fx.scheme()->m_init_flag, 0);
    EXPECT_EQ(fx.scheme()->m_bad_blk_table[0], nullptr);

    fx_.reset();
    SchemeFixture& fx2 = Make(Geo("x8_1024+32", 1024, 32, 8, 8));
    fx2.ConstructOnly(33);
    EXPECT_NE(0u, Raised([&] { fx2.scheme()->Initialize(); }).errClass);
    EXPECT_EQ(fx2.scheme()->m_init_flag, 0);

    fx_.reset();
    SchemeFixture& fx3 = Make(kImg18);
    fx3.Build(33);
    EXPECT_EQ(fx3.scheme()->NumBlocksProgGet(), 3u);
    ASSERT_FALSE(fx3.PowerUp(BadLists{}));
    const Sockets got = fx3.ProgramAll();
    EXPECT_EQ(ReadPcb(At(got, 0, 48, 0)).signature, "ULOCKPCH");
}

// ---------------------------------------------------------------------------
// Ranges of the translation and the page delivery.

TEST_F(Gbbm2Test, BlocksPastTheSpecialBlocksAreOutOfRange) {
    SchemeFixture& fx = Make(kX8Small);
    fx.Build(33);
    ASSERT_FALSE(fx.PowerUp(MainLists()));
    const u32 u = UserBlocks();
    u32 phys[4];
    ImagePageInfo slice = fx.WholeSlice();
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4];
    for (u32 L : {u + 3, u + 4}) {
        HostError e = Raised([&] { fx.scheme()->BlockNumTranslate(L, phys); });
        EXPECT_EQ(e.errClass, ERR_OUT_OF_RANGE);
        EXPECT_FALSE(e.hasMessage);
        e = Raised([&] { fx.scheme()->PageDataGet(L, 0, mode, data, slice); });
        EXPECT_EQ(e.errClass, ERR_OUT_OF_RANGE);
    }
    HostError e = Raised([&] { fx.scheme()->PageDataGet(u, 9, mode, data, slice); });
    EXPECT_EQ(e.errClass, ERR_OUT_OF_RANGE);
    // Large-page spare marks exist for the five buffer kinds only.
    std::vector<u8> buf(2112, 0xFF);
    e = Raised([&] { Scheme()->SetSpareAreaValuesLargeDW(buf.data(), buf.data() + 2048, 5); });
    EXPECT_EQ(e.errClass, ERR_ALGO_UNSUPPORTED);
    EXPECT_EQ(e.msg, "Not a special block.");
    EXPECT_NE(RamlogText().find("special_block = 5\n"), std::string::npos);
}

// Before any devices are read, the special logical blocks already name the
// blocks of a device without bad blocks.
TEST_F(Gbbm2Test, SpecialBlocksBeforeTheFirstDevices) {
    SchemeFixture& fx = Make(kX8Small);
    fx.Build(33);
    const auto phys = fx.TranslateAll();
    const u32 u = UserBlocks();
    for (int d = 0; d < 4; d++) {
        EXPECT_EQ(phys[d][u], 48u);
        EXPECT_EQ(phys[d][u + 1], 49u);
        EXPECT_EQ(phys[d][u + 2], 63u);
    }
}

// ---------------------------------------------------------------------------
// Sockets the RBA or the map cannot serve.

// More bad blocks than the RBA can replace: the base's text and a socket
// failure; when the host goes on, the list is cut to what the RBA holds and
// the other sockets are built as usual.
TEST_F(Gbbm2Test, MoreBadBlocksThanTheRbaFailsThatSocket) {
    SchemeFixture& fx = Make(kX8Small);
    fx.Build(33);
    BadLists bad = MainLists();
    bad[2].clear();
    for (u32 b = 2; b < 16; b++) bad[2].push_back(b);  // 14 locked bad blocks, 13 replaceable
    ASSERT_FALSE(fx.PowerUp(bad));
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host.failures[0].dutMask, 0x4);
    EXPECT_EQ(host.failures[0].address, 0u);
    EXPECT_EQ(host.failures[0].expected, 1);
    EXPECT_TRUE(LogHas(host, "To many bad blocks on Skt2, need:15 blocks"));
    // The 13 listed blocks fill the RBA exactly: 62 down to 50.
    const Sockets got = fx.ProgramAll();
    Pairs want;
    for (u32 b = 2; b < 15; b++) want.push_back({b, 64 - 2 - (b - 2)});
    EXPECT_EQ(ReadMap(At(got, 2, 63, 4), 48), want);
    EXPECT_EQ(ReadMap(At(got, 1, 63, 4), 48), kSockets[1].lockedMap);

    host.SetDutFailAnswer(0);
    EXPECT_TRUE(fx.PowerUp(bad));
}

// Allocations from both ends meeting on one block: "RBA table overflow".
TEST_F(Gbbm2Test, RbaOverflowIsReported) {
    SchemeFixture& fx = Make(kX8Small);
    fx.Build(33);
    fx.scheme()->NewDevicesNotify();
    for (u32 b = 2; b < 16; b++) fx.scheme()->ReportBadBlock(0x1, b);  // one more than fits
    HostError e = Raised([&] { Scheme()->CalculateReplacementBlks(); });
    EXPECT_EQ(e.errClass, ERR_ALGO_UNSUPPORTED);
    EXPECT_EQ(e.msg, "RBA table overflow");
}

// A map sector holds 127 records: a socket listing 128 bad blocks is failed
// with the map-size text (count and DUT number) and gets no control pages;
// 127 still fit; the other sockets are built.
TEST_F(Gbbm2Test, MapTooSmallFailsOnlyThatSocket) {
    const SchemeGeometry g = Geo("x8_512+16_256blk", 512, 16, 8, 8, 256);
    SchemeFixture& fx = Make(g, {1, 2, 96, 160});
    fx.Build(33);
    BadLists bad;
    for (u32 b = 2; b < 130; b++) bad[0].push_back(b);  // 128: 94 unlocked, 34 in the RBA
    for (u32 b = 2; b < 129; b++) bad[2].push_back(b);  // 127
    bad[1] = {3};
    ASSERT_FALSE(fx.PowerUp(bad));
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host.failures[0].dutMask, 0x1);
    EXPECT_EQ(host.failures[0].address, 0u);
    EXPECT_EQ(host.failures[0].expected, 1);
    EXPECT_TRUE(LogHas(host, "Map table is too small for 128 blocks on DUT1 \n"));
    const Sockets got = fx.ProgramAll();
    // DUT 1: its special blocks (130, 131 and 255) get no control page.
    for (u32 block : {130u, 131u, 255u})
        for (u32 p = 0; p < 8; p++)
            if (!(block == 255 && (p == 2 || p == 3))) {
                EXPECT_TRUE(AllFF(At(got, 0, block, p)));
            }
    // DUT 3: 94 unlocked records, replacements 131 up to 224.
    Pairs want;
    for (u32 b = 2; b < 96; b++) want.push_back({b, 131 + (b - 2)});
    EXPECT_EQ(ReadMap(At(got, 2, 129, 4), 96), want);
    EXPECT_EQ(ReadPcb(At(got, 2, 129, 0)).block, 130);
    // DUT 2: built as usual.
    EXPECT_EQ(ReadMap(At(got, 1, 96, 4), 96), (Pairs{{3, 98}}));

    host.SetDutFailAnswer(0);
    EXPECT_TRUE(fx.PowerUp(bad));
}

// The registry row: id 33 builds this class under its display name.
TEST_F(Gbbm2Test, RegistryRow) {
    ExpectRegistryRow(33, "Samsung GBBM2", "..\\BBMgr_GBBM2", &BBMgr_GBBM2::Construct);
}

// A heap that runs dry while the page buffers are taken: class 553, and the
// buffers already taken are given back with the scheme.
TEST_F(Gbbm2Test, NoMemoryForThePageBuffers) {
    SchemeFixture& fx = Make(kX8Small);
    HeapRefuseFrom(12);  // the base lists take the first five
    HostError e = Raised([&] { fx.Build(33); });
    HeapRefuseFrom(0);
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    EXPECT_EQ(e.msg, "No enough memory for the PCB page buffers");
    EXPECT_EQ(fx.scheme(), nullptr);
}

// ---------------------------------------------------------------------------
// "Samsung GBBM2_UPCB" (id 28): the GBBM2 layout with both UPCB blocks
// naming each other over the image's own page on 2048-byte pages, the LPCB
// page's image from the image's last block on request, and read and verify
// over the special blocks.

namespace {

const SchemeGeometry kX8Large = Geo("x8_2048+64", 2048, 64, 4, 8);

struct UpcbCase {
    SchemeGeometry geo;
    int setting8;
    u32 location;
};
void PrintTo(const UpcbCase& c, std::ostream* os) { *os << c.geo.name; }

class UpcbTest : public Gbbm2Test {
protected:
    SchemeFixture& Make28(const SchemeGeometry& g, u32 location) {
        SchemeFixture& fx = Make(g);
        host.SetOption("LPCB location in image file", location);
        fx.Build(28);
        return fx;
    }
};
class UpcbPagesTest : public UpcbTest, public ::testing::WithParamInterface<UpcbCase> {};

TEST_P(UpcbPagesTest, PcbSectorsOverTheImagesOwnPages) {
    const UpcbCase& c = GetParam();
    host.SetHostFlag(HOST_FLAG_BYTE_SWAP, c.setting8);
    SchemeFixture& fx = Make28(c.geo, c.location);
    ASSERT_FALSE(fx.PowerUp(MainLists()));
    EXPECT_TRUE(host.failures.empty());
    const Sockets got = fx.ProgramAll();
    CheckUserBlocks(got);
    const u32 u = UserBlocks();
    EXPECT_EQ(fx.scheme()->NumBlocksReadGet(), u + 3);
    const bool swapped = c.geo.data_width == 16 && c.setting8 == 0;
    const u32 rba = lay_.rbaStart;
    for (int d = 0; d < 4; d++) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const SocketCase& s = kSockets[d];
        const u32 blocks[3] = {s.upcb1, s.upcb2, s.lpcb};
        const u32 imageBlock[3] = {u, u + 1, c.location == 1 ? 63 : u + 2};
        const char* sig[3] = {"ULOCKPCH", "ULOCKPCH", "LOCKPCHD"};
        const u32 field[3] = {s.upcb2, s.upcb1, s.lpcb};
        for (int i = 0; i < 3; i++) {
            const std::vector<u8>& raw = At(got, d, blocks[i], 0);
            ASSERT_EQ(raw.size(), 2112u);
            const std::vector<u8> img = ImagePage(imageBlock[i], 0);
            EXPECT_EQ(Bytes(raw, 1024, 1024), Bytes(img, 1024, 1024)) << i;
            EXPECT_EQ(Bytes(raw, 2048 + 32, 32), Bytes(img, 2048 + 32, 32)) << i;
            const std::vector<u8> pg = Unswapped(raw, swapped);
            for (int k = 0; k < 2; k++) {
                const PcbView v = ReadPcb(pg, 512 * k);
                EXPECT_EQ(v.signature, sig[i]) << i;
                EXPECT_EQ(v.block, field[i]) << i;
                EXPECT_TRUE(v.wellFormed) << i;
                EXPECT_TRUE(std::equal(kLargeMarks, kLargeMarks + 8, pg.begin() + 2048 + 16 * k)) << i;
            }
            const std::vector<u8> m = Unswapped(At(got, d, blocks[i], 1), swapped);
            for (int k = 0; k < 4; k++) {
                EXPECT_EQ(Hex4(m.data() + 512 * k), "FE FC 01 00");
                EXPECT_EQ(ReadMap(m, rba, 512 * k), k >= 2 ? Pairs{} : i == 2 ? s.lockedMap : s.unlockedMap);
            }
            for (u32 p = 2; p < 4; p++) EXPECT_TRUE(AllFF(At(got, d, blocks[i], p)));
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Geometries, UpcbPagesTest,
                         ::testing::Values(UpcbCase{kX16Large, 0, 0}, UpcbCase{kX16Large, 1, 1},
                                           UpcbCase{kX8Large, 0, 0}, UpcbCase{kX8Large, 0, 1}),
                         [](const ::testing::TestParamInfo<UpcbCase>& i) {
                             return i.param.geo.name.substr(0, 3) + "_setting8_" +
                                    std::to_string(i.param.setting8) + "_location_" +
                                    std::to_string(i.param.location);
                         });

// 512-word pages of a 16-bit bus: the 8-bit spare values, then the swap.
TEST_F(UpcbTest, SixteenBitSmallPagesCarryTheEightBitSpareValues) {
    SchemeFixture& fx = Make28(kX16Small, 1);
    ASSERT_FALSE(fx.PowerUp(MainLists()));
    const Sockets got = fx.ProgramAll();
    const u32 ppb = kX16Small.pages_per_block;
    for (int d = 0; d < 4; d++) {
        const std::vector<u8> up = Unswapped(At(got, d, kSockets[d].upcb1, 0), true);
        ASSERT_EQ(up.size(), 1056u);
        EXPECT_EQ(ReadPcb(up).block, kSockets[d].upcb2);
        EXPECT_EQ(Bytes(up, 1024, 16), SmallSpare(lay_.rbaStart * ppb, RefCode(up.data())));
        EXPECT_TRUE(AllFF(up.data() + 1040, 16));
        // The LPCB's pages 2-3 come from the logical block, whatever the
        // location option says.
        EXPECT_EQ(At(got, d, kSockets[d].lpcb, 2), ImagePage(UserBlocks() + 2, 2));
        for (u32 p = 0; p < ppb; p++) EXPECT_TRUE(AllFF(At(got, d, kSockets[d].upcb2, p)));
    }
}

struct LocationCase {
    u32 value;
    const char* line;
    u32 location;
};
TEST_F(UpcbTest, LocationOptionLinesAndValues) {
    const LocationCase cases[] = {{0, "m_LPCB_Location=0, Next block after UPCB#2", 0},
                                  {1, "m_LPCB_Location=1, Last block of device image", 1},
                                  {2, "m_LPCB_Location=2, Last block of device image (DLL handle)", 0},
                                  {5, "Error: m_LPCB_Location = 5 is larger than 2", 0}};
    for (const LocationCase& c : cases) {
        SCOPED_TRACE(c.value);
        host.eventLog.clear();
        host.calls.clear();
        host.commits = 0;
        Make28(kX8Large, c.value);
        EXPECT_EQ(static_cast<BBMgr_GBBM2_UPCB*>(fx_->scheme())->m_LPCB_Location, c.location);
        auto at = std::find(host.eventLog.begin(), host.eventLog.end(), "m_UnlockedAreaStartBlk=20");
        ASSERT_NE(at, host.eventLog.end());
        ASSERT_NE(at + 1, host.eventLog.end());
        EXPECT_EQ(*(at + 1), c.line);
        // Read covers the special blocks: none left to select.
        for (const SimHost::Call& call : host.calls) EXPECT_NE(call.name, "BlockEnableSet");
        EXPECT_EQ(host.commits, 1);
        fx_.reset();
    }
    host.ClearOption("LPCB location in image file");
    SchemeFixture& fx = Make(kX8Large);
    host.ClearOption("LPCB location in image file");
    HostError e = Raised([&] { fx.Build(28); });
    EXPECT_EQ(e.msg, "Missing parameter: LPCB location in image file");
    EXPECT_EQ(e.file, "..\\BBMgr_GBBM2_UPCB");
}

// The image page at any image block: from the slice when inside it, from
// the host's copy into the scheme's own page when outside.
TEST_F(UpcbTest, ExtraPageInsideAndOutsideTheSlice) {
    SchemeFixture& fx = Make28(kX8Large, 1);
    ASSERT_FALSE(fx.PowerUp(MainLists()));
    auto* s = static_cast<BBMgr_GBBM2_UPCB*>(fx.scheme());
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4];
    ImagePageInfo slice = fx.Slice(0, 10);
    s->PageDataGetExtra(3, 2, mode, data, slice);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(data[0], slice.beg_data_p + (3 * 4 + 2) * 2112);
    for (int d = 1; d < 4; d++) EXPECT_EQ(data[d], data[0]);

    host.calls.clear();
    s->PageDataGetExtra(63, 1, mode, data, slice);
    EXPECT_EQ(std::vector<u8>(data[0], data[0] + 2112), ImagePage(63, 1));
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].name, "ImageBufGet");
    EXPECT_EQ(host.calls[0].args, (std::vector<long long>{(63 * 4 + 1) * 2112, 2112}));

    // Reading the LPCB back places its pages at the image's last block.
    u8* read = nullptr;
    ImagePageInfo whole = fx.WholeSlice();
    s->PageDataGetRead(UserBlocks() + 2, 3, read, whole);
    EXPECT_EQ(std::vector<u8>(read, read + 2112), ImagePage(63, 3));
    s->PageDataGetRead(UserBlocks() + 1, 3, read, whole);
    EXPECT_EQ(std::vector<u8>(read, read + 2112), ImagePage(UserBlocks() + 1, 3));

    HostError e = Raised([&] { s->PageDataGetExtra(64, 0, mode, data, slice); });
    EXPECT_EQ(e.errClass, ERR_OUT_OF_RANGE);
    EXPECT_FALSE(e.hasMessage);
    host.SetImage({});
    e = Raised([&] { s->PageDataGetExtra(63, 0, mode, data, slice); });
    EXPECT_EQ(e.errClass, ERR_OUT_OF_RANGE);
    EXPECT_FALSE(e.hasMessage);
}

TEST_F(UpcbTest, RegistryRow) {
    ExpectRegistryRow(28, "Samsung GBBM2_UPCB", "..\\BBMgr_GBBM2_UPCB", &BBMgr_GBBM2_UPCB::Construct);
}

}  // namespace
