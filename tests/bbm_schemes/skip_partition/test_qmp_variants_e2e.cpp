// Whole jobs under the QMP copies (153, 190, 217, 221), the on-chip ECC
// partition schemes (259, 257) and the XOR-remapped scheme (86) on four
// sockets with different factory bad blocks: none; inside a partition;
// inside partition 2, where 259's on-chip ECC area begins; more than
// partition 1 can absorb (that socket fails alone and is left untouched).
// Every device block is checked against the test's own model.
#include <set>

#include "tests/bbm_schemes/skip_partition/PartitionJobCheck.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"

using namespace PartModel;

namespace {

// Partition 1 = blocks 1 .. 8 with 6 data blocks, partition 2 = 10 .. 19
// with 8, partition 3 = 20 .. 31 with 10 (for 86 in remapped numbers).
const std::vector<Part> kParts = {{1, 8, 6}, {10, 19, 8}, {20, 31, 10}};
const std::vector<u32> kBad[4] = {{}, {3, 14}, {12, 25}, {2, 4, 6}};

struct QmpJob {
    const char* name;
    TestDevice (*device)(u32);
    u32 scheme;
    const char* shortage;  // DUT 4's line
    bool onChipEcc;        // some selected block is programmed with on-chip ECC
};

class QmpVariantJob : public PartitionJobTest, public ::testing::WithParamInterface<QmpJob> {
protected:
    void SetQmp() { PartModel::SetQmp(host(), kParts); }
};

TEST_P(QmpVariantJob, FourSocketsAsTheModelPlacesThem) {
    const QmpJob& c = GetParam();
    Boot(c.device(32), c.scheme, false, SimFpgaVariant::Streaming);
    SetQmp();
    if (c.scheme == 221) {
        // Partitions 5 on name their valid pages; there are only three.
        host().SetOption("QMP Partition 5 validpagecnt", 1);
    }
    MarkBad(kBad);
    std::vector<u8> image = MakeImage(32);
    RunJob(image);
    ExpectJobPassed();
    EXPECT_EQ(ReadFailMasks(), std::vector<u8>{0x8});
    EXPECT_TRUE(LogHas(host(), c.shortage)) << c.shortage;
    // The streamed mode is given up for blocks on the device's own ECC.
    EXPECT_EQ(LogHas(host(), "Disable TS as On-Chip ECC enabled.\n"), c.onChipEcc);
    for (int k = 0; k < 3; ++k) ExpectDevice(k, image, FromMap(Map(32, kParts, kBad[k]), DataBlocks(kParts)), kBad[k], 32);
    ExpectDevice(3, image, {}, kBad[3], 32);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, QmpVariantJob,
    ::testing::Values(
        QmpJob{"Mlc153_X16", TestDevices::X16, 153, "Not enough blocks in partition 0 on DUT1 \n", false},
        QmpJob{"Harman190_Large8", TestDevices::Large8, 190, "Not enough blocks in partition 0 on DUT1 \n", false},
        QmpJob{"Omap217_Large8", TestDevices::Large8, 217, "Not enough blocks in partition 0 on SKT 1 \n", false},
        QmpJob{"HarmanV2_221_X16", TestDevices::X16, 221, "Not enough blocks in partition 0 on DUT1 \n", false},
        QmpJob{"MixedEcc259_X16", TestDevices::X16, 259, "Not enough blocks in partition 0 on SKT 1 \n", true},
        QmpJob{"MixedEcc259_Large8", TestDevices::Large8, 259, "Not enough blocks in partition 0 on SKT 1 \n", true},
        QmpJob{"Iecc257_X16", TestDevices::X16, 257, "Not enough blocks in partition 0 on DUT1 \n", true}),
    [](const ::testing::TestParamInfo<QmpJob>& i) { return std::string(i.param.name); });

// Scheme 153: a blank image page is never programmed (the device page stays
// erased) and verify still compares it; a page with one written byte is
// programmed.
TEST_F(QmpVariantJob, BlankPagesStayErasedAndVerify) {
    Boot(TestDevices::X16(32), 153);
    SetQmp();
    std::vector<u8> image = MakeImage(32);
    const u32 pb = PageBytes();
    auto at = [&](u32 b, u32 p) { return image.begin() + ((size_t)b * dev.geometry.pagesPerBlock + p) * pb; };
    std::fill(at(2, 5), at(2, 5) + pb, 0xFF);
    std::fill(at(2, 6), at(2, 6) + pb, 0xFF);
    *(at(2, 6) + pb - 3) = 0x7F;
    RunJob(image);
    ExpectJobPassed();
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(Dut(k).PageErased(2, 5)) << k;
        EXPECT_EQ(Dut(k).Page(2, 6), ImagePage(image, 2, 6)) << k;
    }
    EXPECT_NE(RamlogText().find("Page Skip on Blk = 2, Page = 5\n"), std::string::npos);
    EXPECT_EQ(RamlogText().find("Page Skip on Blk = 2, Page = 6\n"), std::string::npos);
}

// Scheme 221: in partition 5's last data block the pages after the valid
// ones stay erased, and the job passes.
TEST_F(QmpVariantJob, ValidPagesOnly) {
    Boot(TestDevices::X16(32), 221);
    const std::vector<Part> parts = {{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}, {8, 15, 3}};
    PartModel::SetQmp(host(), parts);
    // Two whole blocks and 20 pages: pages 0 .. 20 of block 10 hold data.
    host().SetOption("QMP Partition 5 validpagecnt", 2 * 64 + 20);
    const std::vector<u32> bad[4] = {{}, {9}, {}, {}};
    MarkBad(bad);
    std::vector<u8> image = MakeImage(32);
    RunJob(image);
    ExpectJobPassed();
    std::vector<std::pair<u32, u32>> cut;
    for (u32 p = 21; p < 64; ++p) cut.push_back({10, p});
    for (int k = 0; k < 4; ++k)
        ExpectDevice(k, image, FromMap(Map(32, parts, bad[k]), DataBlocks(parts)), bad[k], 32, cut);
    EXPECT_EQ(Dut(1).Page(11, 20), ImagePage(image, 10, 20));
    EXPECT_TRUE(Dut(1).PageErased(11, 21));
}

// Scheme 257 names the table style but no table page: with "bad block
// detection" 1 the detection fails; with 2 it falls back to the marks and
// the job places the blocks as with the marks.
TEST_F(QmpVariantJob, IeccTableStyleFailsOrFallsBack) {
    for (const u32 detection : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "bad block detection " << detection);
        Boot(TestDevices::X16(32), 257);
        SetQmp();
        host().SetOption("bad block detection", detection);
        MarkBad(kBad);
        std::vector<u8> image = MakeImage(32);
        if (detection == 1) {
            // Every socket fails the detection, which ends the power-up.
            host().SetImage(image);
            Initialize();
            EXPECT_HOST_ERROR(PowerUp(), ERR_ALGO_FAIL, "Unknown error calling BadBlockMemUpdate");
            EXPECT_TRUE(LogHas(host(), "BB mark style As error met\n"));
            ASSERT_FALSE(host().failures.empty());
            EXPECT_EQ(host().failures[0].op, AlgorithmTypes::BADBLOCK);
            EXPECT_EQ(host().failures[0].dutMask, 0x0F);
        } else {
            RunJob(image);
            EXPECT_TRUE(LogHas(host(), "Use BBMARK_DEFAULT BB mark style As error met\n"));
            ExpectJobPassed();
            EXPECT_EQ(ReadFailMasks(), std::vector<u8>{0x8});
            for (int k = 0; k < 3; ++k)
                ExpectDevice(k, image, FromMap(Map(32, kParts, kBad[k]), DataBlocks(kParts)), kBad[k], 32);
        }
        TearDown();
    }
}

// Scheme 86 on a device of 1024 blocks of 128 KiB: remapped block m is
// physical block 992 + m for m below 32, so the partitions at remapped
// blocks 1 .. 31 lie at physical 993 .. 1023, and the bad blocks are listed
// by their physical numbers.
TEST_F(QmpVariantJob, XorRemappedJob) {
    Boot(TestDevices::X16(1024), 86);
    SetQmp();
    std::vector<u32> physBad[4];
    for (int k = 0; k < 4; ++k)
        for (u32 r : kBad[k]) physBad[k].push_back(992 + r);
    MarkBad(physBad);
    std::vector<u8> image = MakeImage(32);
    RunJob(image);
    ExpectJobPassed();
    EXPECT_EQ(ReadFailMasks(), std::vector<u8>{0x8});
    EXPECT_TRUE(LogHas(host(), "Not enough blocks in partition 0 on DUT1 \n"));
    for (int k = 0; k < 3; ++k) {
        // The model in remapped numbers, moved to the physical blocks.
        Placement placed;
        for (const auto& p : FromMap(Map(32, kParts, kBad[k]), DataBlocks(kParts))) placed[992 + p.first] = p.second;
        ExpectDevice(k, image, placed, physBad[k], 1024);
    }
    EXPECT_EQ(Dut(1).Page(992 + 4, 0), ImagePage(image, 3, 0));  // remapped 3 is bad on DUT 2
}

}  // namespace
