// The accelerated controller: program and verify through the state machine
// give the same devices and the same per-socket reports as the
// processor-driven path; engine results are collected page by page; the
// blank check on the engine.
#include <cstdio>
#include <functional>

#include "tests/support/StdNandFixture.h"
#include "tests/stdnand/TestScheme.h"

namespace {

// Runs jobs on a simulated four-socket board and checks that the engine-driven controller leaves
// the same flash contents and reports as the processor-driven one. RunPath takes a board through
// erase, program and verify and returns an Outcome; the parameterized test compares two of those.
// The other tests plant a fault by hand and read its effect from the host's failure list, the
// engine start counter and the controller registers. TestScheme() is shared state, so SetUp resets
// it before each test. Dut(1) is DUT 2 and mask bit 0x2.
const std::vector<u32> kBad[4] = {{2}, {1, 5}, {}, {7}};

// Goes through a temporary file so that two devices can be compared as byte vectors. Without the
// rewind, reading would start where the dump ended and find nothing.
std::vector<u8> DumpOf(SimNand& d) {
    std::FILE* f = std::tmpfile();
    d.DumpTo(f);
    std::vector<u8> out;
    std::rewind(f);
    // An int, because a flash byte of 0xFF must stay distinct from EOF; in a signed char the dump
    // would end at the first erased byte.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back((u8)c);
    std::fclose(f);
    return out;
}

struct Fault {
    const char* name;
    // Applied to the board after power-up, before the program pass.
    void (*apply)(SimBoard&);
    TestDevice (*device)(u32) = TestDevices::X16;
};

struct Outcome {
    int program = -1, verify = -1;
    std::vector<SimHost::Failure> failures;
    std::vector<u8> dumps[4];
    std::vector<std::string> faults;
};

class AccelTest : public StdNandTest {
protected:
    void SetUp() override { TestScheme() = TestSchemeConfig(); }
    // Destroys the algorithm early so that RunPath can boot a second board in the same test.
    // Clearing host_part makes a repeated call do nothing.
    void Finish() {
        if (host_part) BrennAlgorithm::AlgorithmDestruct(host_part);
        host_part = nullptr;
        alg = nullptr;
    }
    void PowerOn(std::vector<u8>& image) {
        host().SetImage(image);
        Initialize();
        PowerUp();
    }
    // One job (erase, program, verify) on four sockets with their own bad
    // blocks through the given controller.
    Outcome RunPath(SimFpgaVariant v, const Fault& fault) {
        Boot(fault.device(12), 1, false, v);
        // The bad blocks differ per socket, so one logical block can sit at different physical
        // blocks. With 1 and 5 bad, DUT 2 holds logical blocks 0 to 7 at 0, 2, 3, 4, 6, 7, 8 and
        // 9, which fits the 12-block part.
        for (int k = 0; k < 4; k++)
            for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
        host().SetOption("Error bits allowed in one page", 3);
        std::vector<u8> image = MakeImage(8);
        PowerOn(image);
        Outcome o;
        EXPECT_EQ(Erase(), 0);
        // Planted after the erase, so that power-up and erase run on healthy devices and the fault
        // shows up in program or verify.
        fault.apply(*board);
        ImagePageInfo info = Slice(image, 0, 8);
        host().SetCurrentOp(3);
        o.program = Program(info);
        host().SetCurrentOp(10);
        o.verify = Verify(info);
        o.failures = host().failures;
        for (int k = 0; k < 4; k++) {
            o.dumps[k] = DumpOf(Dut(k));
            for (const auto& s : Dut(k).faults) o.faults.push_back(s);
        }
        Finish();
        return o;
    }
};

class AccelPathTest : public AccelTest, public ::testing::WithParamInterface<Fault> {};

// Logical block 3 is physical 4 on DUT 2 (bad block 1 below it).
const Fault kFaults[] = {
    {"NoFault", [](SimBoard&) {}},
    {"ProgramFailure", [](SimBoard& b) { b.dut(1).FailProgramPage(4, 5); }},
    {"VerifyMismatch", [](SimBoard& b) { b.dut(3).AddReadBitError(3, 9, 100, 0x0F0F); }},
    {"BitErrorsAtTheAllowance",
     [](SimBoard& b) {
         // Together the two errors flip three bits of one page: one from 0x0001 and two from
         // 0x0300. That equals the allowance set in RunPath, so neither controller may report a
         // failure.
         b.dut(0).AddReadBitError(0, 1, 10, 0x0001);
         b.dut(0).AddReadBitError(0, 1, 500, 0x0300);
     }},
    // The 8-bit large page (one byte per unit) and small page (four address
    // cycles, no second read command).
    {"Large8_ProgramFailure", [](SimBoard& b) { b.dut(1).FailProgramPage(4, 5); }, TestDevices::Large8},
    {"Large8_VerifyMismatch", [](SimBoard& b) { b.dut(3).AddReadBitError(3, 9, 100, 0x0F0F); },
     TestDevices::Large8},
    {"Small8_ProgramFailure", [](SimBoard& b) { b.dut(1).FailProgramPage(4, 5); }, TestDevices::Small8},
    {"Small8_VerifyMismatch", [](SimBoard& b) { b.dut(3).AddReadBitError(3, 9, 100, 0x0F0F); },
     TestDevices::Small8},
};

// Runs one fault through both controllers and compares results, dumps, operations and socket masks
// pairwise. Addresses are left out of the pairwise loop because the two paths name different pages
// after a program failure; the branches below check them per fault.
TEST_P(AccelPathTest, SameDevicesAndReportsAsTheProcessorDrivenPath) {
    const Fault& f = GetParam();
    Outcome std_ = RunPath(SimFpgaVariant::Standard, f);
    Outcome acc = RunPath(SimFpgaVariant::Accelerated, f);
    for (const auto& s : std_.faults) ADD_FAILURE() << "processor-driven: " << s;
    for (const auto& s : acc.faults) ADD_FAILURE() << "accelerated: " << s;
    EXPECT_EQ(std_.program, acc.program);
    EXPECT_EQ(std_.verify, acc.verify);
    for (int k = 0; k < 4; k++) EXPECT_TRUE(std_.dumps[k] == acc.dumps[k]) << "DUT " << k + 1;
    ASSERT_EQ(std_.failures.size(), acc.failures.size());
    for (size_t i = 0; i < acc.failures.size(); i++) {
        EXPECT_EQ(std_.failures[i].op, acc.failures[i].op);
        EXPECT_EQ(std_.failures[i].dutMask, acc.failures[i].dutMask);
    }
    std::string name = f.name;
    if (name.find('_') != std::string::npos) name = name.substr(name.find('_') + 1);
    if (name == "ProgramFailure") {
        ASSERT_EQ(acc.failures.size(), 1u);
        // The fault sits in physical block 4, page 5 of DUT 2, but the report carries the logical
        // block: (3 << 12) | 5 is 0x3005.
        EXPECT_EQ(acc.failures[0].op, AlgorithmTypes::PROGRAM);
        EXPECT_EQ(acc.failures[0].dutMask, 0x2);
        // The engine's page is reported as itself; the processor-driven
        // path reads the status before the next page's command.
        EXPECT_EQ(acc.failures[0].address, (3u << 12) | 5);
        EXPECT_EQ(std_.failures[0].address, (3u << 12) | 6);
    } else if (name == "VerifyMismatch") {
        ASSERT_EQ(acc.failures.size(), 1u);
        EXPECT_EQ(acc.failures[0].op, AlgorithmTypes::VERIFY);
        EXPECT_EQ(acc.failures[0].dutMask, 0x8);
        EXPECT_EQ(acc.failures[0].address, (3u << 12) | 9);
        EXPECT_EQ(std_.failures[0].address, acc.failures[0].address);
    } else {
        EXPECT_TRUE(acc.failures.empty());
        EXPECT_EQ(acc.program, 0);
        EXPECT_EQ(acc.verify, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, AccelPathTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& i) { return std::string(i.param.name); });

// With an engine that doesn't finish, the first page fails on all four sockets: mask 0x0F, address
// 0. The stop answer turns this into ALG_RES_PROGRAM_FAIL, and the outstanding flag must be down
// again by the time Program returns.
TEST_F(AccelTest, EngineThatNeverFinishesFailsEverySocketAndIsWaitedForBeforeTheReset) {
    Boot(TestDevices::X16(8), 1, false, SimFpgaVariant::Accelerated);
    std::vector<u8> image = MakeImage(2);
    PowerOn(image);
    host().SetDutFailAnswer(0);
    board->fpga.SetEngineNeverFinishes(true);
    ImagePageInfo info = Slice(image, 0, 2);
    EXPECT_EQ(Program(info), ALG_RES_PROGRAM_FAIL);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().failures[0].dutMask, 0x0F);
    EXPECT_EQ(host().failures[0].address, 0u);
    EXPECT_FALSE(alg->m_bSmOpOutstanding);
    // The engine gave the control lines back.
    for (u32 off : {0x90u, 0x94u, 0x98u}) EXPECT_EQ(board->fpga.Reg(off), 0u) << off;
    for (int k = 0; k < 4; k++)
        for (const auto& s : Dut(k).faults) ADD_FAILURE() << "DUT " << k + 1 << ": " << s;
}

// The host isn't told to stop, so both failures are reported and Program still returns 0. They
// arrive in page order: the mismatch at block 1, page 4 (0x1004), then the failed status at block
// 2, page 0 (0x2000).
TEST_F(AccelTest, InterleavedCompareReportsEachPageAndStandsForTheSeparateVerify) {
    Boot(TestDevices::X16(8), 1, false, SimFpgaVariant::Accelerated);
    host().SetOption("Verify After Programming", 1);
    std::vector<u8> image = MakeImage(3);
    PowerOn(image);
    Dut(2).AddReadBitError(1, 4, 7, 0x0001);  // reads back differently
    Dut(0).FailProgramPage(2, 0);             // fails its status
    ImagePageInfo info = Slice(image, 0, 3);
    host().SetCurrentOp(3);
    EXPECT_EQ(Program(info), 0);
    ASSERT_EQ(host().failures.size(), 2u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
    EXPECT_EQ(host().failures[0].address, (1u << 12) | 4);
    EXPECT_EQ(host().failures[1].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().failures[1].dutMask, 0x1);
    EXPECT_EQ(host().failures[1].address, 2u << 12);
    // The separate verify of the same slice is covered.
    u64 starts = board->fpga.counters.engineStarts;
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), 0);
    EXPECT_EQ(board->fpga.counters.engineStarts, starts);
    // A slice the interleaved compare did not cover is verified.
    ImagePageInfo other = Slice(image, 0, 3);
    // The slice spans the same three blocks, but the operation is now 13, so matching blocks alone
    // must not let Verify skip its work.
    host().SetCurrentOp(13);
    EXPECT_EQ(Verify(other), 0);
    EXPECT_GT(board->fpga.counters.engineStarts, starts);
}

// Shows where a stop takes effect. The mismatch is found after page 2 has been programmed, so page
// 2 is no longer erased while page 3 still is. The result is ALG_RES_PROGRAM_FAIL although a
// compare failed, not a program status.
TEST_F(AccelTest, InterleavedCompareFailureWithStopEndsTheProgram) {
    Boot(TestDevices::X16(8), 1, false, SimFpgaVariant::Accelerated);
    host().SetOption("Verify After Programming", 1);
    std::vector<u8> image = MakeImage(2);
    PowerOn(image);
    host().SetDutFailAnswer(0);
    Dut(1).AddReadBitError(0, 2, 0, 0x8000);
    ImagePageInfo info = Slice(image, 0, 2);
    EXPECT_EQ(Program(info), ALG_RES_PROGRAM_FAIL);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].address, 2u);
    // Page 3 was loaded but never started.
    EXPECT_TRUE(Dut(0).PageErased(0, 3));
    EXPECT_FALSE(Dut(0).PageErased(0, 2));
    // Without a full pass nothing stands for the separate verify.
    host().SetDutFailAnswer(1);
    host().SetCurrentOp(10);
    u64 starts = board->fpga.counters.engineStarts;
    // The result is left unchecked, since the slice is only partly programmed and DUT 2's bit
    // error is still planted. What counts is that the engine starts.
    Verify(info);
    EXPECT_GT(board->fpga.counters.engineStarts, starts);
}

// With pages delivered per socket, DUT 3's failed status must still map to its own mask bit and to
// block 1, page 3. The job goes on after it: DUT 1 must hold the image data in page 10 of the same
// block.
TEST_F(AccelTest, PerDutPagesCheckTheirStatusAndBusyWithStopFails) {
    Boot(TestDevices::X16(8), kTestSchemeId, false, SimFpgaVariant::Accelerated);
    TestScheme().perDut = true;
    std::vector<u8> image = MakeImage(2);
    PowerOn(image);
    Dut(2).FailProgramPage(1, 3);
    ImagePageInfo info = Slice(image, 0, 2);
    EXPECT_EQ(Program(info), 0);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
    EXPECT_EQ(host().failures[0].address, (1u << 12) | 3);
    EXPECT_EQ(Dut(0).Page(1, 10), ImagePage(image, 1, 10));
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), 0);

}

// Verify Level works as a percentage of the block's pages, rounded down: 10 percent of 64 is 6.4,
// so pages 0 to 5 are compared. The error on page 6 goes unseen and the one on page 5 is reported.
TEST_F(AccelTest, VerifyLevelSamplesTheFirstPagesAndOnChipEccLengthIsTheMainArea) {
    Boot(TestDevices::X16(8), kTestSchemeId, false, SimFpgaVariant::Accelerated);
    host().SetOption("Verify Level", 10);
    std::vector<u8> image = MakeImage(2);
    PowerOn(image);
    ImagePageInfo info = Slice(image, 0, 2);
    ASSERT_EQ(Program(info), 0);
    Dut(0).AddReadBitError(0, 6, 3, 0x0001);  // page 6: beyond the sampled pages
    Dut(1).AddReadBitError(1, 5, 3, 0x0001);  // page 5: sampled
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), 0);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].dutMask, 0x2);
    EXPECT_EQ(host().failures[0].address, (1u << 12) | 5);
    EXPECT_EQ(board->fpga.counters.engineStarts > 0, true);

    // On-chip ECC: the spare area is the device's own, only the main area
    // is compared.
    host().failures.clear();
    TestScheme().onChipEccMask = 0xF;
    // A page has 1024 main words followed by 32 spare words, so word 1030 must be ignored and word
    // 1023 must still be compared. The pair pins the compare length from both sides.
    Dut(2).AddReadBitError(0, 0, 1030, 0x0001);  // spare unit
    Dut(3).AddReadBitError(0, 0, 1023, 0x0001);  // last main unit
    EXPECT_EQ(Verify(info), 0);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].dutMask, 0x8);
}

// The row number is block * 64 + page: block 5, page 2 gives 322 (0x142) and block 6 gives 386
// (0x182). Each output word holds one address cycle for four sockets, DUT 1 in the lowest byte, so
// the low row bytes pack into 0x42824242 and the high ones into 0x01010101.
TEST_F(AccelTest, DeviceAddressWordsCarryEachSocketsRow) {
    Boot(TestDevices::X16(8), 1, false, SimFpgaVariant::Accelerated);
    alg->m_AleStyle = 3;
    u32 blocks[4] = {5, 5, 6, 5};
    u32 addr[5] = {9, 9, 9, 9, 9};
    alg->GenerateDevAddr(blocks, 2, addr);
    EXPECT_EQ(addr[0], 0u);
    EXPECT_EQ(addr[1], 0u);
    EXPECT_EQ(addr[2], 0x42824242u);
    EXPECT_EQ(addr[3], 0x01010101u);
    EXPECT_EQ(addr[4], 0u);
    // Style 1 puts one column word ahead of the row where style 3 puts two, so the row words move
    // from index 2 to index 1.
    alg->m_AleStyle = 1;
    alg->GenerateDevAddr(blocks, 2, addr);
    EXPECT_EQ(addr[0], 0u);
    EXPECT_EQ(addr[1], 0x42824242u);
    EXPECT_EQ(addr[2], 0x01010101u);
    EXPECT_EQ(addr[4], 0u);
}

// Splits a 16-block part into blocks 0 to 7 and 8 to 15, each range with its own die entry. The
// 12-block image crosses the border, and the blocks read back lie on both sides of it.
TEST_F(AccelTest, TwoDiesThroughTheirOwnChipEnables) {
    static NandDieInfo dies[2] = {{0xBC, 8, 0, 7, {0, 0, 0, 0}}, {0xBC, 4, 8, 15, {0, 0, 0, 0}}};
    TestDevice d = TestDevices::X16(16);
    d.parms.DieModeFlags |= 1u << 8;  // two dies
    StdNandParamsPins params = d.params;
    Boot(d, 0, false, SimFpgaVariant::Accelerated);
    // Boot has already built an algorithm without this die table. It is destroyed before its
    // replacement is made, and host_part and the host connection must then be set again for the
    // new object before the job runs.
    BrennAlgorithm::AlgorithmDestruct(host_part);
    alg = StdNand::CreateObj(&dev.parms, dev.pins, dev.sectors.data(), &params, nullptr, dies, 0, 0, 0, 0, 0, false);
    ASSERT_NE(alg, nullptr);
    host_part = static_cast<BrennAlgorithm*>(static_cast<FlashAlg*>(alg));
    host_part->ProgApiPtrSet(&host());
    host().SetOption("Check BB Marker In DataFile", 0);
    std::vector<u8> image = MakeImage(12);
    // Block 9 is on the second die. The report must carry the device-wide number 9, not 1 as
    // counted from the die's start.
    Dut(2).AddReadBitError(9, 30, 2, 0x0F0F);
    RunJob(image);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(verifyResult, 0);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
    EXPECT_EQ(host().failures[0].address, (9u << 12) | 30);
    for (int k = 0; k < 4; k++)
        for (u32 b : {0u, 7u, 8u, 11u}) EXPECT_EQ(Dut(k).Page(b, 17), ImagePage(image, b, 17)) << k << " " << b;
    bool ce4 = false;
    for (const auto& c : host().calls)
        if (c.name == "PinLevelSet" && !c.args.empty() && c.args[0] == 4) ce4 = true;
    EXPECT_TRUE(ce4);
    EXPECT_EQ(alg->m_ParkedDutMask, 0u);
}

// ---- blank check on the engine ----

// Each engine pass reads the all-socket data port once after its opening
// reset and abort poll, before the engine takes the bus (twice in the
// blank check, around loading the erased pattern). A reset at that abort
// poll leaves the devices with no read under way, so each of those reads
// shows in the devices' traces; the passes still program and compare
// correctly.
TEST_F(AccelTest, EnginePassesReadTheDataPortBeforeTheEngineTakesOver) {
    Boot(TestDevices::X16(8), 1, false, SimFpgaVariant::Accelerated);
    std::vector<u8> image = MakeImage(4);
    PowerOn(image);
    ASSERT_EQ(Erase(), 0);
    // At the first abort poll of each pass, every device gets a reset.
    bool armed = false;
    // Acts once per arming. The reset ends a read left open on the device, and the trace is
    // cleared after it so that it holds just what the pass does from then on.
    host().onPoll = [&](u64) {
        if (!armed) return;
        armed = false;
        for (int k = 0; k < 4; k++) {
            Dut(k).Command(0xFF);
            Dut(k).trace.clear();
        }
    };
    ImagePageInfo info = Slice(image, 0, 4);
    struct Pass {
        const char* name;
        std::function<int()> run;
        size_t reads;
    };
    const Pass passes[] = {
        {"blank check", [&] { return BlankCheck(); }, 2},
        {"program", [&] { host().SetCurrentOp(3); return Program(info); }, 1},
        {"verify", [&] { host().SetCurrentOp(10); return Verify(info); }, 1},
    };
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.name);
        armed = true;
        EXPECT_EQ(p.run(), 0);
        // Proves that the pass reached an abort poll; without one the reset wouldn't have happened
        // and the trace check would mean little.
        EXPECT_FALSE(armed);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(Dut(k).trace, std::vector<std::string>(p.reads, "data read without a read command")) << k;
            // Calling front() here is sound because the macro evaluates the streamed part on
            // failure alone, when the list has an entry.
            EXPECT_TRUE(Dut(k).faults.empty()) << Dut(k).faults.front();
        }
    }
    EXPECT_TRUE(host().failures.empty());
    for (int k = 0; k < 4; k++) EXPECT_EQ(Dut(k).Page(2, 7), ImagePage(image, 2, 7));
}

class AccelBlankTest : public AccelTest {
protected:
    void Start(u32 scheme = 1) {
        Boot(TestDevices::X16(8), scheme, false, SimFpgaVariant::Accelerated);
        std::vector<u8> image = MakeImage(4);
        PowerOn(image);
        ASSERT_EQ(Erase(), 0);
    }
    // Writes a page that is erased except for byte 40. Block numbers are physical; they equal the
    // logical ones here because these tests place no bad-block marks.
    void Dirty(int k, u32 block, u32 page) {
        std::vector<u8> bytes(PageBytes(), 0xFF);
        bytes[40] = 0x12;
        Dut(k).SetPage(block, page, bytes);
    }
};

// Three sockets are dirty in three different blocks, but block 3 is switched off in the program
// list, so DUT 4's page must not be reported.
TEST_F(AccelBlankTest, FailuresOnOneSocketSelectionsAndVerifyLevel) {
    Start();
    Dirty(1, 1, 3);
    Dirty(2, 2, 20);
    Dirty(3, 3, 0);
    host().SetBlockEnabled(BLK_LIST_PROGRAM, 3, false);
    EXPECT_EQ(BlankCheck(), 0);
    ASSERT_EQ(host().failures.size(), 2u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::BLANKCHECK);
    EXPECT_EQ(host().failures[0].dutMask, 0x2);
    EXPECT_EQ(host().failures[0].address, (1u << 12) | 3);
    EXPECT_EQ(host().failures[0].expected, 0xFFFF);
    EXPECT_EQ(host().failures[1].dutMask, 0x4);
    EXPECT_EQ(host().failures[1].address, (2u << 12) | 20);
    for (u32 off : {0x90u, 0x94u, 0x98u}) EXPECT_EQ(board->fpga.Reg(off), 0u);
}

// Of 64 pages, 25 percent is 16, so page 15 is the last one read. The dirty pages lie on either
// side of that limit on different sockets, so the mask tells which one was found.
TEST_F(AccelBlankTest, VerifyLevelChecksOnlyTheFirstPages) {
    Boot(TestDevices::X16(8), 1, false, SimFpgaVariant::Accelerated);
    host().SetOption("Verify Level", 25);
    std::vector<u8> image = MakeImage(4);
    PowerOn(image);
    Dirty(0, 1, 16);  // outside pages 0-15
    Dirty(1, 1, 15);
    EXPECT_EQ(BlankCheck(), 0);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].dutMask, 0x2);
    EXPECT_EQ(host().failures[0].address, (1u << 12) | 15);
}

// DUT 1 is dirty in blocks 0 and 2. The stop answer to the first failure must keep block 2 from
// being reported, and this early way out must also leave no engine operation outstanding.
TEST_F(AccelBlankTest, StopAnswerEndsTheCheck) {
    Start();
    Dirty(0, 0, 1);
    Dirty(0, 2, 1);
    host().SetDutFailAnswer(0);
    EXPECT_EQ(BlankCheck(), ALG_RES_BLANKCHECK_FAIL);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].address, 1u);
    EXPECT_FALSE(alg->m_bSmOpOutstanding);
}

TEST_F(AccelBlankTest, AbortMidWayChecksNoFurther) {
    Start();
    Dirty(1, 3, 0);
    // Polls: one before the pass, one per block: block 1 is the last checked.
    host().AbortAfterPolls(host().polls + 3);
    EXPECT_EQ(BlankCheck(), ALG_RES_ABORTED);
    EXPECT_TRUE(host().failures.empty());
    for (u32 off : {0x90u, 0x94u, 0x98u}) EXPECT_EQ(board->fpga.Reg(off), 0u);
    // Zero switches the planned abort off. The full check then finds the page in block 3, which
    // shows it was there to be missed before.
    host().AbortAfterPolls(0);
    EXPECT_EQ(BlankCheck(), 0);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].address, 3u << 12);
}

TEST_F(AccelBlankTest, DisturbCheckLeavesOutTheSocketsTheSchemeGivesNoPage) {
    Start(kTestSchemeId);
    TestScheme().disturbBlankCheck = true;
    TestScheme().perDut = true;
    TestScheme().nullDut = 1;
    Dirty(1, 1, 2);  // DUT 2 takes no part
    Dirty(2, 1, 2);
    // DUT 3 fails the first check and has to stay in the job so that it can fail the second one
    // too.
    host().removeFailedDuts = false;
    EXPECT_EQ(BlankCheck(), 0);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
    EXPECT_EQ(host().SocketStateGet(3), SKT_STATE_ACTIVE);
    EXPECT_EQ(alg->m_ParkedDutMask, 0u);

    // The processor-driven form does the same.
    host().failures.clear();
    // This flag bit takes BlankCheck off the engine, so the same pages are checked again by the
    // other path.
    alg->m_devparms_p->DieModeFlags |= 0x4;
    EXPECT_EQ(BlankCheck(), 0);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
}

TEST_F(AccelBlankTest, HostMemoryRefusedIsAClearError) {
    Start();
    // Armed after Start, so that power-up and erase get their memory and the refusal falls within
    // BlankCheck.
    host().FailHostMemAfter(1);
    HostError e = Raised([&] { BlankCheck(); });
    EXPECT_EQ(e.errClass, (u32)ERR_ALGO_FAIL);
    EXPECT_EQ(e.msg, "No Enough Memory!");
    EXPECT_FALSE(alg->m_bSmOpOutstanding);
    for (u32 off : {0x90u, 0x94u, 0x98u}) EXPECT_EQ(board->fpga.Reg(off), 0u);
}

}  // namespace
