// The reserved-area table schemes (275 RBALGE25, 280 RBALGE22, 277 RBALGE14,
// 218 HYUNDAI) end to end on the simulated programmer: one job on four
// sockets with different factory bad blocks, every user block checked at
// the block an independent model of the reserve hands out, and each
// socket's table page and filler pages read back from the device and
// decoded.
#include <algorithm>
#include <map>
#include <set>

#include "tests/bbm_schemes/tables/RbaTestUtil.h"
#include "tests/support/StdNandFixture.h"

using namespace rba_test;

namespace {

typedef std::array<std::vector<u32>, 4> Lists;

// The reserve [low, top) handed out from top - 1 downward to the listed
// blocks below `below`, in ascending order, stepping over listed blocks.
struct AreaModel {
    std::map<u32, u32> repl;
    u32 stepped = 0;
    u32 next = 0;  // the candidate after the last replacement
};
AreaModel Area(std::vector<u32> bad, u32 below, u32 low, u32 top) {
    std::sort(bad.begin(), bad.end());
    const std::set<u32> listed(bad.begin(), bad.end());
    AreaModel m;
    u32 x = top - 1;
    for (u32 b : bad) {
        if (b >= below) continue;
        while (x >= low && listed.count(x)) {
            ++m.stepped;
            --x;
        }
        m.repl[b] = x--;
    }
    m.next = x;
    return m;
}

class RbaE2e : public StdNandTest {
protected:
    void Run(const TestDevice& d, u32 scheme, u32 imageBlocks, const Lists& bad) {
        Boot(d, scheme);
        for (int k = 0; k < 4; ++k)
            for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
        image = MakeImage(imageBlocks);
        RunJob(image);
        ExpectJobPassed();
    }
    u32 Ppb() const { return dev.geometry.pagesPerBlock; }
    u32 Main() const { return dev.geometry.PageBytes() - dev.geometry.spareUnits * dev.geometry.busWidth / 8; }
    void ExpectImageBlock(int k, u32 L, u32 P) {
        for (u32 p = 0; p < Ppb(); ++p)
            ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(P, p))
                << "DUT " << k + 1 << " logical " << L << " physical " << P << " page " << p;
    }
    std::vector<u8> image;
};

// RBALGE25 and RBALGE22: user blocks in place, two table copies found from
// the table block up and from below the reserve down.
struct Lge25Case {
    const char* name;
    u32 scheme, bbt, rba, blocks;
    Lists bad;
};
void PrintTo(const Lge25Case& c, std::ostream* os) { *os << c.name; }

class Lge25E2e : public RbaE2e, public ::testing::WithParamInterface<Lge25Case> {};

TEST_P(Lge25E2e, FourSocketsWithTheirTables) {
    const Lge25Case& c = GetParam();
    Run(TestDevices::Large8Pages(c.blocks, 2), c.scheme, c.bbt + 2, c.bad);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const std::set<u32> listed(c.bad[k].begin(), c.bad[k].end());
        const AreaModel m = Area(c.bad[k], c.rba, c.rba, c.blocks);
        for (u32 L = 0; L < c.bbt; ++L) ExpectImageBlock(k, L, m.repl.count(L) ? m.repl.at(L) : L);
        u32 main = c.bbt, dup = c.rba - 1;
        while (listed.count(main)) ++main;
        while (listed.count(dup)) --dup;
        u32 below = 0;
        for (u32 b : listed) below += b < c.bbt;
        for (u32 blk : {main, dup}) {
            const Bytes page = Dut(k).Page(blk, 0);
            const RbaTable t = DecodeTable(page, Main(), true);
            EXPECT_EQ(0x8192A5A7u, t.signature);
            EXPECT_EQ(below + m.stepped, t.count);
            EXPECT_EQ(m.next, t.redirect);
            std::vector<std::pair<u32, u32>> want(m.repl.begin(), m.repl.end());
            EXPECT_EQ(want, t.entries);
            EXPECT_TRUE(t.zeroFill);
            ExpectBchSectors(page, Main());
            const Bytes fill = Dut(k).Page(blk, 1);
            EXPECT_EQ(Bytes(Main(), 0x00), Bytes(fill.begin(), fill.begin() + Main()));
            ExpectBchSectors(fill, Main());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rba, Lge25E2e,
    ::testing::Values(Lge25Case{"RBALGE25", 275, 1976, 1984, 4096, {{{5, 100, 4095}, {}, {1976, 2000}, {7, 1980, 1983}}}},
                      Lge25Case{"RBALGE22", 280, 3952, 3968, 4096, {{{3952}, {3, 4094}, {}, {3953, 3967, 3966}}}}),
    [](const testing::TestParamInfo<Lge25Case>& i) { return std::string(i.param.name); });

// RBALGE14: user block m in physical m + 1, the table in block 0, on the
// 8-bit and the x16 part.
class Lge14E2e : public RbaE2e, public ::testing::WithParamInterface<bool> {};

TEST_P(Lge14E2e, FourSocketsWithTheirTables) {
    const u32 D = 1024;
    const Lists bad = {{{500, 1023}, {}, {1, 959, 960}, {2, 3, 4, 700}}};
    // The sectors run over the spare area's first bytes: the part's bad-block
    // mark lies in sector 3's free spare bytes (page byte 2096).
    TestDevice d = GetParam() ? TestDevices::X16Pages(D, 2) : TestDevices::Large8Pages(D, 2);
    d.markUnit = GetParam() ? 24 : 48;
    d.parms.BBMarkPos = 0x8000u | d.markUnit;
    Run(d, 277, 960, bad);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const AreaModel m = Area(bad[k], 960, 960, D);
        for (u32 L = 0; L < 959; ++L) ExpectImageBlock(k, L, m.repl.count(L + 1) ? m.repl.at(L + 1) : L + 1);
        const Bytes page = Dut(k).Page(0, 0);
        const Bytes t = SectorData(page, Main());
        const RbaTable table = DecodeTable(t, t.size(), false);
        EXPECT_EQ(0x8192A5A6u, table.signature);
        EXPECT_EQ(m.repl.size() + m.stepped, table.count);
        EXPECT_EQ(m.next, table.redirect);
        const std::vector<std::pair<u32, u32>> want(m.repl.begin(), m.repl.end());
        EXPECT_EQ(want, table.entries);
        EXPECT_TRUE(table.zeroFill);
        ExpectRs10Sectors(page, Main());
        const Bytes fill = Dut(k).Page(0, 1);
        EXPECT_EQ(Bytes(Main(), 0x00), SectorData(fill, Main()));
        ExpectRs10Sectors(fill, Main());
    }
}

INSTANTIATE_TEST_SUITE_P(Rba, Lge14E2e, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return std::string(i.param ? "X16" : "Large8"); });

// HYUNDAI on 1024 blocks: the table copies in blocks 1022 and 1023, the
// reserve handed out from 1021 down to 1003.
TEST_F(RbaE2e, HyundaiFourSockets) {
    const u32 D = 1024, bbt = D - 2;
    const Lists bad = {{{5, 1021}, {}, {0x80, 1010, 1019}, {3, 4, 1000}}};
    Run(TestDevices::Large8Pages(D, 2), 218, D, bad);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const AreaModel m = Area(bad[k], D - 21, D - 21, bbt);
        for (u32 L = 0; L < D - 22; ++L) ExpectImageBlock(k, L, m.repl.count(L) ? m.repl.at(L) : L);
        for (u32 blk : {bbt, bbt + 1}) {
            const Bytes page = Dut(k).Page(blk, 0);
            const HyTable t = DecodeHy(page, Main());
            EXPECT_TRUE(t.signature);
            EXPECT_EQ(m.repl.size() + m.stepped, t.count);
            std::vector<std::pair<u32, u32>> want;
            for (u32 b : bad[k]) want.push_back({b, m.repl.count(b) ? m.repl.at(b) : 0});
            EXPECT_EQ(want, t.entries);
            EXPECT_TRUE(t.erasedFill);
            ExpectHySpare(page, Main());
            EXPECT_EQ(ImagePage(image, blk, 1), Dut(k).Page(blk, 1));
        }
    }
}

}  // namespace
