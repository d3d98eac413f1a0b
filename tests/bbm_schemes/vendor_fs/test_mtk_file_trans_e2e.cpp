// Schemes 99 and 157 end to end: whole jobs on the simulated programmer,
// four sockets with their own factory bad blocks; each device read back,
// every logical block where the tests' model puts it and the built pages as
// the target reads them. On the x16 part the pattern page's code covers the
// bad-block mark word, so those jobs run without the algorithm's check of
// the image's marks.
#include <string>
#include <vector>

#include "tests/bbm_schemes/vendor_fs/MtkFileTransCase.h"
#include "tests/support/StdNandFixture.h"

namespace {

using namespace mtkft;

struct Case {
    std::string name;
    bool fdm45;
    bool x16;
    bool fota = false;  // FDM 4.5's FOTA layout with its chain, version 1
};

class MtkFileTransJobTest : public StdNandTest, public ::testing::WithParamInterface<Case> {};

TEST_P(MtkFileTransJobTest, EverySocketGetsItsPlacementAndItsPages) {
    const Case& k = GetParam();
    Config c = FileTrans();
    if (k.fota) {
        // Partition 4 after 3's last block, 5 six blocks after 4's first.
        c.fdm45 = true;
        c.feature = 0;
        c.parts = {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 3, 1, 0, 0}, {7, 3, 1, 0, 6},
                   {10, 2, 1, 1, 0}, {12, 1, 1, 2, 0}, {20, 256, 0, 0, 10}};
        c.table.clear();
        for (u32 i = 0; i < 10; ++i) c.table.push_back(3 * i);
    } else if (k.fdm45) {
        c.fdm45 = true;
        c.version = 2;
        for (Part& p : c.parts) p.max = p.code ? 0 : p.flag;
        c.parts[3].flag = 0;
    }
    const u32 blocks = 540, img_blocks = 40;
    Boot(k.x16 ? TestDevices::X16(blocks) : TestDevices::Large8(blocks), k.fdm45 ? 157 : 99);
    const SchemeGeometry g = {"job", blocks, img_blocks, dev.geometry.pagesPerBlock, 24, dev.geometry.mainUnits,
                              dev.geometry.spareUnits, (u8)dev.geometry.busWidth};
    for (int d = 0; d < 4; ++d)
        for (u32 b : kBad[d]) Dut(d).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(img_blocks);
    WriteTable(image, g, c);
    SetOptions(host(), c);
    if (k.x16) host().SetOption("Check BB Marker In DataFile", 0);
    RunJob(image);
    ExpectJobPassed();
    const u32 fs = Fs(c).start, lb = Logical(c);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const Model m = Place(c, blocks, kBad[d]);
        EXPECT_EQ(Dut(d).Page(m.map[0], 0), BootPage(ImagePage(image, 0, 0), g, c, m));
        for (u32 r = 0; r < Regions(c); ++r)
            EXPECT_EQ(Dut(d).Page(m.map[fs + lb + r], 0), PatternPage(ImagePage(image, fs + lb + r, 0), g, c, m, r));
        if (k.fota) {
            const Bytes head = Dut(d).Page(m.map[2], 0);
            ASSERT_FALSE(head.empty());
            EXPECT_EQ(std::string(head.begin(), head.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
        }
        // Code and file-system blocks hold the image where no page is built
        // (the FOTA block's page 1 is its space page).
        for (u32 l = 1; l < 12; ++l)
            if (!k.fota || l != 2) { EXPECT_EQ(Dut(d).Page(m.map[l], 1), ImagePage(image, l, 1)) << l; }
        for (u32 l = fs; l < fs + lb; ++l) {
            EXPECT_EQ(Dut(d).Page(m.map[l], 0), ImagePage(image, l, 0)) << l;
            EXPECT_EQ(Dut(d).Page(m.map[l], g.pages_per_block - 1), ImagePage(image, l, g.pages_per_block - 1)) << l;
        }
        for (u32 b : kBad[d]) EXPECT_TRUE(Dut(d).PageErased(b, 2)) << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, MtkFileTransJobTest,
                         ::testing::Values(Case{"file_trans_large8", false, false}, Case{"fdm45_v2_large8", true, false},
                                           Case{"file_trans_x16", false, true},
                                           Case{"fdm45_fota_v1_x16", true, true, true}),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace
