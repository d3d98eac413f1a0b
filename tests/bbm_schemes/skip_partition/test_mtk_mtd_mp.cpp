// The packed image partitions at physical starts (213): the skip counted
// from block 0 of the device, so bad blocks of earlier partitions move the
// later ones.
#include <gtest/gtest.h>

#include "bbm_schemes/skip_partition/BBMgr_MTK_MTD_MP.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

struct MtdPart {
    u32 phys, size;  // bytes; phys kNone: no start option
};

void SetMtd(SimHost& host, const std::vector<MtdPart>& parts) {
    for (u32 i = 0; i < parts.size(); ++i) {
        const std::string n = "Partition " + std::to_string(i);
        if (parts[i].phys != kNone) host.SetOption(n + " Physical Start", parts[i].phys);
        host.SetOption(n + " Data Size", parts[i].size);
    }
}

// One DUT's physical block of each image block: the block's place in its
// partition counted from the partition's start, skipped over the DUT's bad
// blocks from block 0.
std::vector<u32> MtdModel(u32 dev, const std::vector<std::array<u32, 3>>& parts /* phys, data start, size in blocks */,
                          const std::vector<u32>& bad) {
    std::vector<u32> m(dev, kNone);
    for (const auto& p : parts)
        for (u32 i = 0; i < p[2]; ++i) m[p[1] + i] = RefSkip(bad, p[0] + i);
    return m;
}

class MtdScheme : public LmTestEnv {};

TEST_F(MtdScheme, FourSocketsPackedPartitions) {
    // Four pages of 2048 bytes per block: B = 8192. Partition 2 has a data
    // size but no start: unused, its four blocks still move partition 3.
    const u32 B = 8192;
    const std::vector<MtdPart> parts = {{0, 10 * B}, {20 * B, 8 * B}, {kNone, 4 * B}, {40 * B, 6 * B + B / 2}};
    const std::vector<std::array<u32, 3>> blocks = {{0, 0, 10}, {20, 10, 8}, {40, 22, 6}};
    const BadLists bad = {{{}, {5}, {20, 21}, {9, 41, 42}}};
    SchemeFixture fx(host, Large8Layout(64, 8));
    SetMtd(host, parts);
    fx.Build(213);
    std::set<u32> data;
    for (const auto& p : blocks)
        for (u32 i = 0; i < p[2]; ++i) data.insert(p[1] + i);
    ExpectSelection(host, 64, data);
    EXPECT_TRUE(LogHas(host, "Partition #3: PhyStartBlock#40, DataStartBlock#22, DataBlocks#6\n"));
    EXPECT_FALSE(LogHas(host, "Partition #2: PhyStartBlock#-1, DataStartBlock#18, DataBlocks#4\n"));
    EXPECT_TRUE(LogHas(host, "Please note data blocks should be continuously allocated, NO padding data!!!!\n"));

    EXPECT_FALSE(fx.PowerUp(bad));
    const auto sockets = fx.ProgramAll();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        ExpectPlacement(fx, sockets[d], MtdModel(64, blocks, bad[d]), data, "DUT " + std::to_string(d + 1));
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(10, phys);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{20, 21, 22, 21}));
    EXPECT_HOST_ERROR(fx.scheme()->BlockNumTranslate(18, phys), ERR_OUT_OF_RANGE, nullptr);
}

TEST_F(MtdScheme, TwoPartitionsWithAndWithoutBadBlock5) {
    // 2048 main bytes, 64 pages: B = 131072. Partition 0: blocks 0 .. 9;
    // partition 1: 20 blocks from block 100.
    const u32 B = 131072;
    for (bool with_bad : {false, true}) {
        SchemeFixture fx(host, SchemeGeometries::Large8(128, 128, 8));
        SetMtd(host, {{0, 10 * B}, {100 * B, 20 * B}});
        fx.Build(213);
        EXPECT_TRUE(LogHas(host, "Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#10\n"));
        EXPECT_TRUE(LogHas(host, "Partition #1: PhyStartBlock#100, DataStartBlock#10, DataBlocks#20\n"));
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 29));
        EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 30));
        EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 127));
        fx.PowerUp({{with_bad ? std::vector<u32>{5} : std::vector<u32>{}, {}, {}, {}}});
        const std::pair<u32, u32> want[] = {{5, with_bad ? 6u : 5u},
                                            {9, with_bad ? 10u : 9u},
                                            {10, with_bad ? 101u : 100u},
                                            {29, with_bad ? 120u : 119u}};
        for (const auto& w : want) {
            u32 phys[4];
            fx.scheme()->BlockNumTranslate(w.first, phys);
            EXPECT_EQ(phys[0], w.second) << "logical " << w.first;
            EXPECT_EQ(phys[1], w.first < 10 ? w.first : w.first + 90) << "logical " << w.first;
        }
    }
}

TEST_F(MtdScheme, PartialBlocksAndTheDeviceEnd) {
    const u32 B = 8192;
    SchemeFixture fx(host, Large8Layout(64, 8));
    // One and a half blocks of data are one block; partition 1 starts at
    // the last block, so its second data block lies beyond the device.
    SetMtd(host, {{0, B + B / 2}, {63 * B, 2 * B}});
    fx.Build(213);
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 0));
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 2));
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 3));
    fx.PowerUp({});
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(1, phys);
    EXPECT_EQ(phys[0], 63u);
    EXPECT_HOST_ERROR(fx.scheme()->BlockNumTranslate(2, phys), ERR_OUT_OF_RANGE, nullptr);
    // A bad block before it pushes the last block past the end.
    fx.PowerUp({{{}, {}, {7}, {}}});
    EXPECT_HOST_ERROR(fx.scheme()->BlockNumTranslate(1, phys), ERR_OUT_OF_RANGE, nullptr);
}

TEST_F(MtdScheme, WithoutPartitionsNothingIsProgrammed) {
    SchemeFixture fx(host, Large8Layout(32, 4));
    fx.Build(213);
    ExpectSelection(host, 32, {});
}

}  // namespace
