// The shared partition pieces as the later partition schemes use them
// directly: option names and readers, and the per-partition skip.
#include <gtest/gtest.h>

#include "bbm/BadBlockList.h"
#include "bbm_schemes/common/PartitionCore.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;
using namespace PartitionCore;

namespace {

TEST(PartitionCore, OptionNames) {
    EXPECT_STREQ(QmpOptionName(PART_FIELD_START, 1), "QMP Partition 1 Start");
    EXPECT_STREQ(QmpOptionName(PART_FIELD_LENGTH, 16), "QMP Partition 16 Length");
    EXPECT_STREQ(SmpOptionName(PART_FIELD_END, 28), "SMP Partition 28 End");
    EXPECT_EQ(QmpOptionName(PART_FIELD_START, 0), nullptr);
    EXPECT_EQ(QmpOptionName(PART_FIELD_START, 17), nullptr);
    EXPECT_EQ(SmpOptionName(PART_FIELD_START, 29), nullptr);
    char buf[12];
    PartitionOptionName(buf, sizeof buf, "QMP", 3, PART_FIELD_END);  // cut, terminated
    EXPECT_STREQ(buf, "QMP Partiti");
}

// Logical block start + i goes to the (i + 1)-th unlisted block at or after
// start, whatever the order of the list; only the listed records count.
TEST(PartitionCore, SkipMapPartitionMatchesTheModel) {
    const std::vector<u32> bad = {30, 12, 11, 3, 16, 17, 18};
    std::vector<BadBlockMgr::BadBlkTable> list;
    for (u32 b : bad) list.push_back({b, 0});
    list.push_back({13, 0});  // beyond the listed count: not read
    std::vector<u32> map(40, kNone);
    SkipMapPartition(map.data(), 10, 20, list.data(), (u32)bad.size());
    for (u32 k = 10; k <= 20; ++k) EXPECT_EQ(map[k], RefSkip(bad, k, 10)) << k;
    EXPECT_EQ(map[10], 10u);
    EXPECT_EQ(map[11], 13u);
    EXPECT_EQ(map[20], 25u);  // past the partition's end: 11 blocks on 9 good ones
    EXPECT_EQ(map[9], kNone);
    EXPECT_EQ(map[21], kNone);
    EXPECT_EQ(BadBlockList::CountInRange(list.data(), (u32)bad.size(), 10, 20), 5u);
}

class PartitionReaders : public LmTestEnv {};

// The family numbered from 0 with its names formatted on the fly; a
// missing option names itself and the caller's file.
TEST_F(PartitionReaders, QmpNumberedFromZero) {
    SchemeFixture fx(host, X16Layout(64, 4));
    BadBlockMgr* s = fx.Build(1);
    for (u32 i = 0; i < 3; ++i) {
        host.SetOption("QMP Partition " + std::to_string(i) + " Start", 10 * i);
        host.SetOption("QMP Partition " + std::to_string(i) + " End", 10 * i + 9);
        host.SetOption("QMP Partition " + std::to_string(i) + " Length", 5 + i);
    }
    u32 start[3], end[3], len[3], size[3];
    const PartitionArrays p{start, end, len, size, 3};
    ReadQmpPartitionsFrom(*s, p, 0, "..\\BBMgr_Test");
    EXPECT_EQ(start[2], 20u);
    EXPECT_EQ(end[1], 19u);
    EXPECT_EQ(len[2], 7u);
    EXPECT_EQ(size[0], 10u);
    host.ClearOption("QMP Partition 2 Length");
    EXPECT_HOST_ERROR(ReadQmpPartitionsFrom(*s, p, 0, "..\\BBMgr_Test"), ERR_ALGO_FAIL,
                      "Missing parameter: QMP Partition 2 Length");
    ASSERT_FALSE(host.errors.empty());
    EXPECT_EQ(host.errors.back().file, "..\\BBMgr_Test");
}

// A scheme's own placement replaces the skip inside each used partition;
// counting, the shortage report and the unmapped rest stay the core's.
TEST_F(PartitionReaders, MapPartitionsWithOwnPlacement) {
    SchemeFixture fx(host, X16Layout(32, 4));
    BadBlockMgr* s = fx.Build(1);
    fx.PowerUp({{{}, {5, 6, 7}, {}, {}}});
    u32 start[3] = {0, PART_UNUSED, 10}, end[3] = {7, PART_UNUSED, 19}, len[3] = {6, 0, 4};
    u32 size[3] = {8, 0, 10};
    const PartitionArrays p{start, end, len, size, 3};
    PerDutBlockMap map;
    map.Allocate(&host, 32, "..\\BBMgr_Test");
    u32 bad[4][3];
    std::vector<u32> seen;
    auto reverse = [](u32* m, u32 j, u32 first, u32 last, const BadBlockMgr::BadBlkTable*, u32,
                      void* ctx) {
        static_cast<std::vector<u32>*>(ctx)->push_back(j);
        for (u32 k = first; k <= last; ++k) m[k] = last - (k - first);
    };
    MapPartitions(*s, map, p, &bad[0][0], 3, "short %d %d\n", "..\\BBMgr_Test", reverse, &seen);
    EXPECT_EQ(seen, (std::vector<u32>{0, 2, 0, 2, 0, 2, 0, 2}));
    EXPECT_EQ(map[0][0], 7u);
    EXPECT_EQ(map[0][19], 10u);
    EXPECT_EQ(map[0][8], kNone);
    EXPECT_EQ(bad[1][0], 3u);
    EXPECT_TRUE(LogHas(host, "short 0 3\n"));
    EXPECT_EQ(ReadFailMasks(host), std::vector<u8>{0x2});
    map.Free();
}

}  // namespace
