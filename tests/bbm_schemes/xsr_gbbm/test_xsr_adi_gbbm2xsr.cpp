// "XSR with ADI solution" (id 172) and "Samsung GBBM2 XSR" (id 262) through
// the scheme interface on four sockets, their pages read back by the
// independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bbm_schemes/xsr_gbbm/BBMgr_ADI_XSR.h"
#include "bbm_schemes/xsr_gbbm/BBMgr_Samsung_GBBM2_XSR.h"
#include "tests/bbm_schemes/xsr_gbbm/XsrSixFixture.h"
#include "tests/ecc/EccOracle.h"
#include "tests/support/HostErrorExpect.h"

using namespace xsr_test;

namespace {

// ---------------------------------------------------------------------------
// 172: boot area 0 .. 7 (boot loader in 0 .. 2), locked area 8 .. 19,
// unlocked 20 .. 47, RBA 48 .. 63.

struct AdiSocket {
    std::vector<u32> bad;
    // Indexed in the order of the logical special blocks. Entries 2 and 4 carry control pages and
    // entries 0, 1, 3 and 5 stay erased.
    u32 special[6];
    Pairs unlockedMap, lockedMap;
    u32 boot[3];  // where logical blocks 0 .. 2 go
};
// Special blocks 0 to 3 and the unlocked replacements fill the RBA from its start upwards, while
// the last two and the locked replacements come down from its end, both skipping bad RBA blocks.
// On DUT 2 block 48 is bad, so the front blocks are 49 to 52 and block 30 goes to 53; 63 and 62
// are taken at the back, so block 12 goes to 61. Block 2 is in the boot area and only shifts the
// boot loader.
const AdiSocket kAdi[4] = {
    {{}, {48, 49, 50, 51, 63, 62}, {}, {}, {0, 1, 2}},
    {{2, 12, 30, 48}, {49, 50, 51, 52, 63, 62}, {{30, 53}}, {{12, 61}}, {0, 1, 3}},
    {{1, 5, 61, 63}, {48, 49, 50, 51, 62, 60}, {}, {}, {0, 2, 3}},
    {{10, 50}, {48, 49, 51, 52, 63, 62}, {}, {{10, 61}}, {0, 1, 2}},
};

// Returns a block that is in neither map unchanged. Boot-area blocks are never in the maps, so
// their destinations come from the boot array instead.
u32 AdiDest(const AdiSocket& s, u32 block) {
    for (const Pairs* m : {&s.unlockedMap, &s.lockedMap})
        for (auto& pr : *m)
            if (pr.first == block) return pr.second;
    return block;
}

// Chunk of a large page of 172: the marks, the 3-byte word code, FF.
std::vector<u8> AdiChunk(const u8* sector) {
    // 8 mark bytes, 3 code bytes and 5 bytes of 0xFF fill the 16-byte chunk of one sector.
    std::vector<u8> c(kLargeMarks, kLargeMarks + 8);
    const std::vector<u8> e = oracle::LittleEndianWordCode(sector);
    c.insert(c.end(), e.begin(), e.end());
    c.insert(c.end(), 5, 0xFF);
    return c;
}

struct GeoCase {
    SchemeGeometry geo;
    int setting8;
};
void PrintTo(const GeoCase& c, std::ostream* os) { *os << c.geo.name << "_" << c.setting8; }
// googletest accepts only letters, digits and underscores in these names and needs each to be
// unique, so the setting is added to tell apart two cases on one geometry.
std::string GeoName(const ::testing::TestParamInfo<GeoCase>& i) {
    return i.param.geo.name + "_setting8_" + std::to_string(i.param.setting8);
}

class AdiTest : public XsrSixTest {
protected:
    // The options must be in place before fx.Build, which is where the scheme reads them and
    // raises its refusals. Make comes first, because the options set afterwards adjust what it
    // prepared. The UBA option is cleared since this scheme starts its user area after the boot
    // area.
    SchemeFixture& Build172(const SchemeGeometry& g, u32 bootBlocks = 3, u32 unlocked = 20) {
        SchemeFixture& fx = Make(g, {0, unlocked, 48, 16});
        host.ClearOption("UBA area: Start block");
        SetPartitions(2);
        host.SetOption("Partition Table Format start size", 0);
        host.SetOption("BootCode SizeBlock", bootBlocks);
        fx.Build(172);
        return fx;
    }
    BadLists AdiLists() const {
        BadLists v;
        for (int d = 0; d < 4; d++) v[d] = kAdi[d].bad;
        return v;
    }
};
class AdiPagesTest : public AdiTest, public ::testing::WithParamInterface<GeoCase> {};

// Checks one run from three sides: where TranslateAll sends each logical block, what ProgramAll
// delivered there, and what the replacement table and control pages record.
TEST_P(AdiPagesTest, BootUserAndControlBlocksOfEverySocket) {
    const GeoCase& c = GetParam();
    host.SetHostFlag(HOST_FLAG_BYTE_SWAP, c.setting8);
    SchemeFixture& fx = Build172(c.geo);
    ASSERT_FALSE(fx.PowerUp(AdiLists()));
    // PowerUp also returns false when a single socket has been failed, so the failure list needs
    // its own check.
    EXPECT_TRUE(host.failures.empty());
    const Sockets got = fx.ProgramAll();
    const auto phys = fx.TranslateAll();
    const SchemeGeometry& g = c.geo;
    const bool swapped = g.data_width == 16 && c.setting8 == 0;
    const u32 ppb = g.pages_per_block;
    // 48 blocks in front of the RBA plus the six special ones. The count includes the unused boot
    // blocks, which are left out by deselecting them.
    ASSERT_EQ(fx.scheme()->NumBlocksProgGet(), 54u);
    for (int d = 0; d < 4; d++) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const AdiSocket& s = kAdi[d];
        // The boot loader's blocks skip the socket's bad blocks; the rest
        // of the boot area is not programmed.
        for (u32 l = 0; l < 3; l++) {
            EXPECT_EQ(phys[d][l], s.boot[l]);
            for (u32 p = 0; p < ppb; p++) ASSERT_EQ(At(got, d, s.boot[l], p), fx.ImagePage(l, p));
        }
        // Starts at 4 because logical block 2 lands on block 3 on DUT 2 and DUT 3. An empty page
        // means that nothing was delivered, which differs from a page delivered as 0xFF.
        for (u32 b = 4; b < 8; b++) EXPECT_TRUE(At(got, d, b, 0).empty()) << b;
        for (u32 l = 8; l < 48; l++) {
            EXPECT_EQ(phys[d][l], AdiDest(s, l));
            for (u32 p = 0; p < ppb; p++) ASSERT_EQ(At(got, d, AdiDest(s, l), p), fx.ImagePage(l, p)) << l;
        }
        // The special blocks follow the user blocks in logical order, so logical 48 is the first
        // of them on each socket, wherever it lies physically.
        for (u32 i = 0; i < 6; i++) EXPECT_EQ(phys[d][48 + i], s.special[i]);
        // A boot-area bad block keeps replacement 0 and is in no map.
        for (u32 r = 0; r < fx.scheme()->m_bad_blk_cnt[d]; r++)
            if (fx.scheme()->m_bad_blk_table[d][r].dwBadBlk < 8) {
                EXPECT_EQ(fx.scheme()->m_bad_blk_table[d][r].dwReplaceBlk, 0u);
            }

        // Takes an index into s.special, not a block number, and undoes the byte exchange of the
        // control pages.
        auto page = [&](u32 i, u32 p) { return Unswapped(At(got, d, s.special[i], p), swapped); };
        // The raw pages will do here, since exchanging bytes does not change a page of 0xFF.
        for (u32 i : {0u, 1u, 3u, 5u})
            for (u32 p = 0; p < ppb; p++) EXPECT_TRUE(AllFF(At(got, d, s.special[i], p)));
        const bool large = g.page_size != 512;
        const std::vector<u8> up = page(2, 0), lp = page(4, 0);
        EXPECT_EQ(ReadPcb(up).signature, "ULOCKPCH");
        EXPECT_EQ(ReadPcb(up).block, s.special[3]);
        EXPECT_EQ(ReadPcb(lp).signature, "LOCKPCHD");
        // The LPCB names the second LPCB, so DUT 1 expects 62.
        EXPECT_EQ(ReadPcb(lp).block, s.special[5]);
        // The table begins 1024 main bytes into the LPCB on each geometry: page 2 with 512-byte
        // pages, page 1 with 512-word pages, and the third sector of page 0 on the large ones.
        const std::vector<u8> xpPage = large ? lp : page(4, g.data_width == 8 ? 2 : 1);
        const PartView v = ReadParti(xpPage, large ? 1024 : 0);
        EXPECT_EQ(Bytes(xpPage, large ? 1024 : 0, 12),
                  (std::vector<u8>{0x58, 0x53, 0x52, 0x50, 0x41, 0x52, 0x54, 0x49, 0x00, 0x00, 0x01, 0x00}));
        EXPECT_EQ(v.count, 2u);
        EXPECT_EQ(v.entries[1], (std::vector<u32>{2, 1, 10, 20}));
        // The map likewise begins 2048 main bytes into its block, which is page 4, 2 or 1.
        const u32 mapPage = large ? 1 : g.data_width == 8 ? 4 : 2;
        const std::vector<u8> um = page(2, mapPage), lm = page(4, mapPage);
        EXPECT_EQ(ReadMap(um, 48), s.unlockedMap);
        EXPECT_EQ(ReadMap(lm, 48), s.lockedMap);
        if (large) {
            for (int k = 0; k < 2; k++) {
                // Sectors 0 and 1 hold the same control data, so both chunks are expected with the
                // code of sector 0. The partition sectors of the LPCB are handled alike, with
                // their chunks starting 32 bytes into the spare area.
                EXPECT_EQ(Bytes(up, 2048 + 16 * k, 16), AdiChunk(up.data())) << k;
                EXPECT_EQ(Bytes(lp, 2048 + 32 + 16 * k, 16), AdiChunk(lp.data() + 1024)) << k;
            }
            // Map pages: the map twice, then the empty map twice with its
            // own chunk.
            for (const std::vector<u8>* m : {&um, &lm})
                for (int k = 2; k < 4; k++) {
                    EXPECT_EQ(Hex4(m->data() + 512 * k), "FE FC 01 00");
                    EXPECT_EQ(ReadMap(*m, 48, 512 * k), Pairs{});
                    EXPECT_EQ(Bytes(*m, 2048 + 16 * k, 16), AdiChunk(m->data() + 512 * k)) << k;
                }
        } else if (g.data_width == 8) {
            // The locked map's spare: no address field, like the empty map.
            EXPECT_EQ(Bytes(lm, 512, 16), SmallSpareNoAddr(RefCode(lm.data())));
        }
    }
}
// The flag matters only on a 16-bit bus, so the 8-bit geometries run with one value.
INSTANTIATE_TEST_SUITE_P(Geometries, AdiPagesTest,
                         ::testing::Values(GeoCase{kX8Small, 0}, GeoCase{kX16Small, 0}, GeoCase{kX16Large, 0},
                                           GeoCase{kX16Large, 1}, GeoCase{kX8Large, 0}),
                         GeoName);

TEST_F(AdiTest, SelectionsAndCodeValues) {
    Build172(kX8Small);
    std::vector<std::vector<long long>> want;
    // The last number of each entry is 1 for a selected block and 0 for a deselected one. Boot
    // blocks 3 to 7 lie behind the 3-block boot loader and are dropped, the six special blocks are
    // selected, and the rest of the RBA is dropped.
    for (long long b = 3; b < 8; b++) want.push_back({1, b, 0});
    for (long long b = 48; b < 54; b++) want.push_back({1, b, 1});
    for (long long b = 54; b < 64; b++) want.push_back({1, b, 0});
    EXPECT_EQ(Selections(), want);
    EXPECT_EQ(host.commits, 1);
    EXPECT_TRUE(LogHas(host, "m_usRBAStartNo=48, m_usRBABlkAmount=16 m_dwBootLoaderBlks = 3"));

    // Data of all 0x00 and of all 0xFF both give FF FF FF, so an erased sector agrees with erased
    // code bytes. A single 1 in the first bit and a single 1 in the last bit give complementary
    // codes, AA and 55, which pins both the bit order and the byte order.
    std::vector<u8> d(512, 0), o(3);
    BBMgr_ADI_XSR::GetECC(d.data(), o.data());
    EXPECT_EQ(o, (std::vector<u8>{0xFF, 0xFF, 0xFF}));
    std::fill(d.begin(), d.end(), 0xFF);
    BBMgr_ADI_XSR::GetECC(d.data(), o.data());
    EXPECT_EQ(o, (std::vector<u8>{0xFF, 0xFF, 0xFF}));
    std::fill(d.begin(), d.end(), 0);
    d[0] = 0x01;
    BBMgr_ADI_XSR::GetECC(d.data(), o.data());
    EXPECT_EQ(o, (std::vector<u8>{0xAA, 0xAA, 0xAA}));
    d[0] = 0;
    d[511] = 0x80;
    BBMgr_ADI_XSR::GetECC(d.data(), o.data());
    EXPECT_EQ(o, (std::vector<u8>{0x55, 0x55, 0x55}));
}

// Two bad blocks below 8 fit the five blocks beside a 3-block boot loader;
// six do not: that socket alone is failed.
TEST_F(AdiTest, TooManyBadBlocksInTheBootArea) {
    SchemeFixture& fx = Build172(kX8Small);
    BadLists bad;
    // Two bad blocks leave six good ones for the boot loader's three, so this socket must pass and
    // show the shift below.
    bad[0] = {2, 5};
    bad[2] = {1, 2, 3, 4, 5, 6};
    ASSERT_FALSE(fx.PowerUp(bad));
    ASSERT_EQ(host.failures.size(), 1u);
    // Bit 2 stands for the third socket, the one given six bad blocks.
    EXPECT_EQ(host.failures[0].dutMask, 0x4);
    EXPECT_TRUE(LogHas(host, "There are too many bad blocks in BootLoader Area on the device need:2 blocks of padding on "
                       "DUT2 \n"));
    const auto phys = fx.TranslateAll();
    // Both bad blocks are skipped in turn: logical 2 and 3 move to 3 and 4, and logical 4 passes
    // over block 5 to 6.
    EXPECT_EQ(std::vector<u32>(phys[0].begin(), phys[0].begin() + 5), (std::vector<u32>{0, 1, 3, 4, 6}));
    const Sockets got = fx.ProgramAll();
    // The first socket must still get its control page although another one was failed. With no
    // bad RBA block its UPCB is block 50.
    EXPECT_EQ(ReadPcb(At(got, 0, 50, 0)).signature, "ULOCKPCH");
}

struct AdiInitCase {
    const char* name;
    // Applied on top of a valid set of options, so a case states only what it breaks.
    std::function<void(SimHost&)> change;
    SchemeGeometry geo;
    std::string msg;
};
void PrintTo(const AdiInitCase& c, std::ostream* os) { *os << c.name; }
class AdiInitTest : public AdiTest, public ::testing::WithParamInterface<AdiInitCase> {};

// Covers each refusal of the scheme's settings together with its exact text, and checks that the
// host has not yet been asked to select a block.
TEST_P(AdiInitTest, RefusedBeforeAnyBlockIsSelected) {
    const AdiInitCase& c = GetParam();
    Make(c.geo, {0, 20, 48, 16});
    SetPartitions(2);
    host.SetOption("BootCode SizeBlock", 3);
    // Runs after the defaults so that it can override or clear them, and before Build, which reads
    // them.
    c.change(host);
    HostError e = Raised([&] { fx_->Build(172); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    EXPECT_EQ(e.msg, c.msg);
    EXPECT_EQ(e.file, "..\\BBMgr_ADI_XSR");
    EXPECT_TRUE(Selections().empty());
}
// One block short of the minimum: 8 boot blocks plus 16 RBA blocks make 24.
const SchemeGeometry kImg23 = {"img23", 64, 23, 8, 8, 512, 16, 8};
const SchemeGeometry kImg65 = {"img65", 64, 65, 8, 8, 512, 16, 8};
// The cases with two faults fix the order of the checks: image against device, RBA against device,
// unlocked start, boot loader size, RBA at the end, and last the image minimum. Moving a check in
// the scheme changes which text wins here.
INSTANTIATE_TEST_SUITE_P(
    Refusals, AdiInitTest,
    ::testing::Values(
        AdiInitCase{"BootLoaderFillsTheBootArea", [](SimHost& h) { h.SetOption("BootCode SizeBlock", 8); },
                    kX8Small, "bootloader block size overlaps with XSR area"},
        AdiInitCase{"UnlockedInBootArea", [](SimHost& h) { h.SetOption("Unlocked area: Start block", 7); },
                    kX8Small, "Start of second partition is below UBA start"},
        AdiInitCase{"UnlockedInRba", [](SimHost& h) { h.SetOption("Unlocked area: Start block", 48); }, kX8Small,
                    "Start of second partition overlaps with RBA area"},
        AdiInitCase{"RbaShorterThanSpecialBlocks",
                    [](SimHost& h) {
                        // 59 + 5 = 64 still ends at the device end, so only the length is at
                        // fault.
                        h.SetOption("RBA area: Start block", 59);
                        h.SetOption("RBA area: Number of blocks", 5);
                    },
                    kX8Small, "RBA area of 5 blocks is too small for the 6 special blocks"},
        AdiInitCase{"ImageBelowBootAreaPlusRba", [](SimHost&) {}, kImg23,
                    "Image blks (23) are fewer than the boot area plus RBA blocks (24)"},
        AdiInitCase{"NoBootSize", [](SimHost& h) { h.ClearOption("BootCode SizeBlock"); }, kX8Small,
                    "Missing parameter: BootCode SizeBlock"},
        AdiInitCase{"ImageBeyondTheDevice", [](SimHost&) {}, kImg65, "Image blks exceed device blks"},
        AdiInitCase{"RbaBeyondTheDevice", [](SimHost& h) { h.SetOption("RBA area: Start block", 50); }, kX8Small,
                    "RBA area exceeds device size."},
        AdiInitCase{"RbaNotAtTheEnd", [](SimHost& h) { h.SetOption("RBA area: Start block", 40); }, kX8Small,
                    "RBA area is not at the end of the device"},
        // Two faults at once: the earlier check speaks.
        AdiInitCase{"ImageBeforeRba", [](SimHost& h) { h.SetOption("RBA area: Start block", 50); }, kImg65,
                    "Image blks exceed device blks"},
        AdiInitCase{"RbaBeforeUnlockedStart",
                    [](SimHost& h) {
                        // 50 + 16 = 66 exceeds the 64 blocks, and an unlocked start of 7 lies in
                        // the boot area. The device size is checked first.
                        h.SetOption("RBA area: Start block", 50);
                        h.SetOption("Unlocked area: Start block", 7);
                    },
                    kX8Small, "RBA area exceeds device size."},
        AdiInitCase{"UnlockedStartBeforeBootLoader",
                    [](SimHost& h) {
                        h.SetOption("Unlocked area: Start block", 48);
                        h.SetOption("BootCode SizeBlock", 8);
                    },
                    kX8Small, "Start of second partition overlaps with RBA area"},
        AdiInitCase{"BootLoaderBeforeRbaEnd",
                    [](SimHost& h) {
                        // A boot loader of 8 blocks leaves nothing of the boot area, and 40 + 16 =
                        // 56 stops short of the device end.
                        h.SetOption("BootCode SizeBlock", 8);
                        h.SetOption("RBA area: Start block", 40);
                    },
                    kX8Small, "bootloader block size overlaps with XSR area"},
        AdiInitCase{"RbaEndBeforeImageShort", [](SimHost& h) { h.SetOption("RBA area: Start block", 40); }, kImg23,
                    "RBA area is not at the end of the device"}),
    [](const ::testing::TestParamInfo<AdiInitCase>& i) { return std::string(i.param.name); });

// An image of 60 blocks on 64: the special blocks are the logical blocks
// after the image's 44 user blocks, selected there, translated to each
// socket's special blocks and carrying their pages; nothing lands on the
// unlocked blocks the image does not reach.
TEST_F(AdiTest, ImageShorterThanTheDevice) {
    SchemeGeometry g = kX8Small;
    // 60 image blocks less the 16 of the RBA leave 44 user blocks, so the special blocks become
    // logical 44 to 49 and the program count is 50.
    g.img_blocks = 60;
    SchemeFixture& fx = Build172(g);
    EXPECT_EQ(fx.scheme()->NumBlocksProgGet(), 50u);
    std::vector<std::vector<long long>> want;
    for (long long b = 3; b < 8; b++) want.push_back({1, b, 0});
    // These are logical numbers. Selecting 48 to 53 here, as with a full image, would miss the
    // first four special blocks.
    for (long long b = 44; b < 50; b++) want.push_back({1, b, 1});
    for (long long b = 50; b < 64; b++) want.push_back({1, b, 0});
    EXPECT_EQ(Selections(), want);
    ASSERT_FALSE(fx.PowerUp(AdiLists()));
    EXPECT_TRUE(host.failures.empty());
    const Sockets got = fx.ProgramAll();
    const auto phys = fx.TranslateAll();
    for (int d = 0; d < 4; d++) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const AdiSocket& s = kAdi[d];
        // The logical numbers move with the image size, but the physical special blocks stay those
        // of the full image, since they depend only on the RBA and its bad blocks.
        for (u32 i = 0; i < 6; i++) EXPECT_EQ(phys[d][44 + i], s.special[i]) << i;
        for (u32 l = 8; l < 44; l++) ASSERT_EQ(At(got, d, AdiDest(s, l), 0), fx.ImagePage(l, 0)) << l;
        EXPECT_EQ(ReadPcb(At(got, d, s.special[2], 0)).signature, "ULOCKPCH");
        EXPECT_EQ(ReadPcb(At(got, d, s.special[4], 0)).signature, "LOCKPCHD");
        EXPECT_EQ(ReadMap(At(got, d, s.special[2], 4), 48), s.unlockedMap);
        EXPECT_EQ(ReadMap(At(got, d, s.special[4], 4), 48), s.lockedMap);
        for (u32 b = 44; b < 48; b++) EXPECT_TRUE(At(got, d, b, 0).empty()) << b;
    }
}

TEST_F(AdiTest, RegistryRow) {
    ExpectRegistryRow(172, "XSR with ADI solution", "..\\BBMgr_ADI_XSR", &BBMgr_ADI_XSR::Construct);
}

// ---------------------------------------------------------------------------
// 262: three special blocks, the "PARTI" page, the sector code on 1024-word
// pages.

struct ThreeSocket {
    std::vector<u32> bad;
    u32 upcb1, upcb2, lpcb;
    Pairs unlockedMap, lockedMap;
};
// The two UPCBs and the unlocked replacements go up from block 48, and the LPCB and the locked
// replacements come down from 63. On DUT 3 blocks 63 and 61 are bad, so the LPCB is 62 and blocks
// 10 and 11 go to 60 and 59. Block 1 on DUT 4 lies below the user area and still takes a
// replacement and a record in the locked map.
const ThreeSocket kThree[4] = {
    {{}, 48, 49, 63, {}, {}},
    {{5, 30, 48}, 49, 50, 63, {{30, 51}}, {{5, 62}}},
    {{10, 11, 61, 63}, 48, 49, 62, {}, {{10, 60}, {11, 59}}},
    {{1, 25, 26, 50}, 48, 49, 63, {{25, 51}, {26, 52}}, {{1, 62}}},
};

class XsrTest : public XsrSixTest {
protected:
    // As with 172, partitions and format must be set before Build. The layout stays a parameter so
    // that the refusal cases can pass a bad one.
    SchemeFixture& Build262(const SchemeGeometry& g, const Layout& lay = kLayout) {
        SchemeFixture& fx = Make(g, lay);
        SetPartitions(3);
        host.SetOption("Partition Table Format start size", 0);
        fx.Build(262);
        return fx;
    }
};
class XsrPagesTest : public XsrTest, public ::testing::WithParamInterface<GeoCase> {};

// Checks translation, user data, control pages and, on 1024-word pages, the code of each sector
// written to UPCB #1 and the LPCB.
TEST_P(XsrPagesTest, ControlPagesAndSectorCodes) {
    const GeoCase& c = GetParam();
    host.SetHostFlag(HOST_FLAG_BYTE_SWAP, c.setting8);
    SchemeFixture& fx = Build262(c.geo);
    BadLists bad;
    for (int d = 0; d < 4; d++) bad[d] = kThree[d].bad;
    ASSERT_FALSE(fx.PowerUp(bad));
    const Sockets got = fx.ProgramAll();
    // A second pass over the same fixture shows that the page contents do not depend on state left
    // by the first.
    const Sockets again = fx.ProgramAll();
    const SchemeGeometry& g = c.geo;
    const bool swapped = g.data_width == 16 && c.setting8 == 0;
    const u32 u = UserBlocks(), ppb = g.pages_per_block;
    // Read and verify stop at the user blocks here, while programming goes on to logical u, u + 1
    // and u + 2.
    EXPECT_EQ(fx.scheme()->NumBlocksReadGet(), u);
    const auto phys = fx.TranslateAll();
    for (int d = 0; d < 4; d++) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const ThreeSocket& s = kThree[d];
        EXPECT_EQ(phys[d][u], s.upcb1);
        EXPECT_EQ(phys[d][u + 1], s.upcb2);
        EXPECT_EQ(phys[d][u + 2], s.lpcb);
        for (u32 l = 0; l < u; l++) {
            // Following the maps in one loop cannot chain, because each replacement is in the RBA
            // and the bad blocks listed in the maps are below it.
            u32 dest = lay_.uba + l;
            for (const Pairs* m : {&s.unlockedMap, &s.lockedMap})
                for (auto& pr : *m)
                    if (pr.first == dest) dest = pr.second;
            ASSERT_EQ(At(got, d, dest, 0), fx.ImagePage(l, 0)) << l;
        }
        // UPCB #2 stays erased, on every pass.
        for (u32 p = 0; p < ppb; p++) {
            EXPECT_TRUE(AllFF(At(got, d, s.upcb2, p)));
            EXPECT_TRUE(AllFF(At(again, d, s.upcb2, p)));
        }
        // Unlike its namesake in the 172 test, this takes a physical block number.
        auto page = [&](u32 block, u32 p) { return Unswapped(At(got, d, block, p), swapped); };
        const bool large = g.page_size == 1024;
        const std::vector<u8> up = page(s.upcb1, 0), lp = page(s.lpcb, 0);
        EXPECT_EQ(ReadPcb(up).block, s.upcb2);
        EXPECT_EQ(ReadPcb(lp).block, s.lpcb);
        // Same positions as for 172: the table 1024 and the map 2048 main bytes into the LPCB.
        const std::vector<u8> xp = large ? lp : page(s.lpcb, g.data_width == 8 ? 2 : 1);
        const size_t at = large ? 1024 : 0;
        EXPECT_EQ(Bytes(xp, at, 12),
                  (std::vector<u8>{0x50, 0x41, 0x52, 0x54, 0x49, 0, 0, 0, 0x00, 0x10, 0x01, 0x00}));
        const PartView v = ReadParti(xp, at, 0x00);
        EXPECT_EQ(v.count, 3u);
        EXPECT_TRUE(v.tailIs);  // 0x00 from byte 64 on
        const u32 mapPage = large ? 1 : g.data_width == 8 ? 4 : 2;
        const std::vector<u8> um = page(s.upcb1, mapPage), lm = page(s.lpcb, mapPage);
        // The two maps differ in the third header byte, 01 for unlocked and 00 for locked, so a
        // map written to the wrong block shows up even when both are empty.
        EXPECT_EQ(Hex4(um.data()), "FE FC 01 00");
        EXPECT_EQ(Hex4(lm.data()), "FE FC 00 00");
        EXPECT_EQ(ReadMap(um, 48), s.unlockedMap);
        EXPECT_EQ(ReadMap(lm, 48), s.lockedMap);
        if (!large) continue;
        // Sectors 2-3 of the UPCB's page 0 are the marked sectors, written
        // as they stand (the control buffers alone are swapped).
        const std::vector<u8>& upRaw = At(got, d, s.upcb1, 0);
        for (int k = 2; k < 4; k++) {
            std::vector<u8> marked(512, 0xFF);
            marked[4] = 0x01;
            marked[5] = 0xF8;
            marked[6] = marked[7] = 0x00;
            EXPECT_EQ(Bytes(upRaw, 512 * k, 512), marked);
            // The first byte of each 16-byte chunk is counted as 0, so for sector 2 this is byte
            // 2048 + 32 + 4 = 2084.
            EXPECT_EQ(upRaw[2048 + 16 * k + 4], 0xFE);
        }
        // Every sector of every delivered special page carries its code:
        // e1 e0 FF e2, over the sector as it lies on the device.
        for (u32 block : {s.upcb1, s.lpcb})
            for (u32 p = 0; p < 2; p++) {
                // Must stay raw. Undoing the exchange first would alter the data the code was
                // computed over and the order of the code bytes.
                const std::vector<u8>& raw = At(got, d, block, p);
                for (int k = 0; k < 4; k++) {
                    const std::vector<u8> e = RefCodeWords16(raw.data() + 512 * k);
                    EXPECT_EQ(Bytes(raw, 2048 + 16 * k + 8, 4), (std::vector<u8>{e[1], e[0], 0xFF, e[2]}))
                        << block << "/" << p << "/" << k;
                }
            }
    }
}
INSTANTIATE_TEST_SUITE_P(Geometries, XsrPagesTest,
                         ::testing::Values(GeoCase{kX8Small, 0}, GeoCase{kX16Small, 0}, GeoCase{kX16Large, 0},
                                           GeoCase{kX16Large, 1}),
                         GeoName);

TEST_F(XsrTest, SectorCodeValuesAndRefusals) {
    std::vector<u8> d(512, 0), o(4);
    d[0] = 0x01;
    // Same two probes as for GetECC, with the code in bytes 0, 1 and 3 and 0xFF in byte 2. The
    // first and the last bit again give complementary code bytes, 6A against 95 in the last one.
    BBMgr_Samsung_GBBM2_XSR::SectorECC(d.data(), 0xFF, o.data());
    EXPECT_EQ(o, (std::vector<u8>{0xAA, 0xAA, 0xFF, 0x6A}));
    d[0] = 0;
    d[511] = 0x80;
    BBMgr_Samsung_GBBM2_XSR::SectorECC(d.data(), 0xFF, o.data());
    EXPECT_EQ(o, (std::vector<u8>{0x55, 0x55, 0xFF, 0x95}));

    ExpectRegistryRow(262, "Samsung GBBM2 XSR", "..\\BBMgr_Samsung_GBBM2_XSR", &BBMgr_Samsung_GBBM2_XSR::Construct);
    // Pages of 2048 words are refused before anything is built.
    HostError e = Raised([&] { Build262(Geo("x16_2048", 2048, 64, 4, 16)); });
    EXPECT_EQ(e.errClass, ERR_ALGO_UNSUPPORTED);
    EXPECT_EQ(e.msg, "Under development.");
    // Drops the refused fixture before Make sets up another one for the second refusal.
    fx_.reset();
    host.SetOption("RBA area: Number of blocks", 2);
    // 62 + 2 = 64 keeps the RBA at the device end, so its length is the only fault.
    Make(kX8Small, {2, 20, 62, 2});
    SetPartitions(3);
    e = Raised([&] { fx_->Build(262); });
    EXPECT_EQ(e.msg, "RBA area of 2 blocks is too small for the 3 special blocks");
    EXPECT_TRUE(Selections().empty());
}

struct XsrInitCase {
    const char* name;
    SchemeGeometry geo;
    Layout lay;
    std::string msg;
};
void PrintTo(const XsrInitCase& c, std::ostream* os) { *os << c.name; }
class XsrInitTest : public XsrTest, public ::testing::WithParamInterface<XsrInitCase> {};

// Like the 172 refusals, but each fault is expressed by the geometry or the layout alone, with no
// change to single options.
TEST_P(XsrInitTest, RefusedBeforeAnyBlockIsSelected) {
    const XsrInitCase& c = GetParam();
    HostError e = Raised([&] { Build262(c.geo, c.lay); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    EXPECT_EQ(e.msg, c.msg);
    EXPECT_EQ(e.file, "..\\BBMgr_Samsung_GBBM2_XSR");
    EXPECT_TRUE(Selections().empty());
}
// The user area starts at 6 in the case that uses this, so 6 + 16 = 22 blocks would be needed.
const SchemeGeometry kImg21 = {"img21", 64, 21, 8, 8, 512, 16, 8};
// In UbaInRba the unlocked start of 55 is inside the RBA as well, so that case also shows that the
// UBA start is checked before it.
INSTANTIATE_TEST_SUITE_P(
    Refusals, XsrInitTest,
    ::testing::Values(XsrInitCase{"ImageBeyondTheDevice", kImg65, kLayout, "Image blks exceed device blks"},
                      XsrInitCase{"UbaBeyondTheDevice", kX8Small, {64, 20, 48, 16}, "UBA area exceeds device size."},
                      XsrInitCase{"RbaBeyondTheDevice", kX8Small, {2, 20, 50, 16}, "RBA area exceeds device size."},
                      XsrInitCase{"RbaNotAtTheEnd", kX8Small, {2, 20, 40, 16},
                                  "RBA area is not at the end of the device"},
                      XsrInitCase{"UbaInRba", kX8Small, {50, 55, 48, 16}, "UBA start block is in RBA area."},
                      XsrInitCase{"UnlockedBelowUba", kX8Small, {10, 5, 48, 16},
                                  "Start of second partition is below UBA start"},
                      XsrInitCase{"UnlockedInRba", kX8Small, {2, 48, 48, 16},
                                  "Start of second partition overlaps with RBA area"},
                      XsrInitCase{"ImageBelowUbaPlusRba", kImg21, {6, 20, 48, 16},
                                  "Image blks (21) are fewer than UBA start plus RBA blocks (22)"}),
    [](const ::testing::TestParamInfo<XsrInitCase>& i) { return std::string(i.param.name); });

// One socket over its map (128 records in the one-sector map) or over the
// reserve (more listed blocks than the RBA replaces) fails alone with its
// text; the others get their user blocks where the translation says, the
// maps on flash naming the same replacements, and their PCB pages.
struct LimitCase {
    u32 id;
    const char* name;
    SchemeGeometry geo;
    Layout lay;
    // Zero-based, and must be 0 or 1: sockets 2 and 3 get fixed lists of their own in the test.
    int dut;
    u32 listed;  // consecutive blocks listed from block 30 on that socket
    std::string text;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.id << "_" << c.name; }
class XsrLimitTest : public XsrSixTest, public ::testing::WithParamInterface<LimitCase> {};

// Relies on the translation for the expected places instead of a table, then checks that the
// translation is sound and that flash and maps agree with it.
TEST_P(XsrLimitTest, OneSocketOverItsLimitFailsAlone) {
    const LimitCase& c = GetParam();
    SchemeFixture& fx = Make(c.geo, c.lay);
    host.SetOption("Partition Table Format start size", 0);
    // 172: no UBA, a boot loader of 3 blocks; 262: the user area from UBA.
    const bool adi = c.id == 172;
    if (adi) {
        host.ClearOption("UBA area: Start block");
        host.SetOption("BootCode SizeBlock", 3);
    }
    SetPartitions(adi ? 2 : 3);
    fx.Build(c.id);
    // Number of special blocks, and the positions of the first UPCB and the LPCB among them: 2 and
    // 4 of six for 172, 0 and 2 of three for 262.
    const u32 special = adi ? 6 : 3, upcb = adi ? 2 : 0, lpcb = adi ? 4 : 2;
    // First logical special block. With 64 blocks this is 54 - 6 = 48 for 172.
    const u32 userEnd = fx.scheme()->NumBlocksProgGet() - special;  // logical
    // For 172 the comparison starts after the boot area, where logical and device numbers agree.
    // For 262 logical 0 is the first block of the user area.
    const u32 uba = adi ? 8 : c.lay.uba, firstLogical = adi ? 8 : 0;
    BadLists bad;
    // One locked block, one unlocked block and one in the RBA, so the healthy sockets exercise
    // both maps and a shifted reserve.
    bad[2] = {10, 30, c.lay.rbaStart + 2};
    bad[3] = {12, 13, c.lay.unlocked + 1};
    for (u32 b = 30; b < 30 + c.listed; b++) bad[c.dut].push_back(b);
    ASSERT_FALSE(fx.PowerUp(bad));
    ASSERT_EQ(host.failures.size(), 1u);
    // Only the overloaded socket's bit may be set. A wider mask would mean that a healthy socket
    // was dropped with it.
    EXPECT_EQ(host.failures[0].dutMask, 1u << c.dut);
    EXPECT_TRUE(LogHas(host, c.text));
    const Sockets got = fx.ProgramAll();
    const auto phys = fx.TranslateAll();
    for (int d = 0; d < 4; d++) {
        if (d == c.dut) continue;
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        std::set<u32> used;
        for (u32 l = firstLogical; l < userEnd; l++) {
            const u32 to = phys[d][l];
            // No user block may land on a listed bad block, and the set below makes sure that no
            // two share a destination.
            EXPECT_EQ(std::count(bad[d].begin(), bad[d].end(), to), 0) << l;
            EXPECT_TRUE(used.insert(to).second) << l;
            ASSERT_EQ(At(got, d, to, 0), fx.ImagePage(l, 0)) << l;
        }
        // The maps name each listed user block's replacement.
        const u32 mapPage = 4;
        // The control blocks are found through the translation too, since their physical place
        // differs with the bad RBA blocks.
        Pairs onFlash = ReadMap(At(got, d, phys[d][userEnd + upcb], mapPage), c.lay.rbaStart);
        const Pairs locked = ReadMap(At(got, d, phys[d][userEnd + lpcb], mapPage), c.lay.rbaStart);
        // Both maps are joined and sorted because the expected list is built without splitting it
        // at the unlocked start.
        onFlash.insert(onFlash.end(), locked.begin(), locked.end());
        std::sort(onFlash.begin(), onFlash.end());
        Pairs want;
        for (u32 b : bad[d])
            if (b >= uba && b < c.lay.rbaStart) want.push_back({b, phys[d][b - uba + firstLogical]});
        std::sort(want.begin(), want.end());
        EXPECT_EQ(onFlash, want);
        EXPECT_EQ(ReadPcb(At(got, d, phys[d][userEnd + upcb], 0)).signature, "ULOCKPCH");
        EXPECT_EQ(ReadPcb(At(got, d, phys[d][userEnd + lpcb], 0)).signature, "LOCKPCHD");
    }
}
// 256 blocks allow an RBA of 160, large enough to replace 128 bad blocks, so the map cases reach
// the limit of 127 records and not that of the reserve.
const SchemeGeometry kX8Small256 = Geo("x8_512_256blk", 512, 16, 8, 8, 256);
// The reserve cases list one block more than the RBA can replace: 16 - 6 = 10 against 11 for 172,
// and 16 - 3 = 13 against 14 for 262.
INSTANTIATE_TEST_SUITE_P(
    Limits, XsrLimitTest,
    ::testing::Values(LimitCase{172, "map", kX8Small256, {0, 20, 96, 160}, 0, 128,
                                "Map table is too small for 128 blocks on DUT1 \n"},
                      LimitCase{172, "reserve", kX8Small, {0, 20, 48, 16}, 1, 11,
                                "To many bad blocks on Skt3, need:12 blocks"},
                      LimitCase{262, "map", kX8Small256, {2, 20, 96, 160}, 0, 128,
                                "Map table is too small for 128 blocks on DUT1 \n"},
                      LimitCase{262, "reserve", kX8Small, {2, 20, 48, 16}, 1, 14,
                                "To many bad blocks on Skt3, need:15 blocks"}),
    [](const ::testing::TestParamInfo<LimitCase>& i) {
        // The id is part of the name because "map" and "reserve" occur once for each scheme and
        // test names must be unique.
        return std::to_string(i.param.id) + "_" + i.param.name;
    });

}  // namespace
