// The OTP area after the main pass: program, verify, read and blank check
// of the OTP sectors on all four sockets, their failure addresses, and the
// bounds of the host's slice.
#include <cstring>

#include "tests/support/StdNandFixture.h"

namespace {

const u32 kBlocks = 16;
const u32 kPageWords = 1056;

class OtpTest : public StdNandTest {
protected:
    void SetUp() override {
        Boot(TestDevices::X16Otp(kBlocks), 1);
        host().SetBlockCount(kBlocks + 2);
        image = MakeImage(4);
        image.resize((size_t)kBlocks * BlockBytes(), 0xFF);
        // OTP sector 0: a whole page; sector 1: 64 words, erased for its
        // first five.
        mainEnd = image.size();
        for (u32 i = 0; i < kPageWords; i++) {
            image.push_back((u8)(0xA0 + i));
            image.push_back((u8)i);
        }
        for (u32 i = 0; i < 64; i++) {
            u16 w = i < 5 ? 0xFFFF : (u16)(0x1200 + i);
            image.push_back((u8)(w >> 8));
            image.push_back((u8)w);
        }
        host().SetImage(image);
        Initialize();
        PowerUp();
    }
    ImagePageInfo All() {
        ImagePageInfo i = Slice(image, 0, 1);
        i.end_data_p = image.data() + image.size() - 1;
        i.num_blks = kBlocks + 2;
        return i;
    }
    // Only the OTP sectors selected for programming.
    void OtpOnly() {
        for (u32 b = 0; b < kBlocks; b++) host().SetBlockEnabled(BLK_LIST_PROGRAM, b, false);
    }
    std::vector<u8> Sector(u32 s) const {
        size_t off = mainEnd + (s ? 2 * kPageWords : 0);
        size_t len = s ? 128 : 2 * kPageWords;
        return std::vector<u8>(image.begin() + off, image.begin() + off + len);
    }
    int Calls(const std::string& name) {
        int n = 0;
        for (const auto& c : host().calls) n += c.name == name;
        return n;
    }
    std::vector<u8> image;
    size_t mainEnd = 0;
};

TEST_F(OtpTest, ProgramVerifyAndReadOnEverySocket) {
    ImagePageInfo info = All();
    host().SetCurrentOp(3);
    ASSERT_EQ(Program(info), 0);
    for (int k = 0; k < 4; k++) {
        EXPECT_FALSE(Dut(k).InOtpMode());
        EXPECT_EQ(Dut(k).OtpPage(0), Sector(0)) << k;
        std::vector<u8> p2 = Dut(k).OtpPage(2);
        EXPECT_EQ(std::vector<u8>(p2.begin() + 0x200, p2.begin() + 0x280), Sector(1)) << k;
        EXPECT_EQ(p2[0x1FF], 0xFF);
        EXPECT_EQ(p2[0x280], 0xFF);
        // The main area is where it belongs too.
        EXPECT_EQ(Dut(k).Page(2, 7), ImagePage(image, 2, 7));
        for (const auto& f : Dut(k).faults) ADD_FAILURE() << "DUT " << k + 1 << ": " << f;
    }
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), 0);
    EXPECT_TRUE(host().failures.empty());

    std::vector<u8> back(image.size(), 0);
    ImagePageInfo r = All();
    r.beg_data_p = back.data();
    r.end_data_p = back.data() + back.size() - 1;
    host().SetCurrentOp(13);
    EXPECT_EQ(Read(r), 0);
    EXPECT_TRUE(std::equal(back.begin() + mainEnd, back.end(), image.begin() + mainEnd));
    EXPECT_EQ(Calls("OtpSetupWait"), 1);
    for (int k = 0; k < 4; k++) EXPECT_FALSE(Dut(k).InOtpMode());
}

TEST_F(OtpTest, ProgramFailureAndVerifyFailureAddresses) {
    OtpOnly();
    host().removeFailedDuts = false;
    Dut(1).SetWriteProtected(true);
    ImagePageInfo info = All();
    EXPECT_EQ(Program(info), 0);
    // The protected socket fails the main pass's closing status check, then
    // each OTP sector's program status, reported at the sector's first unit.
    ASSERT_EQ(host().failures.size(), 3u);
    for (const auto& f : host().failures) {
        EXPECT_EQ(f.op, AlgorithmTypes::PROGRAM);
        EXPECT_EQ(f.dutMask, 0x2);
    }
    EXPECT_EQ(host().failures[1].address, 0u);
    EXPECT_EQ(host().failures[2].address, (3u << 12 | 2) + 0x100);
    EXPECT_FALSE(Dut(1).InOtpMode());

    // Verify, host says stop: the first differing unit of sector 1 (unit 5).
    host().failures.clear();
    host().SetDutFailAnswer(0);
    ImagePageInfo one = All();
    one.start_blk = kBlocks + 1;
    one.num_blks = 1;
    one.beg_data_p = image.data() + mainEnd + 2 * kPageWords;
    one.beg_addr = (u32)(mainEnd + 2 * kPageWords);
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(one), ALG_RES_VERIFY_FAIL);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().failures[0].dutMask, 0x2);
    EXPECT_EQ(host().failures[0].address, 0x3107u);
    for (int k = 0; k < 4; k++) EXPECT_FALSE(Dut(k).InOtpMode());
}

TEST_F(OtpTest, BlankCheckCoversSelectedOrForcedSectors) {
    ASSERT_EQ(Erase(), 0);
    EXPECT_EQ(BlankCheck(), 0);
    EXPECT_TRUE(host().failures.empty());
    OtpOnly();
    ImagePageInfo info = All();
    ASSERT_EQ(Program(info), 0);
    // Sector 0 deselected: only sector 1 is checked, from its unit 5.
    host().SetBlockEnabled(BLK_LIST_PROGRAM, kBlocks, false);
    host().removeFailedDuts = false;
    host().SetDutFailAnswer(0);
    EXPECT_EQ(BlankCheck(), ALG_RES_BLANKCHECK_FAIL);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::BLANKCHECK);
    EXPECT_EQ(host().failures[0].dutMask, 0x0F);
    EXPECT_EQ(host().failures[0].address, 0x3107u);
    EXPECT_EQ(host().failures[0].expected, 0xFFFF);
    // Nothing selected: no OTP access at all.
    host().failures.clear();
    host().SetBlockEnabled(BLK_LIST_PROGRAM, kBlocks + 1, false);
    EXPECT_EQ(BlankCheck(), 0);
    EXPECT_TRUE(host().failures.empty());
}

TEST_F(OtpTest, ForcedBlankCheckAndSlicesThatMissTheSectors) {
    OtpOnly();
    ImagePageInfo info = All();
    ASSERT_EQ(Program(info), 0);
    host().SetBlockEnabled(BLK_LIST_PROGRAM, kBlocks, false);
    host().SetBlockEnabled(BLK_LIST_PROGRAM, kBlocks + 1, false);
    alg->m_bForceOtpBlankCheck = true;
    host().SetDutFailAnswer(0);
    EXPECT_EQ(BlankCheck(), ALG_RES_BLANKCHECK_FAIL);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].address, 0u);  // sector 0, unit 0

    // A slice that does not reach the OTP sectors leaves them alone.
    host().SetDutFailAnswer(1);
    host().failures.clear();
    host().SetBlockEnabled(BLK_LIST_PROGRAM, kBlocks, true);
    host().SetBlockEnabled(BLK_LIST_PROGRAM, kBlocks + 1, true);
    ImagePageInfo mainOnly = Slice(image, 0, 4);
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(mainOnly), 0);
    int steps = Calls("OtpStepWait");
    EXPECT_EQ(Verify(mainOnly), 0);
    EXPECT_EQ(Calls("OtpStepWait"), steps);
}

TEST_F(OtpTest, ReadPastTheSliceIsOutOfRange) {
    ImagePageInfo info = All();
    ASSERT_EQ(Program(info), 0);
    std::vector<u8> back(image.size(), 0);
    ImagePageInfo r = All();
    r.beg_data_p = back.data();
    r.end_data_p = back.data() + back.size() - 3;  // one word short of sector 1
    host().SetCurrentOp(13);
    HostError e = Raised([&] { Read(r); });
    EXPECT_EQ(e.errClass, (u32)ERR_OUT_OF_RANGE);
    // Sector 0 was read into its place; nothing was written past the slice.
    EXPECT_TRUE(std::equal(back.begin() + mainEnd, back.begin() + mainEnd + 2 * kPageWords,
                           image.begin() + mainEnd));
    EXPECT_EQ(back[back.size() - 1], 0);
    EXPECT_EQ(back[back.size() - 2], 0);
}

}  // namespace
