// Program, verify and read end to end on four sockets with different
// factory bad blocks, under the schemes "None" and "Skip Bad Blocks".
#include <algorithm>
#include <cstring>

#include "tests/support/StdNandFixture.h"

namespace {

struct LayoutCase {
    const char* name;
    TestDevice (*device)(u32);
    u32 scheme;
};

class LayoutTest : public StdNandTest, public ::testing::WithParamInterface<LayoutCase> {};

const std::vector<u32> kBad[4] = {{2}, {1, 5, 6}, {}, {9}};

TEST_P(LayoutTest, EveryImagePageLandsWhereTheSchemeSays) {
    const LayoutCase& c = GetParam();
    Boot(c.device(16), c.scheme);
    for (int k = 0; k < 4; k++)
        for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    // Under "None" the marks are erased and overwritten, so the power-down
    // re-check is turned off for that layout.
    if (c.scheme == 0) host().SetOption("Check BB Marker In DataFile", 0);
    const u32 blocks = c.scheme == 0 ? 16 : 10;
    std::vector<u8> image = MakeImage(blocks);
    RunJob(image);
    EXPECT_EQ(eraseResult, 0);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(verifyResult, 0);
    for (const auto& f : host().failures)
        ADD_FAILURE() << "failure op " << f.op << " mask " << (int)f.dutMask << " addr 0x" << std::hex << f.address;
    if (!host().failures.empty())
        for (const auto& l : host().eventLog) ADD_FAILURE() << "log: " << l;
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.file << ":" << e.line << " " << e.msg;
    for (int k = 0; k < 4; k++) {
        EXPECT_TRUE(Dut(k).faults.empty()) << "DUT " << k + 1 << ": " << Dut(k).faults.front();
        for (u32 b = 0; b < blocks; b++) {
            u32 phys = c.scheme == 0 ? b : RefSkip(kBad[k], b);
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; p++)
                ASSERT_EQ(Dut(k).Page(phys, p), ImagePage(image, b, p))
                    << "DUT " << k + 1 << " logical " << b << " physical " << phys << " page " << p;
        }
        if (c.scheme == 1) {
            // Bad blocks keep their factory marks.
            for (u32 b : kBad[k]) EXPECT_EQ(Dut(k).Unit(b, 0, dev.geometry.mainUnits + dev.markUnit), 0x0000) << b;
        }
    }
    if (c.scheme == 0) {
        // The raw device contents are the image itself.
        for (int k = 0; k < 4; k++) {
            std::FILE* f = std::tmpfile();
            ASSERT_TRUE(Dut(k).DumpTo(f));
            std::rewind(f);
            std::vector<u8> dump(image.size() + 1);
            size_t n = std::fread(dump.data(), 1, dump.size(), f);
            std::fclose(f);
            dump.resize(n);
            EXPECT_TRUE(dump == image) << "DUT " << k + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest,
                         ::testing::Values(LayoutCase{"X16_None", TestDevices::X16, 0},
                                           LayoutCase{"X16_Skip", TestDevices::X16, 1},
                                           LayoutCase{"Large8_Skip", TestDevices::Large8, 1},
                                           LayoutCase{"Small8_Skip", TestDevices::Small8, 1},
                                           LayoutCase{"X16Small_Skip", TestDevices::X16Small, 1}),
                         [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

class ProgramTest : public StdNandTest {};

TEST_F(ProgramTest, ProgramFailureOnOneSocketIsReportedAndTheOthersStayCorrect) {
    Boot(TestDevices::X16(16), 1);
    Dut(1).PlaceBadBlockMark(1);
    // DUT 2: logical block 3 is physical 4; page 5 fails its status.
    Dut(1).FailProgramPage(4, 5);
    std::vector<u8> image = MakeImage(6);
    RunJob(image);
    EXPECT_EQ(programResult, 0);  // the host lets the others go on
    ASSERT_GE(host().failures.size(), 1u);
    const SimHost::Failure& f = host().failures[0];
    EXPECT_EQ(f.op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(f.dutMask, 0x2);
    // The status of page 5 is read before page 6's program command.
    EXPECT_EQ(f.address, (3u << 12) | 6);
    AlgorithmTypes::DEV_OP_E op;
    u64 addr;
    theLM_Phapi.SocketFailStatusGet(1, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(addr, (3u << 12) | 6);
    for (int k : {0, 2, 3})
        for (u32 b = 0; b < 6; b++)
            for (u32 p = 0; p < 64; p++) ASSERT_EQ(Dut(k).Page(b, p), ImagePage(image, b, p)) << k << " " << b;
}

TEST_F(ProgramTest, LastPageFailureIsReportedAtTheEndOfThePass) {
    Boot(TestDevices::X16(16), 1);
    Dut(3).FailProgramPage(1, 63);
    std::vector<u8> image = MakeImage(2);
    RunJob(image, false);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].dutMask, 0x8);
    EXPECT_EQ(host().failures[0].address, 0u);
}

TEST_F(ProgramTest, StopAnswerEndsTheProgramWithFailure) {
    Boot(TestDevices::X16(16), 1);
    Dut(0).FailProgramPage(0, 2);
    host().SetDutFailAnswer(0);
    std::vector<u8> image = MakeImage(2);
    host().SetImage(image);
    Initialize();
    PowerUp();
    ImagePageInfo info = Slice(image, 0, 2);
    EXPECT_EQ(Program(info), ALG_RES_PROGRAM_FAIL);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].address, 3u);
    // Nothing past the failing page was written.
    EXPECT_TRUE(Dut(1).PageErased(0, 4));
}

TEST_F(ProgramTest, VerifyMismatchIsReportedOncePerFailingPage) {
    Boot(TestDevices::X16(16), 1);
    Dut(2).PlaceBadBlockMark(1);  // DUT 3 holds logical block 1 in physical block 2
    std::vector<u8> image = MakeImage(3);
    host().SetImage(image);
    Initialize();
    PowerUp();
    ImagePageInfo info = Slice(image, 0, 3);
    ASSERT_EQ(Program(info), 0);
    Dut(2).AddReadBitError(2, 7, 10, 0x0100);
    Dut(2).AddReadBitError(2, 7, 500, 0x0003);
    Dut(0).AddReadBitError(2, 0, 3, 0x8000);
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), 0);
    ASSERT_EQ(host().failures.size(), 2u);
    std::vector<u8> last1 = ImagePage(image, 1, 7), last2 = ImagePage(image, 2, 0);
    const u32 n = 1056;
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
    EXPECT_EQ(host().failures[0].address, (1u << 12) | 7);  // the logical block
    // The word read back from the compare port: the page's last unit.
    EXPECT_EQ(host().failures[0].expected, GetBE16(&last1[2 * (n - 1)]));
    EXPECT_EQ(host().failures[1].dutMask, 0x1);
    EXPECT_EQ(host().failures[1].address, (2u << 12) | 0);
    EXPECT_EQ(host().failures[1].expected, GetBE16(&last2[2 * (n - 1)]));
}

struct AllowanceCase {
    const char* name;
    u32 allowed;
    u16 xor1, xor2;  // flipped bits in two units of one page on DUT 2
    bool fails;
};

class AllowanceTest : public StdNandTest, public ::testing::WithParamInterface<AllowanceCase> {};

TEST_P(AllowanceTest, BitErrorAllowancePassesAndFailsAtItsLimit) {
    const AllowanceCase& c = GetParam();
    Boot(TestDevices::X16(16), 1);
    host().SetOption("Error bits allowed in one page", c.allowed);
    std::vector<u8> image = MakeImage(2);
    host().SetImage(image);
    Initialize();
    PowerUp();
    ImagePageInfo info = Slice(image, 0, 2);
    ASSERT_EQ(Program(info), 0);
    Dut(1).AddReadBitError(1, 3, 20, c.xor1);
    Dut(1).AddReadBitError(1, 3, 30, c.xor2);
    size_t logBefore = host().eventLog.size();
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), 0);
    std::vector<std::string> log(host().eventLog.begin() + (long)logBefore, host().eventLog.end());
    if (!c.fails) {
        EXPECT_TRUE(host().failures.empty());
        EXPECT_TRUE(log.empty()) << log.front();
        return;
    }
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].dutMask, 0x2);
    EXPECT_EQ(host().failures[0].address, (1u << 12) | 3);
    if (c.allowed == 0) return;  // without an allowance nothing is counted or logged
    int bits = __builtin_popcount(c.xor1) + __builtin_popcount(c.xor2);
    std::string failLine = "Verify blk 1 page 3 - fail Skt3 (" + std::to_string(bits) + " bit-errors)";
    EXPECT_NE(std::find(log.begin(), log.end(), failLine), log.end());
    std::string dutLine = "Dut#1 found ErrorBits#" + std::to_string(bits) + " till byte#30 (in one page), block=#1, page=#3\n";
    EXPECT_NE(std::find(log.begin(), log.end(), dutLine), log.end());
}

INSTANTIATE_TEST_SUITE_P(Limits, AllowanceTest,
                         ::testing::Values(AllowanceCase{"AtLimit", 2, 0x0001, 0x0100, false},
                                           AllowanceCase{"OverLimit", 2, 0x0001, 0x0300, true},
                                           AllowanceCase{"MaxAllowed", 14, 0x00FF, 0x3F00, false},
                                           AllowanceCase{"NoAllowance", 0, 0x0000, 0x0100, true}),
                         [](const ::testing::TestParamInfo<AllowanceCase>& i) { return std::string(i.param.name); });

TEST_F(ProgramTest, ReadBringsBackWhatWasProgrammed) {
    Boot(TestDevices::Large8(16), 1);
    Dut(0).PlaceBadBlockMark(1);
    std::vector<u8> image = MakeImage(4);
    host().SetImage(image);
    Initialize();
    PowerUp();
    ImagePageInfo info = Slice(image, 0, 4);
    ASSERT_EQ(Program(info), 0);
    std::vector<u8> back(image.size(), 0);
    ImagePageInfo ri = Slice(back, 0, 4);
    host().SetCurrentOp(13);
    host().SetBlockEnabled(BLK_LIST_PROGRAM, 3, false);  // the read takes no block selection
    EXPECT_EQ(Read(ri), 0);
    // The read socket is DUT 1, whose logical block 1 is physical block 2.
    EXPECT_TRUE(back == image);
}

TEST_F(ProgramTest, AbortThroughThePollLeavesNothingHalfReported) {
    Boot(TestDevices::X16(16), 1);
    std::vector<u8> image = MakeImage(8);
    host().SetImage(image);
    Initialize();
    PowerUp();
    u64 polls = host().polls;
    host().AbortAfterPolls(polls + 4);
    ImagePageInfo info = Slice(image, 0, 8);
    EXPECT_EQ(Program(info), ALG_RES_ABORTED);
    EXPECT_TRUE(host().failures.empty());
    EXPECT_TRUE(host().errors.empty());
    // Blocks before the abort are whole, the rest untouched.
    for (int k = 0; k < 4; k++) {
        for (u32 p = 0; p < 64; p++) EXPECT_EQ(Dut(k).Page(2, p), ImagePage(image, 2, p));
        EXPECT_TRUE(Dut(k).PageErased(3, 0));
    }
    // The power-down skips the re-check (a mark that appeared meanwhile is
    // not reported) and still powers off.
    Dut(3).PlaceBadBlockMark(6);
    PowerDown();
    EXPECT_TRUE(host().failures.empty());
    const auto& l = host().eventLog;
    EXPECT_EQ(std::find(l.begin(), l.end(), "Inconsistent Bad Block Info: Block 6 was 0x0, now it's 0x8\n"), l.end());
    EXPECT_EQ(host().supplies[0], 0);
}

}  // namespace
