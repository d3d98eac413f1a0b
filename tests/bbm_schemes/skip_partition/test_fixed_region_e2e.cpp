// Whole jobs on the simulated programmer under the fixed-region schemes:
// four sockets with different factory bad blocks, each device then checked
// block by block against a small placement model of the scheme.
#include <cstring>
#include <map>
#include <set>

#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/ByteOrder.h"
#include "tests/support/StdNandFixture.h"

using namespace PartModel;

namespace {

typedef std::array<std::vector<u32>, 4> DutBad;

class FixedRegionJob : public StdNandTest {
protected:
    // Factory marks in the mark unit and in `more` units (a scheme's mark
    // array that names several units finds a block bad when all carry it).
    void PlaceBad(const DutBad& bad, const std::vector<u32>& more = {}) {
        for (int k = 0; k < 4; k++)
            for (u32 b : bad[k]) {
                Dut(k).PlaceBadBlockMark(b, dev.markUnit);
                for (u32 unit : more) Dut(k).PlaceBadBlockMark(b, unit);
            }
    }
    void ExpectNoErrors() {
        for (const auto& e : host().errors)
            ADD_FAILURE() << "error " << e.errClass << " " << e.file << ":" << e.line << " " << e.msg;
    }
    // The job on an image of `blocks` blocks: erase, program and verify
    // pass, and no error report.
    std::vector<u8> RunImage(u32 blocks) {
        std::vector<u8> image = MakeImage(blocks);
        RunJob(image);
        EXPECT_EQ(programResult, 0);
        EXPECT_EQ(verifyResult, 0);
        ExpectNoErrors();
        return image;
    }
    // DUT k holds, at each physical block of `written` (physical ->
    // logical), the image's block; every other good block but `own` is
    // erased; the bad blocks keep their marks.
    void ExpectDevice(int k, const std::map<u32, u32>& written, const std::vector<u8>& image,
                      const std::vector<u32>& bad, u32 own = kNone) {
        const u32 blocks = dev.params.DevBlocks;
        const std::set<u32> badSet(bad.begin(), bad.end());
        for (u32 phys = 0; phys < blocks; phys++) {
            if (phys == own) continue;
            auto w = written.find(phys);
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; p++) {
                if (w != written.end()) {
                    ASSERT_EQ(Dut(k).Page(phys, p), ImagePage(image, w->second, p))
                        << "DUT " << k + 1 << " logical " << w->second << " physical " << phys << " page " << p;
                } else if (!badSet.count(phys)) {
                    ASSERT_TRUE(Dut(k).PageErased(phys, p)) << "DUT " << k + 1 << " block " << phys << " page " << p;
                }
            }
        }
        for (u32 b : bad) EXPECT_EQ(Dut(k).Unit(b, 0, dev.geometry.mainUnits + dev.markUnit), 0x0000) << b;
    }
};

class FixedRegionDevices : public FixedRegionJob,
                           public ::testing::WithParamInterface<TestDevice (*)(u32)> {};

// Scheme 203: logical 0 .. 3 in blocks 0 .. 7, logical 4 on from block 8;
// with limit 6 the file system holds 18 blocks and tolerates 6 bad ones.
TEST_P(FixedRegionDevices, BootAndFileSystem) {
    Boot(GetParam()(32), 203);
    host().SetOption("BB: max allowed", 6);
    const DutBad bad = {{{}, {2, 8}, {1, 3, 5, 6, 7}, {9, 10, 11, 12}}};
    PlaceBad(bad);
    std::vector<u8> image = RunImage(32);
    // DUT 3 has five bad blocks among blocks 0 .. 7 and leaves the job.
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::READ);
    EXPECT_TRUE(LogHas(host(), "Not enough blocks in partition 0 on skt 2 \n"));
    for (int k : {0, 1, 3}) {
        std::map<u32, u32> written;
        for (u32 b = 0; b < 22; b++) written[b < 4 ? RefSkip(bad[k], b) : RefSkip(bad[k], b + 4, 8)] = b;
        ExpectDevice(k, written, image, bad[k]);
    }
}

// Scheme 243 with the default styles: partition 0 in place, 1 in place by
// pairs, 2 and 3 skipping; blank check looks only where a page goes.
TEST_P(FixedRegionDevices, MultiStylePartitions) {
    Boot(GetParam()(32), 243);
    const u32 parts[4][3] = {{0, 4, 8}, {8, 4, 8}, {16, 6, 8}, {24, 4, 8}};  // start, length, size
    for (u32 n = 0; n < 4; n++) {
        const std::string base = "ALG_MBBS: Partition " + std::to_string(n) + " ";
        host().SetOption(base + "Start", parts[n][0]);
        host().SetOption(base + "Length", parts[n][1]);
        host().SetOption(base + "Size", parts[n][2]);
    }
    const DutBad bad = {{{}, {2, 9, 17, 18}, {3, 13, 25}, {4, 10, 11, 16}}};
    PlaceBad(bad);
    std::vector<u8> image = MakeImage(32);
    host().SetImage(image);
    Initialize();
    PowerUp();
    EXPECT_EQ(Erase(), 0);
    EXPECT_EQ(BlankCheck(), 0);
    ImagePageInfo info = Slice(image, 0, 32);
    host().SetCurrentOp(3);
    EXPECT_EQ(Program(info), 0);
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), 0);
    PowerDown();
    ExpectNoErrors();
    EXPECT_TRUE(host().failures.empty());
    for (int k = 0; k < 4; k++) {
        const std::set<u32> b(bad[k].begin(), bad[k].end());
        std::map<u32, u32> written;
        for (u32 k2 = 0; k2 < 4; k2++)
            if (!b.count(k2)) written[k2] = k2;
        for (u32 k2 = 8; k2 < 12; k2 += 2)
            if (!b.count(k2) && !b.count(k2 + 1)) written[k2] = k2, written[k2 + 1] = k2 + 1;
        for (u32 p = 2; p < 4; p++)
            for (u32 i = 0; i < parts[p][1]; i++) written[RefSkip(bad[k], parts[p][0] + i, parts[p][0])] = parts[p][0] + i;
        ExpectDevice(k, written, image, bad[k]);
    }
}

// Scheme 238: skip placement and the marker block at block 31; 242: the
// skip placement of one block more, no marker.
TEST_P(FixedRegionDevices, MarkerBlockAndItsPlainCopy) {
    for (u32 scheme : {238u, 242u}) {
        SCOPED_TRACE(scheme);
        Boot(GetParam()(32), scheme);
        const DutBad bad = {{{}, {7, 20}, {3, 4, 5}, {30}}};
        PlaceBad(bad);
        std::vector<u8> image = MakeImage(32);
        const std::vector<u8> original = image;
        RunJob(image);
        EXPECT_EQ(programResult, 0);
        EXPECT_EQ(verifyResult, 0);
        ExpectNoErrors();
        EXPECT_TRUE(host().failures.empty());
        EXPECT_EQ(image, original);
        const u32 data = scheme == 238 ? 28 : 29;
        const u32 ppb = dev.geometry.pagesPerBlock;
        const u32 mainBytes = dev.geometry.mainUnits * dev.geometry.UnitBytes();
        for (int k = 0; k < 4; k++) {
            std::map<u32, u32> written;
            for (u32 b = 0; b < data; b++) written[RefSkip(bad[k], b)] = b;
            ExpectDevice(k, written, image, bad[k], scheme == 238 ? 31 : kNone);
            if (scheme != 238) continue;
            for (u32 p = 0; p < ppb; p++) {
                std::vector<u8> got = Dut(k).Page(31, p);
                if (p == ppb - 1) {
                    // The DUT's bad blocks, 32 bits high byte first, then zeros.
                    std::vector<u8> want(got.size(), 0);
                    for (size_t i = 0; i < bad[k].size(); i++) PutBE32(&want[4 * i], bad[k][i]);
                    EXPECT_EQ(got, want) << "DUT " << k + 1;
                } else if (p == 0 || p == 1 || p == ppb - 4 || p == ppb - 2) {
                    if (dev.geometry.busWidth == 16) SwapBytePairs(got.data(), 42);
                    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data())),
                              "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!");
                    // The mark position's default, 24: spare byte 48.
                    EXPECT_EQ(got[mainBytes + 48], 0x00) << "DUT " << k + 1 << " page " << p;
                    got[mainBytes + 48] = 0xFF;
                    EXPECT_EQ(std::count(got.begin() + 42, got.end(), 0xFF), (long)got.size() - 42);
                } else {
                    EXPECT_TRUE(Dut(k).PageErased(31, p)) << "DUT " << k + 1 << " page " << p;
                }
            }
        }
        TearDown();
    }
}

// Scheme 93: boot code 0 .. 7 (reserve 6, 7), tokens 8 .. 15 (reserve 14,
// 15), the OS image from 16; each chain skips from its partition's start.
TEST_P(FixedRegionDevices, ThreePartitionsWithReserves) {
    Boot(GetParam()(32), 93);
    host().SetOption("PMP: BootCode Parition MaxBB", 2);
    host().SetOption("PMP: Tokens Parition MaxBB", 2);
    host().SetOption("PMP: Tokens Parition Physical Block starts", 8);
    host().SetOption("PMP: OS Image Parition Physical Block starts", 16);
    // DUT 3 has three bad blocks in the boot code, which spares two.
    const DutBad bad = {{{}, {3, 9, 31}, {1, 2, 4}, {17, 18, 20}}};
    PlaceBad(bad);
    std::vector<u8> image = RunImage(28);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
    EXPECT_TRUE(LogHas(host(), "There are too many bad blocks#3 in bootcode partition on DUT2 \n"));
    for (int k : {0, 1, 3}) {
        std::map<u32, u32> written;
        for (u32 b = 0; b < 28; b++) {
            if (b == 6 || b == 7 || b == 14 || b == 15) continue;  // the reserves
            written[RefSkip(bad[k], b, b < 8 ? 0 : b < 16 ? 8 : 16)] = b;
        }
        ExpectDevice(k, written, image, bad[k]);
    }
}

// Scheme 213: image partitions of 6, 8 and 4 blocks at blocks 0, 10 and 22,
// the skip counted from block 0.
TEST_P(FixedRegionDevices, PackedPartitionsAtPhysicalStarts) {
    Boot(GetParam()(32), 213);
    const u32 B = dev.geometry.mainUnits * dev.geometry.UnitBytes() * dev.geometry.pagesPerBlock;
    const u32 parts[3][3] = {{0, 0, 6}, {10, 6, 8}, {22, 14, 4}};  // physical start, image start, blocks
    for (u32 i = 0; i < 3; i++) {
        host().SetOption("Partition " + std::to_string(i) + " Physical Start", parts[i][0] * B);
        host().SetOption("Partition " + std::to_string(i) + " Data Size", parts[i][2] * B);
    }
    const DutBad bad = {{{}, {2}, {12, 13}, {5, 23}}};
    PlaceBad(bad);
    std::vector<u8> image = RunImage(32);
    EXPECT_TRUE(host().failures.empty());
    for (int k = 0; k < 4; k++) {
        std::map<u32, u32> written;
        for (const auto& p : parts)
            for (u32 i = 0; i < p[2]; i++) written[RefSkip(bad[k], p[0] + i)] = p[1] + i;
        ExpectDevice(k, written, image, bad[k]);
    }
}

// Scheme 146: plain skip; block 1 bad on DUT 2 fails it with expected 0.
TEST_P(FixedRegionDevices, SkipWithRequiredFileSystemBlocks) {
    Boot(GetParam()(32), 146);
    const DutBad bad = {{{5, 6}, {1}, {}, {2, 3, 30}}};
    // The scheme's mark array: the low byte of spare units 0, 1 and 5.
    PlaceBad(bad, {1, 5});
    std::vector<u8> image = RunImage(28);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].dutMask, 0x2);
    EXPECT_EQ(host().failures[0].expected, 0);
    EXPECT_TRUE(LogHas(host(), "\tIFBS block of DUT2\tis bad\n"));
    for (int k : {0, 2, 3}) {
        std::map<u32, u32> written;
        for (u32 b = 0; b < 28; b++) written[RefSkip(bad[k], b)] = b;
        ExpectDevice(k, written, image, bad[k]);
    }
}

// Scheme 140 reading the master in DUT 1 into an image that holds a fill
// pattern: only the window's good blocks are read, in place or moved to the
// image's start; with "BBM RB: Read Bad Blocks" the bad block is read too.
TEST_P(FixedRegionDevices, ReadBackWindow) {
    for (int moved = 0; moved < 2; moved++) {
        for (int readBad = 0; readBad < 2; readBad++) {
            SCOPED_TRACE(testing::Message() << "moved " << moved << " read bad " << readBad);
            Boot(GetParam()(32), 140);
            host().SetOption("BBM RB: Move Read Blocks", (u32)moved);
            host().SetOption("BBM RB: Read Bad Blocks", (u32)readBad);
            host().SetOption("BBM RB: Read Chip Blocks From", 4);
            host().SetOption("BBM RB: Total Read Blocks", 10);
            const std::vector<u8> master = MakeImage(32, 7);
            for (u32 b = 0; b < 32; b++)
                for (u32 p = 0; p < dev.geometry.pagesPerBlock; p++) Dut(0).SetPage(b, p, ImagePage(master, b, p));
            Dut(0).PlaceBadBlockMark(7, dev.markUnit);
            std::vector<u8> back(master.size(), 0xA5);
            host().SetImage(back);
            Initialize();
            PowerUp();
            ImagePageInfo info = Slice(back, 0, 32);
            host().SetCurrentOp(13);
            EXPECT_EQ(Read(info), 0);
            ExpectNoErrors();
            const std::vector<u8> fill(PageBytes(), 0xA5);
            for (u32 b = 0; b < 32; b++) {
                const u32 chip = moved ? b + 4 : b;
                const bool window = moved ? b < 10 : b >= 4 && b < 14;
                const bool read = window && (readBad || chip != 7);
                for (u32 p = 0; p < dev.geometry.pagesPerBlock; p++) {
                    if (read)
                        ASSERT_EQ(ImagePage(back, b, p), Dut(0).Page(chip, p)) << "image block " << b << " page " << p;
                    else
                        ASSERT_EQ(ImagePage(back, b, p), fill) << "image block " << b << " page " << p;
                }
            }
            TearDown();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, FixedRegionDevices, ::testing::Values(TestDevices::X16, TestDevices::Large8),
                         [](const ::testing::TestParamInfo<TestDevice (*)(u32)>& i) {
                             return std::string(i.param == TestDevices::X16 ? "X16" : "Large8");
                         });

}  // namespace
