// Whole jobs on the simulated programmer under the partition schemes and
// the skip scheme with a list page: four sockets with different factory bad
// blocks (none; inside a partition; at partitions' ends; more than
// partition 1 can absorb), then every device block is checked against the
// independent placement model.
#include <cstring>

#include "bbm_schemes/skip_partition/BBMgr_Skip_PalmOne.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/ecc/EccOracle.h"
#include "tests/support/HostLog.h"
#include "tests/support/StdNandFixture.h"

using namespace PartModel;

namespace {

// 32 blocks: partition 1 = blocks 1 .. 8 with 6 data blocks, partition 2 =
// 10 .. 19 with 8, partition 3 = 20 .. 31 with 10.
const std::vector<Part> kParts = {{1, 8, 6}, {10, 19, 8}, {20, 31, 10}};
const std::vector<u32> kBad[4] = {{}, {3, 14}, {8, 19}, {2, 4, 6}};

// The partition option families: "QMP Partition N" numbered from 1, the
// same in pages ("SMP"), numbered from 0 with a count and a data offset
// (v2.1), and "IMP Partition N".
enum class Options { Qmp, Smp, QmpV21, Imp };

struct JobCase {
    const char* name;
    TestDevice (*device)(u32);
    u32 scheme;
    Options options;
    bool pageCheck;  // bad blocks marked in main word 0 of page 1 (scheme 219)
    // Further spare units of the scheme's mark array that a bad block
    // carries its mark in (a block is good when any of them is erased).
    std::vector<u32> extraMarks = {};
};

class PartitionJob : public StdNandTest, public ::testing::WithParamInterface<JobCase> {
protected:
    void SetOptions(Options o) {
        if (o == Options::QmpV21) {
            host().SetOption("QMP Max Partitions", (u32)kParts.size());
            host().SetOption("QMP Data Offset", 0);
            for (u32 i = 0; i < kParts.size(); ++i) {
                const std::string base = "QMP Partition " + std::to_string(i) + " ";
                host().SetOption(base + "Start", kParts[i].start);
                host().SetOption(base + "End", kParts[i].end);
                host().SetOption(base + "Length", kParts[i].len);
            }
            return;
        }
        if (o == Options::Qmp || o == Options::Imp) {
            const std::string family = o == Options::Qmp ? "QMP" : "IMP";
            for (u32 n = 1; n <= 16; ++n) {
                const std::string base = family + " Partition " + std::to_string(n) + " ";
                const bool used = n <= kParts.size();
                host().SetOption(base + "Start", used ? kParts[n - 1].start : kNone);
                host().SetOption(base + "End", used ? kParts[n - 1].end : kNone);
                host().SetOption(base + "Length", used ? kParts[n - 1].len : kNone);
            }
            return;
        }
        // In pages: a page inside the first block, the last page of the end
        // block, the length rounded up to whole blocks.
        const u32 P = dev.geometry.pagesPerBlock;
        host().SetOption("SMP Partition Number", (u32)kParts.size());
        for (u32 n = 1; n <= kParts.size(); ++n) {
            const std::string base = "SMP Partition " + std::to_string(n) + " ";
            const Part& p = kParts[n - 1];
            host().SetOption(base + "Start", p.start * P + 3);
            host().SetOption(base + "End", p.end * P + P - 1);
            host().SetOption(base + "Length", (p.len - 1) * P + 1);
        }
    }
};

TEST_P(PartitionJob, EveryImageBlockInItsPartitionsGoodBlock) {
    const JobCase& c = GetParam();
    Boot(c.device(32), c.scheme);
    SetOptions(c.options);
    // The socket that runs out of room stays in the job, so its placement
    // past partition 1's end can be checked too.
    host().removeFailedDuts = false;
    const u32 mainUnits = dev.geometry.mainUnits;
    for (int k = 0; k < 4; k++) {
        for (u32 b : kBad[k]) {
            if (c.pageCheck) {
                Dut(k).SetPage(b, 1, std::vector<u8>(dev.geometry.UnitBytes(), 0x00));
            } else {
                Dut(k).PlaceBadBlockMark(b, dev.markUnit);
                // Scheme 129 checks spare bytes 0 and 53 of an 8-bit part: a
                // block is good when either is erased.
                if (c.scheme == 129 && dev.geometry.busWidth == 8) Dut(k).PlaceBadBlockMark(b, 53);
                for (u32 unit : c.extraMarks) Dut(k).PlaceBadBlockMark(b, unit);
            }
        }
    }
    if (c.pageCheck) host().SetOption("bad block detection", 1);
    std::vector<u8> image = MakeImage(32);
    RunJob(image, !c.pageCheck);
    EXPECT_EQ(eraseResult, 0);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(verifyResult, 0);
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.file << ":" << e.line << " " << e.msg;
    // Only DUT 4 fails: three bad blocks in partition 1, which has room for
    // two.
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().failures[0].dutMask, 0x8);

    const std::set<u32> selected = DataBlocks(kParts);
    for (int k = 0; k < 4; k++) {
        EXPECT_TRUE(Dut(k).faults.empty()) << "DUT " << k + 1 << ": " << Dut(k).faults.front();
        const std::vector<u32> map = Map(32, kParts, kBad[k]);
        std::map<u32, u32> written;  // physical -> logical
        for (u32 b : selected) written[map[b]] = b;
        for (u32 phys = 0; phys < 32; phys++) {
            const bool bad = std::count(kBad[k].begin(), kBad[k].end(), phys) != 0;
            auto w = written.find(phys);
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; p++) {
                if (w != written.end()) {
                    ASSERT_EQ(Dut(k).Page(phys, p), ImagePage(image, w->second, p))
                        << "DUT " << k + 1 << " logical " << w->second << " physical " << phys << " page " << p;
                } else if (!bad) {
                    ASSERT_TRUE(Dut(k).PageErased(phys, p)) << "DUT " << k + 1 << " block " << phys << " page " << p;
                }
            }
        }
        // The bad blocks keep their marks.
        for (u32 b : kBad[k]) {
            if (c.pageCheck)
                EXPECT_EQ(Dut(k).Unit(b, 1, 0), 0x0000) << b;
            else
                EXPECT_EQ(Dut(k).Unit(b, 0, mainUnits + dev.markUnit), 0x0000) << b;
        }
    }
    // DUT 4's last data block of partition 1 went past its end, to block 9.
    EXPECT_EQ(Dut(3).Page(9, 0), ImagePage(image, 6, 0));
}

// Reading back through the map: the read socket (DUT 1) returns each data
// block from its good block; blocks outside the partitions are skipped.
TEST_F(PartitionJob, ReadBackFollowsTheMap) {
    Boot(TestDevices::X16(32), 26);
    SetOptions(Options::Qmp);
    const std::vector<u32> bad = {3, 8, 25};
    for (u32 b : bad) Dut(0).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(32);
    RunJob(image);
    ASSERT_EQ(programResult, 0);
    ASSERT_EQ(verifyResult, 0);
    std::vector<u8> back(image.size(), 0);
    ImagePageInfo ri = Slice(back, 0, 32);
    host().SetCurrentOp(13);
    EXPECT_EQ(Read(ri), 0);
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    const std::vector<u32> map = Map(32, kParts, bad);
    for (u32 b : DataBlocks(kParts))
        for (u32 p = 0; p < dev.geometry.pagesPerBlock; p++)
            ASSERT_EQ(ImagePage(back, b, p), ImagePage(image, b, p)) << "logical " << b << " page " << p;
    const std::vector<u8> untouched(PageBytes(), 0);
    for (u32 b : {0u, 9u})
        for (u32 p = 0; p < dev.geometry.pagesPerBlock; p++)
            ASSERT_EQ(ImagePage(back, b, p), untouched) << "logical " << b << " page " << p;
    EXPECT_EQ(map[7], 9u);  // a reserve block read from past partition 1's end
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, PartitionJob,
    ::testing::Values(JobCase{"Qmp26_X16", TestDevices::X16, 26, Options::Qmp, false},
                      JobCase{"Qmp26_Large8", TestDevices::Large8, 26, Options::Qmp, false},
                      JobCase{"Qmp219_X16_PageCheck", TestDevices::X16, 219, Options::Qmp, true},
                      JobCase{"Qmp219_Large8_PageCheck", TestDevices::Large8, 219, Options::Qmp, true},
                      JobCase{"Generic116_X16", TestDevices::X16, 116, Options::Qmp, false},
                      JobCase{"Generic129_Large8", TestDevices::Large8, 129, Options::Qmp, false},
                      JobCase{"Smp66_X16", TestDevices::X16, 66, Options::Smp, false},
                      JobCase{"Smp66_Large8", TestDevices::Large8, 66, Options::Smp, false},
                      JobCase{"V21_115_X16", TestDevices::X16, 115, Options::QmpV21, false},
                      JobCase{"V21_266_Large8", TestDevices::Large8, 266, Options::QmpV21, false},
                      // Spare units 0 and 5.
                      JobCase{"Marvell105_X16", TestDevices::X16, 105, Options::Qmp, false, {5}},
                      JobCase{"Marvell105_Large8", TestDevices::Large8, 105, Options::Qmp, false, {5}},
                      // Large pages: spare words 0, 26 and 27 (bytes 0, 52 and 53).
                      JobCase{"Infinion136_X16", TestDevices::X16, 136, Options::Imp, false, {26, 27}},
                      JobCase{"Infinion136_Large8", TestDevices::Large8, 136, Options::Imp, false,
                              {52, 53}}),
    [](const ::testing::TestParamInfo<JobCase>& i) { return std::string(i.param.name); });

// Skip scheme 39: skip placement from block 0 and page 15 of logical block 0
// replaced by each socket's list page.
class ListPageJob : public StdNandTest, public ::testing::WithParamInterface<TestDevice (*)(u32)> {};

TEST_P(ListPageJob, ListPageAndSkipPlacementOnFourSockets) {
    Boot(GetParam()(32), 39);
    const std::vector<u32> bad[4] = {{}, {5, 20}, {1, 2, 3}, {7}};
    for (int k = 0; k < 4; k++)
        for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    const u32 blocks = 28;  // 32 less the four the skip keeps spare
    std::vector<u8> image = MakeImage(blocks);
    RunJob(image);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(verifyResult, 0);
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    EXPECT_TRUE(LogHas(host(), "Too many early bad blocks on Skt2"));

    // The main size counted in units: 2048 on the 8-bit part (CRC one byte
    // after it, clear of the mark at spare byte 0), 1024 on the x16 part
    // (CRC at byte 1024).
    const u32 m = dev.geometry.mainUnits;
    const u32 crcAt = m == 2048 ? m + 1 : m;
    for (int k = 0; k < 4; k++) {
        if (k == 2) continue;  // failed on its early bad blocks and left the job
        for (u32 b = 0; b < blocks; b++) {
            const u32 phys = RefSkip(bad[k], b);
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; p++) {
                const std::vector<u8> got = Dut(k).Page(phys, p);
                if (b == 0 && p == 15) {
                    EXPECT_EQ(GetBE32(&got[0]), 0xCEFAADBAu);
                    ASSERT_EQ(GetLE32(&got[4]), bad[k].size()) << "DUT " << k + 1;
                    for (size_t i = 0; i < bad[k].size(); i++) EXPECT_EQ(GetLE32(&got[8 + 4 * i]), bad[k][i]);
                    const u32 n = (u32)bad[k].size();
                    EXPECT_EQ(GetBE32(&got[8 + 4 * n]), 0xAFDEFECAu);
                    for (u32 i = 12 + 4 * n; i < got.size(); i++) {
                        if (i >= crcAt && i < crcAt + 4) continue;
                        ASSERT_EQ(got[i], 0xFF) << "DUT " << k + 1 << " byte " << i;
                    }
                    const u32 check = oracle::Crc32Bzip2(got.data(), m - 4) ^ GetBE32(&got[m - 4]);
                    EXPECT_EQ(GetLE32(&got[crcAt]), check) << "DUT " << k + 1;
                    continue;
                }
                ASSERT_EQ(got, ImagePage(image, b, p)) << "DUT " << k + 1 << " logical " << b << " page " << p;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ListPageJob, ::testing::Values(TestDevices::X16, TestDevices::Large8),
                         [](const ::testing::TestParamInfo<TestDevice (*)(u32)>& i) {
                             return std::string(i.index == 0 ? "X16" : "Large8");
                         });

}  // namespace
