// Whole jobs under the SMP variants on four sockets with different factory
// bad blocks: none; inside a partition; inside 215's special range; more
// than partition 2 can absorb (that socket fails alone and is left
// untouched). Every device block is checked against the test's own model.
#include <set>

#include "tests/bbm_schemes/skip_partition/PartitionJobCheck.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"

using namespace PartModel;

namespace {

// 32 blocks: partition 1 = 0 .. 3 with 2 data blocks, partition 2 = 4 .. 15
// with 10, partition 3 = 16 .. 31 with 10; 215's special range 18 .. 23.
const std::vector<Part> kParts = {{0, 3, 2}, {4, 15, 10}, {16, 31, 10}};
const std::vector<u32> kBad[4] = {{}, {6}, {19}, {5, 9, 13}};
constexpr u32 kSpecialStart = 18, kSpecialEnd = 23;

// Pair placement of one partition for scheme 215, written from its
// description: inside the special range two logical blocks take the next
// two neighbouring good blocks.
std::vector<u32> PairMap(const std::vector<u32>& bad) {
    std::vector<u32> m = Map(32, kParts, bad);
    auto isBad = [&](u32 b) { return std::count(bad.begin(), bad.end(), b) != 0; };
    const Part& p = kParts[2];
    u32 cand = p.start;
    for (u32 k = p.start; k <= p.end;) {
        if (k >= kSpecialStart && k <= kSpecialEnd) {
            while (isBad(cand) || isBad(cand + 1)) cand += 2;
            m[k++] = cand++;
            m[k++] = cand++;
        } else {
            while (isBad(cand)) ++cand;
            m[k++] = cand++;
        }
    }
    for (u32& e : m)
        if (e != kNone && e >= 32) e = kNone;
    return m;
}

struct SmpJob {
    const char* name;
    TestDevice (*device)(u32);
    u32 scheme;
};

class SmpVariantJob : public PartitionJobTest, public ::testing::WithParamInterface<SmpJob> {};

TEST_P(SmpVariantJob, FourSocketsAsTheModelPlacesThem) {
    const SmpJob& c = GetParam();
    Boot(c.device(32), c.scheme);
    const u32 P = dev.geometry.pagesPerBlock;
    host().SetOption("SMP Partition Number", 3);
    for (u32 n = 1; n <= 3; ++n) {
        const std::string base = "SMP Partition " + std::to_string(n) + " ";
        host().SetOption(base + "Start", kParts[n - 1].start * P);
        host().SetOption(base + "End", kParts[n - 1].end * P + P - 1);
        host().SetOption(base + "Length", kParts[n - 1].len * P);
    }
    host().SetOption("SWP: Special Range Start Block", kSpecialStart);
    host().SetOption("SWP: Special Range End Block", kSpecialEnd);
    MarkBad(kBad);
    std::vector<u8> image = MakeImage(32);
    RunJob(image);
    ExpectJobPassed();
    // Partition 2 has room for two bad blocks; DUT 4 has three.
    EXPECT_EQ(ReadFailMasks(), std::vector<u8>{0x8});
    EXPECT_TRUE(LogHas(host(), "Not enough blocks in partition 1 on DUT1 \n"));

    // The program selection: 120 selects partition 1 but its last block;
    // 149 leaves partition 1's reserve to the host (all selected); 215
    // selects only the partitions' data.
    std::set<u32> selected = DataBlocks(kParts);
    if (c.scheme == 120) selected.insert(2);
    if (c.scheme == 149) selected.insert({2, 3});
    for (int k = 0; k < 3; ++k) {
        const std::vector<u32> map = c.scheme == 215 ? PairMap(kBad[k]) : Map(32, kParts, kBad[k]);
        ExpectDevice(k, image, FromMap(map, selected, c.scheme == 120 ? 3 : kNone), kBad[k], 32);
    }
    // The socket that ran short took no part in the job.
    ExpectDevice(3, image, {}, kBad[3], 32);
    if (c.scheme == 215) {
        // DUT 3's bad block 19 costs the pair 18/19: logical 18 .. 23 go
        // to 20 .. 25.
        EXPECT_EQ(Dut(2).Page(20, 0), ImagePage(image, 18, 0));
        EXPECT_EQ(Dut(2).Page(25, 0), ImagePage(image, 23, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SmpVariantJob,
                         ::testing::Values(SmpJob{"Boot120_X16", TestDevices::X16, 120},
                                           SmpJob{"Boot120_Large8", TestDevices::Large8, 120},
                                           SmpJob{"NoOmap149_X16", TestDevices::X16, 149},
                                           SmpJob{"NoOmap149_Large8", TestDevices::Large8, 149},
                                           SmpJob{"Pairs215_X16", TestDevices::X16, 215},
                                           SmpJob{"Pairs215_Large8", TestDevices::Large8, 215}),
                         [](const ::testing::TestParamInfo<SmpJob>& i) { return std::string(i.param.name); });

}  // namespace
