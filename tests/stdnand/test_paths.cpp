// Program and verify paths where the scheme shapes the pages: per-socket
// pages, unmapped blocks, on-chip ECC, free pages, bad-block filling and
// marking, erase and blank check.
#include <algorithm>

#include "tests/support/StdNandFixture.h"
#include "platform/loader.h"
#include "sim/SimCpu.h"
#include "tests/stdnand/TestScheme.h"

namespace {

// The fixture does not boot, because each test picks its own device, scheme, options and image.
// Order matters in the bodies: Boot comes first, then scheme settings, options and device defects,
// then PowerOn, since Initialize and PowerUp act on what has been set by then.
class PathTest : public StdNandTest {
protected:
    // TestScheme() hands out one object that outlives a test, so settings such as nullDut or
    // preProg from an earlier test must be wiped here. Tests that change these settings inside a
    // loop repeat the assignment themselves, since SetUp runs once per test.
    void SetUp() override { TestScheme() = TestSchemeConfig(); }
    void PowerOn(std::vector<u8>& image) {
        host().SetImage(image);
        Initialize();
        PowerUp();
    }
};

TEST_F(PathTest, PerDutPagesWithOneSocketLeftOut) {
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().perDut = true;
    // nullDut is a zero-based index like the one Dut() takes, so 2 is DUT 3. Its pages stay erased
    // while the other three sockets receive theirs.
    TestScheme().nullDut = 2;
    std::vector<u8> image = MakeImage(2);
    PowerOn(image);
    ImagePageInfo info = Slice(image, 0, 2);
    EXPECT_EQ(Program(info), 0);
    for (int k = 0; k < 4; k++) {
        for (u32 p = 0; p < 64; p += 21) {
            if (k == 2) EXPECT_TRUE(Dut(k).PageErased(1, p));
            else EXPECT_EQ(Dut(k).Page(1, p), ImagePage(image, 1, p)) << k;
        }
    }
    // DUT 3 was parked for each page and is active again.
    EXPECT_EQ(host().SocketStateGet(2), SKT_STATE_ACTIVE);
    EXPECT_EQ(alg->m_ParkedDutMask, 0u);
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), 0);
    EXPECT_TRUE(host().failures.empty());
}

TEST_F(PathTest, PerDutVerifyReportsTheUnitAndChargesTheBudgetOncePerPage) {
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().perDut = true;
    host().SetOption("Error bits allowed in one page", 3);
    std::vector<u8> image = MakeImage(2);
    PowerOn(image);
    ImagePageInfo info = Slice(image, 0, 2);
    ASSERT_EQ(Program(info), 0);
    // DUT 2: two bits in two units of one page: within the allowance.
    Dut(1).AddReadBitError(0, 4, 10, 0x0001);
    Dut(1).AddReadBitError(0, 4, 11, 0x0010);
    // DUT 4: one unit at index 40 with four wrong bits: over the allowance.
    Dut(3).AddReadBitError(1, 2, 40, 0x0F00);
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), 0);
    // The expected value is 0xFFFFFFFD, the all-ones start less the 2 bits of page 4. Counting the
    // page again for each differing unit would take off more and fail here.
    EXPECT_EQ(alg->m_BitErrLeft[1], 0xFFFFFFFFu - 2);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().failures[0].dutMask, 0x8);
    // A failure address is the row, block << 12 | page, plus the unit index. Here 0x1002 + 40 =
    // 0x102A. The unit is added to the row and has no bit field of its own.
    EXPECT_EQ(host().failures[0].address, ((1u << 12) | 2) + 40);
    EXPECT_EQ(host().failures[0].expected, 0);
}

TEST_F(PathTest, OnChipEccVerifyComparesTheWholeMainAreaOnly) {
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().onChipEccMask = 0xF;
    host().SetOption("Disable Tide-Stream", 1);
    std::vector<u8> image = MakeImage(2);
    PowerOn(image);
    ImagePageInfo info = Slice(image, 0, 2);
    ASSERT_EQ(Program(info), 0);
    // An X16 page is 1056 words, 1024 of main data and 32 of spare. Index 1030 therefore lies 6
    // words into the spare area, and index 1023 is the last word below the border, which catches a
    // range that ends one word early.
    Dut(0).AddReadBitError(0, 1, 1030, 0x0001);  // spare area: not compared
    Dut(1).AddReadBitError(0, 1, 1023, 0x0001);  // last main word: compared
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), 0);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].dutMask, 0x2);
}

TEST_F(PathTest, UnmappedBlockTakesNoPageAndOutOfRangeIsRefused) {
    Boot(TestDevices::X16(16), kTestSchemeId);
    // The entry gives logical block 1 a physical block for each socket in Dut() order. All ones
    // means that this socket has no block for it, so DUT 2 must get no page while the other three
    // program their own block 1.
    TestScheme().translate[1] = {1, 0xFFFFFFFF, 1, 1};
    std::vector<u8> image = MakeImage(3);
    PowerOn(image);
    ImagePageInfo info = Slice(image, 0, 3);
    EXPECT_EQ(Program(info), 0);
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), 0);
    EXPECT_TRUE(host().failures.empty());
    for (int k = 0; k < 4; k++) EXPECT_TRUE(Dut(k).faults.empty()) << Dut(k).faults.front();
    EXPECT_EQ(Dut(0).Page(1, 5), ImagePage(image, 1, 5));
    EXPECT_TRUE(Dut(1).PageErased(1, 0));
    EXPECT_EQ(Dut(1).Page(2, 5), ImagePage(image, 2, 5));
    // A block past the device end on an active socket never reaches the bus.
    TestScheme().translate[2] = {2, 2, 40, 2};
    HostError e = Raised([&] { Program(info); });
    EXPECT_EQ(e.errClass, ERR_OUT_OF_RANGE);
    for (int k = 0; k < 4; k++) EXPECT_TRUE(Dut(k).faults.empty());
}

TEST_F(PathTest, FreePagesAreSkippedInEveryJob) {
    Boot(TestDevices::X16(16), 1);
    host().SetOption("Skip Free Pages", 1);
    std::vector<u8> image = MakeImage(3);
    // Block 1: pages 10 and 20 are all 0xFF in the image.
    for (u32 p : {10u, 20u})
        std::fill_n(image.begin() + (long)(((size_t)64 + p) * PageBytes()), PageBytes(), 0xFF);
    // The job runs twice on the same algorithm object, with a power-down between, because
    // free-page skipping has to survive a second Initialize and PowerUp.
    for (int job = 0; job < 2; job++) {
        PowerOn(image);
        ImagePageInfo info = Slice(image, 0, 3);
        u64 before = Dut(0).counters.programs;
        ASSERT_EQ(Program(info), 0);
        // 3 blocks of 64 pages are 192; leaving out pages 10 and 20 of block 1 gives 190 program
        // operations.
        EXPECT_EQ(Dut(0).counters.programs - before, 3u * 64 - 2) << "job " << job;
        host().SetCurrentOp(10);
        EXPECT_EQ(Verify(info), 0);
        PowerDown();
        for (int k = 0; k < 4; k++) Dut(k).EraseAll();
    }
    EXPECT_TRUE(host().failures.empty());
}

TEST_F(PathTest, LastFreeSpaceSkipsOnlyTheTrailingRun) {
    Boot(TestDevices::X16(16), 1);
    host().SetOption("Skip Last Free Space", 1);
    std::vector<u8> image = MakeImage(2);
    // Block 0: page 30 free, pages 40..63 free.
    std::fill_n(image.begin() + 30L * PageBytes(), PageBytes(), 0xFF);
    std::fill_n(image.begin() + 40L * PageBytes(), 24L * PageBytes(), 0xFF);
    PowerOn(image);
    ImagePageInfo info = Slice(image, 0, 2);
    u64 before = Dut(2).counters.programs;
    ASSERT_EQ(Program(info), 0);
    // 128 pages less the trailing 24 gives 104. The blank page 30 is still programmed; skipping it
    // as well would give 103.
    EXPECT_EQ(Dut(2).counters.programs - before, 2u * 64 - 24);
}

TEST_F(PathTest, FillBadBlockWritesZerosOnlyWhereTheBlockIsBad) {
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().fillWithZeros = 1;
    TestScheme().eraseBeforeFill = true;
    // Blocks 3 and 4 lie behind the two blocks the image uses, so whatever is found in them
    // afterwards comes from the fill and not from the main pass.
    Dut(0).PlaceBadBlockMark(3);
    Dut(0).PlaceBadBlockMark(4);
    std::vector<u8> keep(PageBytes(), 0x5A);
    Dut(1).SetPage(3, 7, keep);  // a good block of DUT 2 keeps its data
    std::vector<u8> image = MakeImage(2);
    PowerOn(image);
    ImagePageInfo info = Slice(image, 0, 2);
    ASSERT_EQ(Program(info), 0);
    std::vector<u8> zeros(PageBytes(), 0);
    // The physical blocks themselves, not routed through the skip scheme.
    for (u32 b : {3u, 4u}) {
        EXPECT_EQ(Dut(0).Page(b, 0), zeros) << b;
        EXPECT_EQ(Dut(0).Page(b, 1), zeros) << b;
        EXPECT_TRUE(Dut(0).PageErased(b, 2)) << b;
    }
    // Had the fill gone through the skip mapping, blocks 3 and 4 of DUT 1 would have been
    // redirected past the bad pair to 5 and 6, so those two must be untouched.
    EXPECT_TRUE(Dut(0).PageErased(5, 0));
    EXPECT_TRUE(Dut(0).PageErased(6, 0));
    EXPECT_EQ(Dut(1).Page(3, 7), keep);
    EXPECT_TRUE(Dut(1).PageErased(3, 0));
}

TEST_F(PathTest, MarkBadBlockWritesTheMarkIntoTheSpareArea) {
    TestDevice d = TestDevices::Large8(16);
    static const char kOpt[] = "Test scheme id";
    d.params.DefaultBBScheme = kOpt;
    Boot(d, 1);
    host().SetOption(kOpt, 1);
    host().SetOption("Bad block handling type", 88);
    Dut(2).PlaceBadBlockMark(5);
    std::vector<u8> image = MakeImage(2);
    PowerOn(image);
    ImagePageInfo info = Slice(image, 0, 2);
    ASSERT_EQ(Program(info), 0);
    std::vector<u8> page = Dut(2).Page(5, 33);
    for (u32 i = 0; i < page.size(); i++) {
        // The zero bytes sit at spare offsets 5, 21, 37 and 53, that is page bytes 2053, 2069,
        // 2085 and 2101. Each other byte must still be 0xFF, so marking may touch neither the main
        // data nor the rest of the spare area.
        bool mark = i >= 2048 && (i - 2048) % 16 == 5 && i - 2048 < 64;
        ASSERT_EQ(page[i], mark ? 0x00 : 0xFF) << i;
    }
    EXPECT_TRUE(Dut(1).PageErased(5, 33));
}

TEST_F(PathTest, MarkBadBlockOnlyOnLargePages) {
    TestDevice d = TestDevices::X16(16);
    static const char kOpt[] = "Test scheme id";
    d.params.DefaultBBScheme = kOpt;
    Boot(d, 1);
    host().SetOption(kOpt, 1);
    host().SetOption("Bad block handling type", 88);
    std::vector<u8> image = MakeImage(2);
    PowerOn(image);
    ImagePageInfo info = Slice(image, 0, 2);
    // No bad block is placed, yet Program refuses: the device kind alone decides, and not whether
    // there is a block to mark.
    HostError e = Raised([&] { Program(info); });
    EXPECT_EQ(e.errClass, ERR_ALGO_UNSUPPORTED);
    EXPECT_EQ(e.msg, "MarkBadBlock() can only run with large page device!");
    for (int k = 0; k < 4; k++) EXPECT_TRUE(Dut(k).PageErased(0, 0));
}

TEST_F(PathTest, EraseKeepsFactoryMarksUnderSkipAndNotUnderNone) {
    for (u32 scheme : {1u, 0u}) {
        Boot(TestDevices::X16(16), scheme);
        Dut(1).PlaceBadBlockMark(6);
        std::vector<u8> data(2048, 0x11);
        for (int k = 0; k < 4; k++) Dut(k).SetPage(9, 3, data);
        std::vector<u8> image = MakeImage(2);
        PowerOn(image);
        EXPECT_EQ(Erase(), 0);
        EXPECT_EQ(Dut(1).PageErased(6, 0), scheme == 0) << scheme;
        for (int k = 0; k < 4; k++) EXPECT_TRUE(Dut(k).PageErased(9, 3));
        // SocketStateGet counts by socket, not by Dut() index. DUT 2, the one with the bad block,
        // sits in socket 3, so this checks that leaving it out of one erase did not leave it
        // switched off.
        EXPECT_EQ(host().SocketStateGet(3), SKT_STATE_ACTIVE);
        // Closing the round here lets the next Boot start afresh. GoogleTest calls TearDown once
        // more after the body, so it has to cope with having nothing left to close.
        TearDown();
    }
}

TEST_F(PathTest, SchemeOptionChangedAfterTheFirstSetUpKeepsTheSchemeAndTheMarks) {
    Boot(TestDevices::X16(16), 1);
    Dut(1).PlaceBadBlockMark(6);
    std::vector<u8> image = MakeImage(2);
    host().SetImage(image);
    Initialize();
    BadBlockMgr* scheme = alg->m_bb_mgr_p;
    // A second Initialize may not act on the changed option: the scheme built by the first one
    // stays in charge, and with it the protection of marked blocks.
    host().SetOption("Bad block handling type", 0);
    Initialize();
    PowerUp();
    EXPECT_EQ(alg->m_bb_mgr_p, scheme);
    EXPECT_EQ(Erase(), 0);
    EXPECT_FALSE(Dut(1).PageErased(6, 0));  // a full erase would wipe the mark
}

TEST_F(PathTest, EraseFailureAndSelection) {
    Boot(TestDevices::X16(16), 1);
    Dut(3).FailEraseBlock(2);
    std::vector<u8> data(2048, 0x22);  // main area only: no mark
    for (int k = 0; k < 4; k++) {
        Dut(k).SetPage(2, 0, data);
        Dut(k).SetPage(3, 0, data);
    }
    std::vector<u8> image = MakeImage(2);
    PowerOn(image);
    host().SetBlockEnabled(BLK_LIST_ERASE, 3, false);
    // A failed block does not end the job: the failure is reported, the host lets the others go
    // on, and Erase returns 0.
    EXPECT_EQ(Erase(), 0);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::ERASE);
    EXPECT_EQ(host().failures[0].dutMask, 0x8);
    EXPECT_EQ(host().failures[0].address, 2u << 12);
    EXPECT_TRUE(Dut(0).PageErased(2, 0));
    EXPECT_FALSE(Dut(0).PageErased(3, 0));  // not selected
}

TEST_F(PathTest, BlankCheckFindsWrittenUnits) {
    Boot(TestDevices::Large8(16), 1);
    std::vector<u8> page(PageBytes(), 0xFF);
    page[77] = 0x7F;
    Dut(2).SetPage(1, 9, page);
    std::vector<u8> image = MakeImage(2);
    PowerOn(image);
    EXPECT_EQ(BlankCheck(), 0);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::BLANKCHECK);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
    // On this 8-bit part a unit is a byte, so the byte offset 77 is added unscaled: 0x1009 + 77 =
    // 0x1056. The expected value is 0xFFFF all the same.
    EXPECT_EQ(host().failures[0].address, ((1u << 12) | 9) + 77);
    EXPECT_EQ(host().failures[0].expected, 0xFFFF);
}

TEST_F(PathTest, ParkedSocketsAreResumedWhenABlockEndsOnAnError) {
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().perDut = true;
    TestScheme().nullDut = 1;
    std::vector<u8> image = MakeImage(2);
    image[(size_t)1 * PageBytes() + 2048] = 0x00;  // block 0 page 1 carries a mark
    PowerOn(image);
    ImagePageInfo info = Slice(image, 0, 2);
    HostError e = Raised([&] { Program(info); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    // The error passes through Program while DUT 2 may be parked, so the resume has to happen on
    // the error path as well; a job that went on from here would otherwise miss a socket.
    EXPECT_EQ(alg->m_ParkedDutMask, 0u);
    EXPECT_EQ(host().SocketStateGet(3), SKT_STATE_ACTIVE);
    // Without a special mark array the plain text names block and page.
    const auto& l = host().eventLog;
    EXPECT_NE(std::find(l.begin(), l.end(), "Datafile has invalid bad block mark: blk=0, page=1\n"), l.end());
}

TEST_F(PathTest, PerSocketImageMarkNamesTheSocketOfTheFailingBuffer) {
    static u16 wholeWord[] = {2, 15};  // spare word 0 must be erased
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().perDut = true;
    TestScheme().nullDut = 0;  // DUT 1 has no buffer: DUT 2 (socket 3) is the first checked
    TestScheme().hasSpecialMark = true;
    TestScheme().specialMark = wholeWord;
    std::vector<u8> image = MakeImage(2);
    image[(size_t)1 * PageBytes() + 2048] = 0x00;  // block 0 page 1 carries a mark
    PowerOn(image);
    ImagePageInfo info = Slice(image, 0, 2);
    HostError e = Raised([&] { Program(info); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    // skt names the socket and not the DUT number: the first one with a buffer is DUT 2, in socket
    // 3. i is the spare word that held the mark, word 0.
    EXPECT_EQ(e.msg, "Datafile has invalid bad block mark: blk=0, page=1 skt=3 BBmark != NULL i =  0\n");
    EXPECT_EQ(alg->m_ParkedDutMask, 0u);
}

}  // namespace

namespace {

class FlagTest : public StdNandTest {
protected:
    void SetUp() override { TestScheme() = TestSchemeConfig(); }
};

TEST_F(FlagTest, InterruptsMaskedAroundDirectAddressCyclesAndVerifySetUp) {
    TestDevice d = TestDevices::X16(16);
    d.parms.PageBusFlags |= 0x100 | 0x1000;  // direct address cycles; status after each program
    d.parms.DieModeFlags |= 0x40000000;      // masked read set-up in the verify
    Boot(d, 1);
    // External interrupts start enabled; from a disabled start, a restore to the former state
    // could not show up as enabled in the log.
    board->cpu()->SetMsr(MSR_EE);
    std::vector<u8> image = MakeImage(2);
    RunJob(image);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(verifyResult, 0);
    EXPECT_TRUE(host().failures.empty());
    for (int k = 0; k < 4; k++)
        for (u32 p = 0; p < 64; p += 9) EXPECT_EQ(Dut(k).Page(1, p), ImagePage(image, 1, p));
    // Masked and restored in pairs, and enabled again at the end.
    const auto& log = board->cpu()->ExtIntLog();
    ASSERT_GT(log.size(), 100u);
    // Entries alternate, starting with a mask: entry 0 disabled, entry 1 enabled, and so on. A
    // nested mask or a missed restore breaks the pattern at that index.
    for (size_t i = 0; i < log.size(); i++) EXPECT_EQ(log[i].enabled, i % 2 == 1) << i;
    EXPECT_TRUE(board->cpu()->ExtIntEnabled());
}

TEST_F(FlagTest, StatusAfterEachProgramReportsThePageItself) {
    TestDevice d = TestDevices::X16(16);
    d.parms.PageBusFlags |= 0x1000;
    Boot(d, 1);
    Dut(2).FailProgramPage(0, 9);
    std::vector<u8> image = MakeImage(1);
    RunJob(image, false);
    ASSERT_GE(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].address, 9u);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
}

TEST_F(FlagTest, HostMemoryShortIsAClearError) {
    // Host memory is taken for the two bad-block tables, then the mark page,
    // then (when asked for) the pre-program flags or the Fill00 page.
    const struct {
        const char* what;
        u64 failingAlloc;
        const char* msg;
    } cases[] = {{"mark page", 3, "No enough memory m_pMarkPageData"},
                 {"pre-program flags", 4, "No enough memory m_pPreProgFlags"},
                 {"Fill00 page", 4, "No enough memory for Fill00 page"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestScheme() = TestSchemeConfig();
        Boot(TestDevices::X16(16), kTestSchemeId);
        const std::string what = c.what;
        // Each of the two later cases turns on one extra buffer. Since they do not occur together,
        // either one is the fourth allocation.
        if (what == "pre-program flags") TestScheme().preProg = {{1, 1}};
        if (what == "Fill00 page") {
            host().SetOption("Fill00 to Initial BB", 1);
            Dut(1).PlaceBadBlockMark(6);
        }
        host().FailHostMemAfter(c.failingAlloc);
        HostError e = Raised([&] {
            Initialize();
            PowerUp();
        });
        EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
        EXPECT_EQ(e.msg, c.msg);
        TearDown();
    }
}

}  // namespace

namespace {

class DieTest : public StdNandTest {};

TEST_F(DieTest, TwoDiesAreProgrammedAndVerifiedThroughTheirOwnChipEnables) {
    // The first die holds blocks 0 to 7 and uses pin 8, the second holds 8 to 15 and uses pin 4.
    // static keeps the table in place while the algorithm may refer to it.
    static NandDieInfo dies[2] = {{0xBC, 8, 0, 7, {0, 0, 0, 0}}, {0xBC, 4, 8, 15, {0, 0, 0, 0}}};
    TestDevice d = TestDevices::X16(16);
    d.parms.DieModeFlags |= 1u << 8;  // two dies
    StdNandParamsPins params = d.params;
    Bus::Reset();
    LmLoadStateRestore();
    Boot(d, 0);
    // The same part built with its die table.
    BrennAlgorithm::AlgorithmDestruct(host_part);
    // Boot builds its object without a die table, so that one is destroyed and another is made
    // from the same parameters plus dies. alg and host_part must both point at the new object,
    // because the fixture works through them.
    alg = StdNand::CreateObj(&dev.parms, dev.pins, dev.sectors.data(), &params, nullptr, dies, 0, 0, 0, 0, 0, false);
    ASSERT_NE(alg, nullptr);
    host_part = static_cast<BrennAlgorithm*>(static_cast<FlashAlg*>(alg));
    host_part->ProgApiPtrSet(&host());
    host().SetOption("Check BB Marker In DataFile", 0);
    std::vector<u8> image = MakeImage(12);
    RunJob(image);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(verifyResult, 0);
    EXPECT_TRUE(host().failures.empty());
    for (int k = 0; k < 4; k++)
        for (u32 b : {0u, 7u, 8u, 11u}) EXPECT_EQ(Dut(k).Page(b, 17), ImagePage(image, b, 17)) << k << " " << b;
    const auto& l = host().eventLog;
    EXPECT_NE(std::find(l.begin(), l.end(), "Disable TS as Multi-Dies not supported yet\n"), l.end());
    // The second die's chip enable was driven.
    bool ce4 = false;
    // Pin 4 belongs to the second die in the table above, so a level set on it shows that the job
    // reached this die by its own enable.
    for (const auto& c : host().calls)
        if (c.name == "PinLevelSet" && !c.args.empty() && c.args[0] == 4) ce4 = true;
    EXPECT_TRUE(ce4);
}

TEST_F(DieTest, SeveralDiesNeedADieTable) {
    TestDevice d = TestDevices::X16(16);
    d.parms.DieModeFlags |= 1u << 8;
    Boot(d, 1);
    // Boot takes two dies without a table and still succeeds; it is Initialize that refuses the
    // combination.
    HostError e = Raised([&] { Initialize(); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    EXPECT_EQ(e.msg, "Error: No die info while die numbers > 1");
}

}  // namespace

namespace {

class SchemeDrivenTest : public StdNandTest {
protected:
    void SetUp() override { TestScheme() = TestSchemeConfig(); }
};

TEST_F(SchemeDrivenTest, EraseThroughTheSchemeErasesOnlyMappedBlocks) {
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().bbmErase = true;
    Dut(0).PlaceBadBlockMark(2);
    std::vector<u8> data(2048, 0x33);
    for (int k = 0; k < 4; k++) Dut(k).SetPage(14, 0, data);  // beyond the scheme's blocks
    std::vector<u8> image = MakeImage(2);
    host().SetImage(image);
    Initialize();
    PowerUp();
    u64 before = Dut(0).counters.erases;
    EXPECT_EQ(Erase(), 0);
    // On DUT 1 the bad block 2 is passed over, so the 12 logical blocks land on 0, 1 and 3 to 12.
    // That is still 12 erases, and block 14 stays out of reach.
    EXPECT_EQ(Dut(0).counters.erases - before, 12u);  // logical blocks 0..11
    EXPECT_FALSE(Dut(0).PageErased(2, 0));            // the bad block keeps its mark
    EXPECT_FALSE(Dut(0).PageErased(14, 0));
}

TEST_F(SchemeDrivenTest, PreProgrammedBlockIsWrittenFirstAndLeftOutOfTheMainPass) {
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().preProg = {{2, 9}};
    std::vector<u8> image = MakeImage(4);
    host().SetImage(image);
    Initialize();
    PowerUp();
    ImagePageInfo info = Slice(image, 0, 4);
    EXPECT_EQ(Program(info), 0);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(Dut(k).Page(9, 5), ImagePage(image, 2, 5));
        EXPECT_TRUE(Dut(k).PageErased(2, 0));  // taken out of the program selection
        EXPECT_EQ(Dut(k).Page(3, 5), ImagePage(image, 3, 5));
    }
    // The pass changes the host's own program selection, so that change has to be undone for the
    // next job; otherwise block 2 would be missed.
    EXPECT_FALSE(host().BlockEnabled(BLK_LIST_PROGRAM, 2));
    PowerDown();
    PowerUp();  // the next power-up puts the block back
    EXPECT_TRUE(host().BlockEnabled(BLK_LIST_PROGRAM, 2));
}

// Without a sector table the image place of a pre-programmed block comes
// from the sector groups: the group's start plus the block's sectors into
// the group times the group's sector size.
TEST_F(SchemeDrivenTest, PreProgramTakesTheBlockFromItsPlaceInTheSectorGroups) {
    const u64 W = 64 * 1056;  // words per device block
    const u64 G = 1056;       // a gap of one page
    // Four sectors of one block, six of two blocks after the gap, then
    // sectors of one block again.
    static DEVSECTORGROUPS groups[4];
    groups[0] = {0, W, 4};
    groups[1] = {4 * W + G, 2 * W, 6};
    groups[2] = {16 * W + G, W, 6};
    groups[3] = {0, 0, 0};
    // The logical number counts sectors across the groups. 6 is past the 4 of group 0, so it is
    // sector 2 of group 1: 4W + G + 2 * 2W = 8W + G. 12 is past 4 + 6 = 10, so it is sector 2 of
    // group 2: 18W + G.
    const struct {
        u32 logical;
        u64 startWord;  // worked out from the groups above
    } cases[] = {{2, 2 * W}, {6, 4 * W + G + 2 * (2 * W)}, {12, 16 * W + G + 2 * W}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logical);
        TestScheme() = TestSchemeConfig();
        TestScheme().preProg = {{c.logical, 9}};
        Boot(TestDevices::X16(16), kTestSchemeId);
        StdNandParamsPins params = dev.params;
        BrennAlgorithm::AlgorithmDestruct(host_part);
        alg = StdNand::CreateObj(&dev.parms, dev.pins, groups, &params, nullptr, nullptr, nullptr,
                                 AlgorithmTypes::ALGO_TYPE_FLASH64, 0, 0, 0, 0, 0, false);
        ASSERT_NE(alg, nullptr);
        host_part = static_cast<BrennAlgorithm*>(static_cast<FlashAlg*>(alg));
        host_part->ProgApiPtrSet(&host());
        std::vector<u8> image = MakeImage(20);
        host().SetImage(image);
        Initialize();
        PowerUp();
        // The slice handed to Program holds blocks 0 and 1, while the pre-programmed data lies
        // beyond it. That data has to come from the host's image by its own address.
        ImagePageInfo info = Slice(image, 0, 2);
        EXPECT_EQ(Program(info), 0);
        const size_t at = (size_t)(c.startWord * 2);
        for (int k = 0; k < 4; k++)
            for (u32 p : {0u, 31u, 63u})
                EXPECT_EQ(Dut(k).Page(9, p), std::vector<u8>(image.begin() + at + (size_t)p * PageBytes(),
                                                              image.begin() + at + (size_t)(p + 1) * PageBytes()))
                    << k << " page " << p;
        EXPECT_TRUE(host().failures.empty());
        TearDown();
    }
}

// The pre-program pass writes through the processor on every controller, so
// its program status must come from the devices even where an engine exists.
TEST_F(SchemeDrivenTest, PreProgramFailureIsReportedOnTheAcceleratedController) {
    Boot(TestDevices::X16(16), kTestSchemeId, false, SimFpgaVariant::Accelerated);
    TestScheme().preProg = {{2, 9}};
    Dut(1).FailProgramPage(9, 3);
    std::vector<u8> image = MakeImage(4);
    host().SetImage(image);
    // Answer 0 makes the host stop the job, so the failure comes back as the return code; where
    // the host lets the job go on, Program returns 0.
    host().SetDutFailAnswer(0);
    Initialize();
    PowerUp();
    ImagePageInfo info = Slice(image, 0, 4);
    EXPECT_EQ(Program(info), ALG_RES_PROGRAM_FAIL);
    ASSERT_FALSE(host().failures.empty());
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().failures[0].dutMask, 0x2);
}

TEST_F(SchemeDrivenTest, SpecialMarkWalkStopsAtTheEndOfTheSpareArea) {
    static u16 noEnd[64];  // one whole-word mark code, no end code within the spare area
    // The 63 entries after the first are 0 from static initialisation. The list is longer than the
    // 32 words of the spare area, so the walk has to stop by the spare's size and not by the list.
    noEnd[0] = 2;
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().hasSpecialMark = true;
    TestScheme().specialMark = noEnd;
    Dut(3).PlaceBadBlockMark(6);
    std::vector<u8> image = MakeImage(2);
    host().SetImage(image);
    Initialize();
    PowerUp();
    EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[6], 0x8);
    ImagePageInfo info = Slice(image, 0, 2);
    EXPECT_EQ(Program(info), 0);
    for (int k = 0; k < 4; k++) EXPECT_TRUE(Dut(k).faults.empty()) << Dut(k).faults.front();
}

TEST_F(SchemeDrivenTest, StreamedModeAnswer) {
    Boot(TestDevices::X16(16), 1);
    // out starts as a non-null pointer, its own address, so finding nullptr afterwards proves that
    // the call wrote it.
    void* out = &out;
    EXPECT_TRUE(Paging()->IsSupported(AlgorithmTypes::ALG_SUPPORT_BASIC, &out));
    EXPECT_EQ(out, nullptr);
    Initialize();
    // The standard controller has no streaming engine.
    EXPECT_FALSE(Paging()->IsSupported(AlgorithmTypes::ALG_SUPPORT_TIDE_STREAM, nullptr));
    EXPECT_FALSE(Paging()->IsSupported((AlgorithmTypes::ALG_SUPPORT_QUERY_E)7, nullptr));
}

}  // namespace
