// "FlashFX Pro 3.0 with MarvelECC" (id 142) through the scheme interface:
// the sequential reserve allocation and the six-byte sector codes of the BMP
// pages, read back by the tests' own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v3_MVECC.h"
#include "ecc/Hamming.h"
#include "tests/bbm_schemes/vendor_fs/DbbmReader.h"
#include "tests/bbm_schemes/vendor_fs/FlashFxBmpReader.h"
#include "tests/bbm_schemes/vendor_fs/SequentialCases.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/support/HostErrorExpect.h"

namespace {

using namespace seqcases;

SchemeGeometry Geo(const char* name, u32 mainWords, u32 spareWords, u8 width, u32 blocks = 256,
                   u32 imgBlocks = 24) {
    return {name, blocks, imgBlocks, 4, 8, mainWords, spareWords, width};
}
const SchemeGeometry kX16 = Geo("x16_1024_32", 1024, 32, 16);
const SchemeGeometry kLarge8 = Geo("x8_2048_64", 2048, 64, 8);
// 256 blocks: a reserve of 6 (250 .. 255), BMP copies at logical 18 and 19.
const u32 kBmpStart = 18;

class DatalightMvEccTest : public VendorFsTest, public ::testing::WithParamInterface<std::pair<SchemeGeometry, int>> {};

// Every socket: replacements and map as the sequential allocation gives
// them, the 3.0 header, and one six-byte code per sector at spare 40 + 6k
// over the page image (the rest of the spare area erased).
TEST_P(DatalightMvEccTest, SequentialMapAndSectorCodes) {
    const SchemeGeometry& g = GetParam().first;
    host.SetHostFlag(8, GetParam().second);
    SchemeFixture& fx = Make(g);
    fx.Build(142);
    BadLists bad;
    for (int d = 0; d < 4; d++) bad[d] = kMvEcc[d].bad;
    ASSERT_FALSE(fx.PowerUp(bad));
    EXPECT_TRUE(host.failures.empty());
    const Sockets got = fx.ProgramAll();
    const bool wide = g.data_width == 16;
    for (int d = 0; d < 4; d++) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const SocketCase& s = kMvEcc[d];
        EXPECT_TRUE(got[d].rewrites.empty());
        for (u32 l = 0; l < kBmpStart; l++) {
            const auto r = s.repl.find(l);
            ASSERT_EQ(At(got, d, r == s.repl.end() ? l : r->second, 2), fx.ImagePage(l, 2)) << l;
        }
        const std::vector<u32> want = Entries(s, 2048);
        for (u32 c = 0; c < 2; c++) {
            const std::vector<u8> raw = At(got, d, s.bmpPhy + c, 0);
            ASSERT_EQ(raw.size(), g.PageBytes()) << c;
            const BmpView v = ReadBmp(raw, 2048, wide);
            EXPECT_TRUE(v.signature);
            EXPECT_TRUE(v.parity);
            EXPECT_EQ(v.copyFlag, c ? 0xFFFF : 0);
            EXPECT_EQ(v.A(), 250u);
            EXPECT_EQ(v.D(), 6u);
            EXPECT_EQ(v.entries, want) << c;
            const std::vector<u8> image = PageImage(raw, wide);
            std::vector<u8> spare(64, 0xFF);
            for (u32 k = 0; k < 4; k++) ECC_Monahans_6BYTE(image.data() + 512 * k, spare.data() + 40 + 6 * k, wide ? 2 : 1);
            EXPECT_EQ(std::vector<u8>(image.begin() + 2048, image.end()), spare) << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, DatalightMvEccTest,
                         ::testing::Values(std::make_pair(kX16, 0), std::make_pair(kX16, 1), std::make_pair(kLarge8, 0)),
                         [](const ::testing::TestParamInfo<std::pair<SchemeGeometry, int>>& i) {
                             return i.param.first.name + "_swap" + std::to_string(i.param.second);
                         });

// The 3.0 layout's socket failures: R - 1 bad blocks; bad blocks at the top
// that leave no pair; a reserve used up by bad reserve blocks on the way.
// Each fails that socket alone, which gets no BMP page.
TEST_F(DatalightMvEccTest, SocketsTheReserveCannotServeFailAlone) {
    SchemeFixture& fx = Make(kLarge8);
    fx.Build(142);
    const BadLists bad = {{{1, 3, 5, 7, 9}, {250, 252, 254}, {1, 2, 3, 254}, {4}}};
    ASSERT_FALSE(fx.PowerUp(bad));
    EXPECT_TRUE(host.errors.empty());
    ASSERT_EQ(host.failures.size(), 3u);
    for (int d = 0; d < 3; d++) EXPECT_EQ(host.failures[d].dutMask, 1 << d);
    EXPECT_TRUE(LogHas(host, "Reserved block array too small, need:5 blocks on DUT1 \n"));
    EXPECT_TRUE(LogHas(host, "Reserved block array has no room for BMP copies on DUT2 \n"));
    EXPECT_TRUE(LogHas(host, "BlockMapGenerate found too many blocks!\n"));
    const Sockets got = fx.ProgramAll();
    for (int d = 0; d < 3; d++)
        for (u32 b = 250; b < 256; b++) EXPECT_TRUE(At(got, d, b, 0).empty()) << d << " " << b;
    EXPECT_EQ(ReadBmp(At(got, 3, 254, 0), 2048, false).entries[2], kRepl | 4);
    EXPECT_EQ(At(got, 3, 253, 1), fx.ImagePage(4, 1));
}

// A spare area without room for the codes, and a reserve beyond the map,
// are refused at Initialize.
TEST_F(DatalightMvEccTest, UnsupportedGeometries) {
    SchemeFixture& fx = Make(Geo("x8_512_16", 512, 16, 8));
    const int commits = host.commits;
    EXPECT_HOST_ERROR(fx.Build(142), ERR_ALGO_UNSUPPORTED,
                      "Spare area of 16 bytes cannot hold the sector codes: 46 bytes needed");
    EXPECT_HOST_ERROR(Make(Geo("x8_2048_60", 2048, 60, 8)).Build(142), ERR_ALGO_UNSUPPORTED,
                      "Spare area of 60 bytes cannot hold the sector codes: 64 bytes needed");
    EXPECT_HOST_ERROR(Make(Geo("x8_2048_64", 2048, 64, 8, 22000, 600)).Build(142), ERR_ALGO_FAIL,
                      "Reserved area of 515 blocks exceeds the 504 entries of the block map");
    EXPECT_EQ(host.commits, commits);
}

TEST_F(DatalightMvEccTest, RegistryRow) {
    ExpectRegistryRow(142, "FlashFX Pro 3.0 with MarvelECC", "..\\BBMgr_Datalight_v3_MVECC",
                      &BBMgrDatalight_v3MVECC::Construct);
}

}  // namespace
