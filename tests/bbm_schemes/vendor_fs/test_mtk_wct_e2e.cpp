// The MTK WCT schemes (178 and 185) end to end: whole jobs on the simulated
// programmer, four sockets with their own factory bad blocks; each device
// read back, every logical block where the tests' model puts it and the
// patched pages decoded as the target reads them.
#include <map>
#include <string>
#include <vector>

#include "tests/bbm_schemes/vendor_fs/MtkWctCase.h"
#include "tests/support/StdNandFixture.h"

namespace {

using namespace mtk;
using Bytes = std::vector<u8>;

struct Case {
    std::string name;
    u32 id;
    bool fmd5;
    bool x16;
    u32 feature = 2;  // FMD 4's layout
};

class MtkWctJobTest : public StdNandTest, public ::testing::WithParamInterface<Case> {
protected:
    SchemeGeometry Geo() const {
        return {"job", dev.geometry.blocks, kImage, dev.geometry.pagesPerBlock, 8, dev.geometry.mainUnits,
                dev.geometry.spareUnits, (u8)dev.geometry.busWidth};
    }
    static const u32 kImage = 40;
};

TEST_P(MtkWctJobTest, EverySocketGetsItsPlacementAndItsPages) {
    const Case& k = GetParam();
    const Config c = k.fmd5 ? Fmd5() : Fmd4(k.feature);
    const BadLists& bad = k.fmd5 ? kFmd5Bad : kFmd4Bad;
    const u32 blocks = k.fmd5 ? 64 : 560;
    Boot(k.x16 ? TestDevices::X16(blocks) : TestDevices::Large8(blocks), k.id);
    const SchemeGeometry g = Geo();
    for (int d = 0; d < 4; ++d)
        for (u32 b : bad[d]) Dut(d).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(kImage);
    WriteTables(image, c, g);
    SetOptions(host(), c, g);
    if (c.used_blocks)
        for (u32 b = c.used_blocks; b < blocks; ++b) host().SetBlockEnabled(1, b, false);
    RunJob(image);
    ExpectJobPassed();
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const Placement m = Model(c, g, bad[d]);
        auto view = [&](u32 l, u32 q) { return View(Dut(d).Page(m.phys[l], q), g); };
        // Blocks that carry no built page hold the image.
        for (u32 l : k.fmd5 ? std::vector<u32>{7, 10} : std::vector<u32>{5, 10}) {
            for (u32 q = 0; q < g.pages_per_block; ++q) ASSERT_EQ(Dut(d).Page(m.phys[l], q), ImagePage(image, l, q)) << l;
        }
        const Bytes boot = view(1, 0);
        EXPECT_EQ(Le16(boot, 50), (u16)m.phys[2]);
        EXPECT_TRUE(DataSpareOk(boot, g, c.ecc));
        if (c.feature == 3) {
            // The list page ends partition 1's block: partitions from 1, 4
            // also in entry 0.
            const Bytes list = view(4, g.pages_per_block - 1);
            EXPECT_EQ(Le32(list, 160), 5u);
            EXPECT_EQ(Le32(list, 8), m.phys[12]);
            for (u32 e = 1; e < 5; ++e) EXPECT_EQ(Le32(list, 16 * e + 8), m.phys[c.parts[1 + e].start]) << e;
            EXPECT_TRUE(DataSpareOk(list, g, c.ecc));
            EXPECT_EQ(Dut(d).Page(m.phys[4], 0), ImagePage(image, 4, 0));
            const Bytes bl = view(12, 0);
            for (u32 e = 0; e < 3; ++e) EXPECT_EQ(Le32(bl, 4 * e), m.phys[13 + e]) << e;
        } else {
            const u32 fota = k.fmd5 ? 5 : 4;
            const Bytes head = view(fota, 0);
            EXPECT_EQ(std::string(head.begin(), head.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
            const Bytes space = view(fota, 1);
            u32 sum = 0;
            for (u32 w = 0; w < 67; ++w) sum += Le32(space, 4 * w);
            EXPECT_EQ(Le32(space, 268), sum);
            EXPECT_EQ(Le32(space, 8), k.fmd5 ? m.ref[6] : m.phys[5]);
            if (!k.fmd5) { EXPECT_EQ(Le32(space, 8 + 12), m.phys[8]); }
        }
        if (k.fmd5) {
            // Region 0's mapping table holds the socket's replacements.
            const Bytes t0 = view(13, 0);
            // The later record of a block replaced twice wins.
            std::map<u32, u32> entry;
            for (const auto& r : m.records)
                if (r.region == 0) entry[r.k] = r.a;
            for (const auto& e : entry) EXPECT_EQ(Le16(t0, 2 * e.first), (u16)e.second) << e.first;
            EXPECT_TRUE(MapSpareOk(t0, g, true, 0));
            for (u32 l = 14; l < 17; ++l) EXPECT_EQ(Dut(d).Page(m.phys[l], 3), ImagePage(image, l, 3)) << l;
        } else {
            for (u32 r = 0; r < 2; ++r) {
                const Bytes pat = view(26 + r, 0);
                EXPECT_EQ(Le32(pat, 64), m.pattern_value[r]);
                EXPECT_TRUE(MapSpareOk(pat, g, false, m.pattern_value[r]));
            }
            for (u32 j = 0; j < c.table.size(); ++j)
                EXPECT_EQ(Dut(d).Page(m.phys[20 + j], 2), ImagePage(image, 20 + j, 2)) << j;
        }
        for (u32 b : bad[d]) EXPECT_TRUE(Dut(d).PageErased(b, 2)) << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, MtkWctJobTest,
                         ::testing::Values(Case{"wct_fmd4_x16", 178, false, true}, Case{"wct_fmd5_large8", 178, true, false},
                                           Case{"v306_fmd4_large8", 185, false, false},
                                           Case{"v306_fmd5_x16", 185, true, true},
                                           Case{"wct_fmd4_layout3_x16", 178, false, true, 3}),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace
