// "TI X-Loader and FFX3.0" (id 141) through the scheme interface: the two
// boot images skipping their bad blocks into their paddings, the file
// system's replacements from the sequential reserve, and the BMP pages with
// this target's header fields and relative entries, read back by the tests'
// own reader.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "bbm_schemes/vendor_fs/BBMgr_TI_XL_FFX3.h"
#include "tests/bbm_schemes/vendor_fs/FlashFxBmpReader.h"
#include "tests/bbm_schemes/vendor_fs/SequentialCases.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/support/HostErrorExpect.h"

namespace {

using namespace seqcases;

// 256 blocks, a reserve of 8 (248 .. 255, the record's most listed bad
// blocks); image 1 in blocks 2 .. 7 (4 blocks and 2 of padding), image 2 in
// 8 .. 15 (6 and 2), the file system from 16; an image of 40 blocks puts the
// BMP copies at logical 32 and 33.
SchemeGeometry Geo(const char* name, u32 mainWords, u32 spareWords, u8 width, u32 imgBlocks = 40) {
    return {name, 256, imgBlocks, 4, 8, mainWords, spareWords, width};
}
const SchemeGeometry kX16 = Geo("x16_1024_32", 1024, 32, 16);
const SchemeGeometry kLarge8 = Geo("x8_2048_64", 2048, 64, 8);
const SchemeGeometry kSmall8 = Geo("x8_512_16", 512, 16, 8);
const u32 kBmpStart = kTiBmpStart;

void SetPartitions(SimHost& host, u32 s1, u32 s2, u32 fs, u32 n1, u32 n2) {
    host.SetOption("TI Parition: 1st Image Start Block", s1);
    host.SetOption("TI Partition: 2nd Image Start Block", s2);
    host.SetOption("TI Partition: FS Image Start Block", fs);
    host.SetOption("TI Partition: 1st Image Code Size (blocks)", n1);
    host.SetOption("TI Partition: 2nd Image Code Size (blocks)", n2);
}

class TiXlFfx3Test : public VendorFsTest, public ::testing::WithParamInterface<std::pair<SchemeGeometry, int>> {};

TEST_P(TiXlFfx3Test, ImagesFileSystemAndBmpPages) {
    const SchemeGeometry& g = GetParam().first;
    host.SetHostFlag(8, GetParam().second);
    SetPartitions(host, 2, 8, kFs, 4, 6);
    SchemeFixture& fx = Make(g);
    fx.Build(141);
    EXPECT_TRUE(LogHas(host, "1st ptn, start at blk #2, total #4 blks\n"));
    EXPECT_TRUE(LogHas(host, "2nd ptn, start at blk #8, total #6 blks\n"));
    EXPECT_TRUE(LogHas(host, "FFX ptn, start at blk #16\n"));
    for (u32 b : {6u, 7u, 14u, 15u}) EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
    EXPECT_FALSE(fx.scheme()->HasSpecialBBmark());
    EXPECT_EQ(fx.scheme()->NumBlocksProgGet(), kBmpStart + 2);
    BadLists bad;
    for (int d = 0; d < 4; d++) bad[d] = kTi[d].bad;
    ASSERT_FALSE(fx.PowerUp(bad));
    EXPECT_TRUE(host.failures.empty());
    const Sockets got = fx.ProgramAll();
    const bool wide = g.data_width == 16;
    for (int d = 0; d < 4; d++) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const SocketCase& s = kTi[d];
        EXPECT_TRUE(got[d].rewrites.empty());
        for (u32 l = 0; l < kBmpStart; l++) {
            if (TiPadding(l)) continue;
            ASSERT_EQ(At(got, d, TiDest(s.bad, s.repl, l), 3), fx.ImagePage(l, 3)) << l;
        }
        const std::vector<u32> want = Entries(s, g.MainBytes());
        for (u32 c = 0; c < 2; c++) {
            const BmpView v = ReadBmp(At(got, d, s.bmpPhy + c, 0), g.MainBytes(), wide);
            EXPECT_TRUE(v.signature);
            EXPECT_TRUE(v.parity);
            EXPECT_TRUE(v.spareErased);
            EXPECT_EQ(v.copyFlag, c ? 0xFFFF : 0);
            // D = 3 per 128 blocks of the 240-block file system; A the rest.
            EXPECT_EQ(v.D(), 5);
            EXPECT_EQ(v.A(), 235u);
            EXPECT_EQ(v.B(), (u16)(g.page_size * 4));
            EXPECT_EQ(v.entries, want) << c;
            for (u32 i = 0; i < v.entries.size(); i++)
                if (v.entries[i] != kFree && v.entries[i] != kBad && v.entries[i] != kCopy) {
                    EXPECT_EQ(Ones(v.entries[i]) % 2, 1);
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, TiXlFfx3Test,
                         ::testing::Values(std::make_pair(kX16, 0), std::make_pair(kX16, 1), std::make_pair(kLarge8, 0),
                                           std::make_pair(kSmall8, 0)),
                         [](const ::testing::TestParamInfo<std::pair<SchemeGeometry, int>>& i) {
                             return i.param.first.name + "_swap" + std::to_string(i.param.second);
                         });

// The defaults on a 4096-block x16 part: D = 92 (bit 15 set), A = 3839 (bit
// 31 clear), B the low 16 bits of 65536 words per block, 0 with bit 15 set.
TEST_F(TiXlFfx3Test, DefaultsOnTheFourThousandBlockPart) {
    SchemeFixture& fx = Make({"x16_4096", 4096, 4096, 64, 80, 1024, 32, 16}, false);
    fx.Build(141);
    EXPECT_TRUE(LogHas(host, "1st ptn, start at blk #0, total #52 blks\n"));
    EXPECT_TRUE(LogHas(host, "2nd ptn, start at blk #53, total #56 blks\n"));
    EXPECT_TRUE(LogHas(host, "FFX ptn, start at blk #165\n"));
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 52));
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 109));
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 164));
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 165));
    ASSERT_FALSE(fx.PowerUp({{{10}, {}, {}, {}}}));
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(51, phys);
    EXPECT_EQ(phys[0], 52u);  // image 1 uses its one padding block
    EXPECT_EQ(phys[1], 51u);
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    ImagePageInfo slice{};
    fx.scheme()->PageDataGet(4096 - 80, 0, mode, data, slice);
    ASSERT_NE(data[0], nullptr);
    const BmpView v = ReadBmp(std::vector<u8>(data[0], data[0] + 2112), 2048, true);
    EXPECT_EQ(v.d, 0x8000 | 92);
    EXPECT_EQ(v.a, 3839u);
    EXPECT_EQ(v.b, 0x8000);
}

// Image bad blocks beyond a padding, or any below a nonzero image 1 start,
// fail that socket alone with the image's line (its padding and the socket
// number); it gets no image block and nothing of the reserve, the others are
// built.
TEST_F(TiXlFfx3Test, ImagePaddingExhaustedFailsThatSocket) {
    SetPartitions(host, 2, 8, kFs, 4, 6);
    SchemeFixture& fx = Make(kLarge8);
    fx.Build(141);
    const BadLists bad = {{{2, 3, 4}, {1}, {9, 10, 11}, {6, 7, 14, 15}}};
    ASSERT_FALSE(fx.PowerUp(bad));
    EXPECT_TRUE(host.errors.empty());
    ASSERT_EQ(host.failures.size(), 3u);
    for (int d = 0; d < 3; d++) {
        EXPECT_EQ(host.failures[d].dutMask, 1 << d);
        EXPECT_EQ(host.failures[d].op, AlgorithmTypes::READ);
    }
    EXPECT_TRUE(LogHas(host, "There are too many bad blocks in Image 1 on the device need:2 blocks of padding on DUT4 \n"));
    EXPECT_TRUE(LogHas(host, "There are too many bad blocks in Image 1 on the device need:2 blocks of padding on DUT3 \n"));
    EXPECT_TRUE(LogHas(host, "There are too many bad blocks in Image 2 on the device need:2 blocks of padding on DUT2 \n"));
    const Sockets got = fx.ProgramAll();
    for (int d = 0; d < 3; d++)
        for (const auto& p : got[d].pages) EXPECT_TRUE(p.first.first >= kFs && p.first.first < 248) << d << " " << p.first.first;
    // Bad blocks in the paddings alone cost nothing.
    EXPECT_TRUE(ReadBmp(At(got, 3, 254, 0), 2048, false).signature);
    EXPECT_EQ(At(got, 3, 13, 0), fx.ImagePage(13, 0));

    host.SetDutFailAnswer(0);
    EXPECT_TRUE(fx.PowerUp(bad));
}

// Layouts refused at Initialize, before any block is selected.
struct Refusal {
    const char* name;
    SchemeGeometry geo;
    u32 s1, s2, fs, n1, n2;
    const char* msg;
};
class TiXlFfx3RefusalTest : public VendorFsTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TiXlFfx3RefusalTest, RefusedWithItsText) {
    const Refusal& r = GetParam();
    SetPartitions(host, r.s1, r.s2, r.fs, r.n1, r.n2);
    SchemeFixture& fx = Make(r.geo);
    const size_t outstanding = host.HostMemOutstanding();
    const int commits = host.commits;
    EXPECT_HOST_ERROR(fx.Build(141), ERR_ALGO_FAIL, r.msg);
    EXPECT_EQ(host.commits, commits);
    EXPECT_EQ(host.HostMemOutstanding(), outstanding);
    for (u32 b = 0; b < 20; b++) EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TiXlFfx3RefusalTest,
    ::testing::Values(
        Refusal{"WrongOrder", kLarge8, 8, 2, kFs, 4, 6, "Image 1 followed by 2 then File System"},
        Refusal{"FsBeforeImage2", kLarge8, 2, 8, 8, 4, 6, "Image 1 followed by 2 then File System"},
        Refusal{"Image1LargerThanItsRange", kLarge8, 2, 8, kFs, 7, 6, "1st image of 7 blocks exceeds the 6 blocks of its range"},
        Refusal{"Image2LargerThanItsRange", kLarge8, 2, 8, kFs, 4, 9, "2nd image of 9 blocks exceeds the 8 blocks of its range"},
        Refusal{"FsStartAtTheBmpBlocks", kLarge8, 2, 8, 32, 4, 6,
                "FS start block 32 leaves no file system below the BMP blocks at 32"},
        Refusal{"ImageSmallerThanTheReserve", Geo("x8", 2048, 64, 8, 7), 0, 1, 2, 1, 1,
                "Image blks (7) fewer than reserved blks (8)"},
        Refusal{"ReserveBeyondTheMap", {"x8_512", 256, 200, 4, 121, 512, 16, 8}, 2, 8, kFs, 4, 6,
                "Reserved area of 121 blocks exceeds the 120 entries of the block map"}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// The host refusing the block maps' memory.
TEST_F(TiXlFfx3Test, NoMemoryForTheBlockMaps) {
    SetPartitions(host, 2, 8, kFs, 4, 6);
    SchemeFixture& fx = Make(kLarge8);
    host.FailHostMemAfter(host.CallCount("HostMemAlloc") + 1);
    EXPECT_HOST_ERROR(fx.Build(141), ERR_ALGO_FAIL, "Malloc is not successful.");
    host.FailHostMemAfter(0);
}

TEST_F(TiXlFfx3Test, RegistryRow) {
    ExpectRegistryRow(141, "TI X-Loader and FFX3.0", "..\\BBMgr_TI_XL_FFX3", &BBMgr_TI_XL_FFX3::Construct);
}

}  // namespace
