// Whole jobs on the simulated programmer under the EFS schemes (9, 56, 43)
// and the NComputing partition scheme (182): four sockets with different
// factory bad blocks (none; inside a partition; at partitions' ends; more
// than a partition or the padding can absorb), every device block checked
// against an independent placement model.
#include <cstring>

#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/StdNandFixture.h"

using namespace PartModel;

namespace {

class LayoutJob : public StdNandTest {
protected:
    // Marks the bad blocks, runs erase, program and verify, and checks that
    // only `failing` failed (READ, as the scheme reports it) with `text`.
    void Run(const std::vector<u32> (&bad)[4], std::vector<u8>& image, u8 failing,
             const std::string& text) {
        for (int k = 0; k < 4; k++)
            for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
        RunJob(image);
        EXPECT_EQ(eraseResult, 0);
        EXPECT_EQ(programResult, 0);
        EXPECT_EQ(verifyResult, 0);
        for (const auto& e : host().errors)
            ADD_FAILURE() << "error " << e.errClass << " " << e.file << ":" << e.line << " " << e.msg;
        ASSERT_EQ(host().failures.size(), 1u);
        EXPECT_EQ(host().failures[0].op, AlgorithmTypes::READ);
        EXPECT_EQ(host().failures[0].dutMask, failing);
        EXPECT_TRUE(LogHas(host(), text)) << text;
    }
    // Every selected logical block's pages at its model block; every other
    // good block erased but those in `kept`, which keep what they held.
    void ExpectDevice(int k, const std::vector<u32>& map, const std::set<u32>& selected,
                      const std::vector<u32>& bad, const std::vector<u8>& image,
                      const std::set<u32>& kept = {}) {
        std::map<u32, u32> written;  // physical -> logical
        for (u32 b : selected)
            if (map[b] != kNone) written[map[b]] = b;
        for (u32 phys = 0; phys < 32; phys++) {
            if (std::count(bad.begin(), bad.end(), phys)) continue;
            const auto w = written.find(phys);
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; p++) {
                if (w != written.end())
                    ASSERT_EQ(Dut(k).Page(phys, p), ImagePage(image, w->second, p))
                        << "DUT " << k + 1 << " logical " << w->second << " physical " << phys << " page " << p;
                else if (kept.count(phys))
                    ASSERT_FALSE(Dut(k).PageErased(phys, p)) << "DUT " << k + 1 << " block " << phys;
                else
                    ASSERT_TRUE(Dut(k).PageErased(phys, p)) << "DUT " << k + 1 << " block " << phys << " page " << p;
            }
        }
    }
};

// ---- EFS: boot 8, image file system from 12, device file system from 14
// (padding 6), 24 image blocks on 32 with 8 kept for bad blocks ----

const u32 kBoot = 8, kImageFs = 12, kDeviceFs = 14, kBlocks = 24;

// Independent model: boot skipped from 0; padding none (scheme 43: skipping
// on after the boot partition while below the device FS start); the file
// system skipped from the device FS start.
std::vector<u32> EfsModel(u32 id, const std::vector<u32>& bad) {
    std::vector<u32> m(32, kNone);
    for (u32 k = 0; k < kBoot; ++k) m[k] = RefSkip(bad, k);
    if (id == 43) {
        const u32 from = m[kBoot - 1] + 1;
        for (u32 k = kBoot; k < kImageFs; ++k) {
            const u32 p = RefSkip(bad, from + k - kBoot, from);
            if (p < kDeviceFs) m[k] = p;
        }
    }
    for (u32 k = kImageFs; k < kBlocks; ++k) m[k] = RefSkip(bad, kDeviceFs + k - kImageFs, kDeviceFs);
    return m;
}

class EfsJob : public LayoutJob, public ::testing::WithParamInterface<std::pair<const char*, TestDevice (*)(u32)>> {};

TEST_P(EfsJob, FourSockets) {
    for (u32 id : {9u, 56u, 43u}) {
        SCOPED_TRACE(testing::Message() << "scheme " << id);
        Boot(GetParam().second(32), id);
        host().SetOption("BB: max allowed", 8);
        host().SetOption("EFS: Boot/Code Partition Size", kBoot);
        host().SetOption("EFS: Image Start block", kImageFs);
        host().SetOption("EFS: Device Start block", kDeviceFs);
        const std::vector<u32> bad[4] = {{}, {3, 5, 20}, {7, 13}, {1, 2, 3, 4, 5, 6, 9}};
        // Blocks 8 .. 11 of DUT 1 hold old data: scheme 43 takes them out of
        // the erase list (DUT 4's padding finds no block before the file
        // system), so they keep it.
        // Old data in the main area; the spare area (where the marks are)
        // erased.
        std::vector<u8> old(PageBytes(), 0xFF);
        std::fill(old.begin(), old.begin() + dev.geometry.mainUnits * dev.geometry.UnitBytes(), 0x5A);
        for (u32 b = 8; b < 12; ++b)
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; ++p) Dut(0).SetPage(b, p, old);
        std::vector<u8> image = MakeImage(kBlocks);
        Run(bad, image, 0x8,
            id == 56 ? "Reserved block array too small, need:7 blocks on DUT1 \n"
                     : "There are too many bad blocks before the FS start on the device need:6 "
                       "blocks of padding on DUT1 \n");
        std::set<u32> selected;
        for (u32 b = 0; b < kBlocks; ++b)
            if (b < kBoot || b >= kImageFs) selected.insert(b);
        for (int k = 0; k < 3; k++) {
            const std::set<u32> kept = id == 43 && k == 0 ? std::set<u32>{8, 9, 10, 11} : std::set<u32>{};
            ExpectDevice(k, EfsModel(id, bad[k]), selected, bad[k], image, kept);
        }
        // DUT 4 left the job at power-up: nothing written.
        for (u32 b = 0; b < 32; b++) {
            if (std::count(bad[3].begin(), bad[3].end(), b)) continue;
            EXPECT_TRUE(Dut(3).PageErased(b, 1)) << b;
        }
        TearDown();
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, EfsJob,
                         ::testing::Values(std::make_pair("X16", &TestDevices::X16),
                                           std::make_pair("Large8", &TestDevices::Large8)),
                         [](const ::testing::TestParamInfo<EfsJob::ParamType>& i) {
                             return std::string(i.param.first);
                         });

// ---- NComputing: partition 0 = 1 .. 8 written block for block (data
// 1 .. 7), partition 1 = 10 .. 19 (data 10 .. 15), partition 2 = 22 .. 31
// (data 22 .. 29) ----

const std::vector<Part> kNcParts = {{1, 8, 7}, {10, 19, 6}, {22, 31, 8}};

std::vector<u32> NcModel(const std::vector<u32>& bad) {
    std::vector<u32> m = Map(32, {kNcParts[1], kNcParts[2]}, bad);
    for (u32 i = kNcParts[0].start; i < kNcParts[0].end; ++i)
        m[i] = std::count(bad.begin(), bad.end(), i) ? kNone : i;
    return m;
}

class NcJob : public LayoutJob, public ::testing::WithParamInterface<std::pair<const char*, TestDevice (*)(u32)>> {};

TEST_P(NcJob, FourSockets) {
    Boot(GetParam().second(32), 182);
    host().SetOption("BB: max allowed", 8);
    host().SetOption("QMP Max Partitions", 3);
    host().SetOption("QMP Data Offset", 0);
    for (u32 i = 0; i < 3; ++i) {
        const std::string base = "QMP Partition " + std::to_string(i) + " ";
        host().SetOption(base + "Start", kNcParts[i].start);
        host().SetOption(base + "End", kNcParts[i].end);
        host().SetOption(base + "Length", kNcParts[i].len);
    }
    // The socket that runs short stays in the job, so its placement past
    // partition 1's end is checked too.
    host().removeFailedDuts = false;
    const std::vector<u32> bad[4] = {{}, {3, 14}, {8, 19}, {11, 12, 13, 14, 16}};
    std::vector<u8> image = MakeImage(32);
    Run(bad, image, 0x8, "Not enough blocks in partition 1 on DUT1 \n");
    for (int k = 0; k < 4; k++) ExpectDevice(k, NcModel(bad[k]), DataBlocks(kNcParts), bad[k], image);
    // DUT 4's last data block of partition 1 went into the gap, to block 20.
    EXPECT_EQ(Dut(3).Page(20, 0), ImagePage(image, 15, 0));
}

INSTANTIATE_TEST_SUITE_P(Devices, NcJob,
                         ::testing::Values(std::make_pair("X16", &TestDevices::X16),
                                           std::make_pair("Large8", &TestDevices::Large8)),
                         [](const ::testing::TestParamInfo<NcJob::ParamType>& i) {
                             return std::string(i.param.first);
                         });

}  // namespace
