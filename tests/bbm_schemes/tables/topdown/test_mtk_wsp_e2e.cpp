// Scheme 148 "WSP NAND Training" end to end on the simulated programmer (a
// 16-bit part): four sockets with different factory bad blocks, user
// blocks at their model blocks, each socket's two table blocks read back
// as the target reads them, the reserve left to the replacements, and
// verify passing.
#include <algorithm>
#include <map>

#include "tests/bbm_schemes/tables/topdown/TopDownTestUtil.h"
#include "tests/bbm_schemes/tables/topdown/TopDownJob.h"

using namespace topdown_test;

namespace {

constexpr u32 D = 64, kTable = 8, kRba = D - kTable - 2;  // reserve 54 .. 63
const std::vector<u32> kBad[4] = {{3}, {5, 17, 63}, {}, {10, 11, 12, 54, 56}};

// Upward from the reserve's start, over its listed blocks.
std::vector<std::pair<u32, u32>> UpwardModel(const std::vector<u32>& bad) {
    std::vector<std::pair<u32, u32>> out;
    u32 next = kRba;
    for (u32 b : bad) {
        if (b >= kRba) continue;
        while (std::count(bad.begin(), bad.end(), next)) ++next;
        out.push_back({b, next++});
    }
    return out;
}

class MtkWspE2e : public TopDownJob {};

}  // namespace

TEST_F(MtkWspE2e, TablesPerSocketAndReplacementsFromTheReserve) {
    BootMarked(TestDevices::X16(D), 148, kBad, {{"Bad Block Table Size", kTable}, {"Bit Mask Table Size", 8}});
    std::vector<u8> image = MakeImage(D);
    RunJob(image);
    ExpectJobPassed();
    const u32 pages = dev.geometry.pagesPerBlock;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const auto model = UpwardModel(kBad[k]);
        std::map<u32, u32> phys;
        for (u32 L = 0; L < kRba; ++L) phys[L] = L;
        for (const auto& m : model) phys[m.first] = m.second;
        ExpectBlocksAt(k, image, phys, 9);
        std::vector<u32> tables;  // the two highest good blocks
        for (u32 b = D; b-- > 0 && tables.size() < 2;)
            if (!std::count(kBad[k].begin(), kBad[k].end(), b)) tables.push_back(b);
        const u32 next = model.empty() ? kRba : model.back().second + 1;
        Bytes mask(8, 0xFF);
        std::vector<u32> entries;
        for (const auto& m : model) {
            mask[m.first / 8] &= (u8)~(1u << (m.first % 8));
            entries.push_back(m.first);
        }
        for (int t = 0; t < 2; ++t) {
            const u32 logical = D - 1 - t, block = tables[t];
            const Bytes v0 = TargetView(Dut(k).Page(block, 0), true), v3 = TargetView(Dut(k).Page(block, 3), true),
                        v4 = TargetView(Dut(k).Page(block, 4), true);
            EXPECT_EQ(next, Le16(v0, 12)) << block;
            EXPECT_EQ(mask, Bytes(v3.begin(), v3.begin() + 8));
            EXPECT_EQ(entries, TableEntries(Bytes(v4.begin(), v4.begin() + 8)));
            for (const Bytes* v : {&v0, &v3, &v4}) EXPECT_TRUE(ParityHolds(*v, 2048));
            const Bytes img0 = TargetView(ImagePage(image, logical, 0), true);
            EXPECT_TRUE(std::equal(img0.begin() + 14, img0.begin() + 2048, v0.begin() + 14));
            for (u32 p : {1u, 2u, 5u, pages - 1}) EXPECT_EQ(ImagePage(image, logical, p), Dut(k).Page(block, p)) << p;
        }
        for (u32 b = kRba; b < D; ++b) {
            const bool used = std::any_of(model.begin(), model.end(), [&](const std::pair<u32, u32>& m) { return m.second == b; });
            if (!used && b != tables[0] && b != tables[1] && !std::count(kBad[k].begin(), kBad[k].end(), b)) {
                EXPECT_TRUE(Dut(k).PageErased(b, 0)) << b;
            }
        }
    }
}
