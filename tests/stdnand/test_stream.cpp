// Streamed program and verify on the streaming controller: the same devices
// as the processor-driven path under the same faults, the stream's
// positions (deselected blocks, stop answers, the pass through to the end
// of a new stream), refused seeks, a stream that ends early, per-socket
// pages, and the module-wide decision against the streamed mode.
#include <algorithm>

#include "platform/ose.h"
#include "sim/SimBoardMap.h"
#include "tests/support/StdNandFixture.h"
#include "tests/stdnand/TestScheme.h"

namespace {

constexpr u32 kDevBlocks = 10;
constexpr u32 kImageBlocks = 6;

struct PathRun {
    std::vector<u8> dump[4];
    std::vector<SimHost::Failure> failures;
    int program = -1, verify = -1;
    size_t streamCalls = 0;
    std::string debug;  // the debug channel from the program pass on
};

class StreamTest : public StdNandTest {
public:
    // For the fault and condition tables.
    SimNand& D(int k) { return Dut(k); }
    SimBoardHost& H() { return host(); }
    void Init() { Initialize(); }

protected:
    void SetUp() override {
        TestScheme() = TestSchemeConfig();
    }

    // Device with the status read right after each program command, so the
    // processor-driven path names the page that failed (as the engine does).
    static TestDevice Part() {
        TestDevice d = TestDevices::X16(kDevBlocks);
        d.parms.PageBusFlags |= 0x1000;
        return d;
    }

    void BootStreaming(u32 scheme = 1) { Boot(Part(), scheme, false, SimFpgaVariant::Streaming); }

    // The streaming board with `scheme` and an image of `blocks` blocks,
    // powered up and erased; `info` is the image as a stream, the host's
    // current operation the program.
    void ErasedStreamJob(u32 scheme, u32 blocks = kImageBlocks) {
        BootStreaming(scheme);
        image = MakeImage(blocks);
        PowerOn(image);
        ASSERT_EQ(Erase(), 0);
        info = StreamSlice(image, 0, blocks);
        host().SetCurrentOp(3);
    }
    // The test scheme builds page `page` of every block per socket, from
    // its own data or from the image's.
    static void PerSocketPage(u32 page, bool ownData) {
        TestScheme().perDut = true;
        TestScheme().perDutOnlyPage = page;
        TestScheme().perDutOwnData = ownData;
    }
    std::vector<u8> image;
    ImagePageInfo info;

    ImagePageInfo StreamSlice(std::vector<u8>& image, u32 first, u32 blocks) {
        ImagePageInfo i = Slice(image, first, blocks);
        i.kind = IMAGE_PAGE_KIND_STREAM;
        return i;
    }

    void PowerOn(std::vector<u8>& image) {
        host().SetImage(image);
        host().SetOption("Check BB Marker In DataFile", 0);
        Initialize();
        PowerUp();
    }

    std::vector<u8> Dump(int k) {
        std::vector<u8> all;
        for (u32 b = 0; b < kDevBlocks; b++)
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; p++) {
                std::vector<u8> pg = Dut(k).Page(b, p);
                all.insert(all.end(), pg.begin(), pg.end());
            }
        return all;
    }

    // One job (erase, program, verify) through one controller; `fault`
    // runs once the devices are erased.
    PathRun RunPath(SimFpgaVariant v, std::vector<u8>& image, const std::function<void(StreamTest&)>& fault) {
        Boot(Part(), 1, false, v);
        Dut(0).PlaceBadBlockMark(1);
        Dut(2).PlaceBadBlockMark(2);
        Dut(3).PlaceBadBlockMark(4);
        PowerOn(image);
        PathRun r;
        EXPECT_EQ(Erase(), 0);
        if (fault) fault(*this);
        RamlogClear();
        ImagePageInfo info = v == SimFpgaVariant::Streaming ? StreamSlice(image, 0, kImageBlocks)
                                                             : Slice(image, 0, kImageBlocks);
        host().SetCurrentOp(3);
        r.program = Program(info);
        host().SetCurrentOp(10);
        r.verify = Verify(info);
        for (int k = 0; k < 4; k++) r.dump[k] = Dump(k);
        r.failures = host().failures;
        r.streamCalls = host().CallCount("StreamControl");
        r.debug = RamlogText();
        TearDown();
        return r;
    }
};

struct FaultCase {
    const char* name;
    std::function<void(StreamTest&)> inject;
    // The one failure report expected (op 0: none).
    AlgorithmTypes::DEV_OP_E op;
    u8 dutMask;
    u32 address;
    // The streamed pass's debug line for the failing page (null: none).
    const char* streamLine;
};

TEST_F(StreamTest, SameDevicesAndReportsAsTheProcessorDrivenPath) {
    std::vector<FaultCase> cases = {
        {"no fault", nullptr, AlgorithmTypes::IDCHECK, 0, 0, nullptr},
        {"program failure", [](StreamTest& t) { t.D(1).FailProgramPage(3, 5); }, AlgorithmTypes::PROGRAM, 0x2,
         (3u << 12) | 5, "Prog/Verify fail @ blk 3, page 5\n"},
        // DUT 3's block 4 holds logical block 3 (its block 2 is bad).
        {"verify mismatch", [](StreamTest& t) { t.D(2).AddReadBitError(4, 7, 3, 0xFFFF); }, AlgorithmTypes::VERIFY,
         0x4, (3u << 12) | 7, "Prog/Verify fail @ blk 3, page 7\n"},
        // The block's last compare is collected after its page loop.
        {"verify mismatch on a block's last page", [](StreamTest& t) { t.D(2).AddReadBitError(4, 63, 3, 0xFFFF); },
         AlgorithmTypes::VERIFY, 0x4, (3u << 12) | 63, "Final Prog/Verify fail @ blk 3, page 63\n"},
        {"bit errors at the allowance",
         [](StreamTest& t) {
             t.H().SetOption("Error bits allowed in one page", 2);
             t.Init();
             t.D(0).AddReadBitError(2, 9, 100, 0x0101);
             t.D(3).AddReadBitError(5, 63, 1055, 0x8000);
         },
         AlgorithmTypes::IDCHECK, 0, 0, nullptr},
        {"device busy past the engine's time-out",
         [](StreamTest& t) {
             // DUT 4 stays busy from its first program in logical block 3 on.
             t.H().onPoll = [&t](u64) {
                 if (t.D(3).counters.programs >= 3 * 64) t.D(3).SetStuckBusy(true);
             };
         },
         AlgorithmTypes::PROGRAM, 0x8, 3u << 12, "Prog/Verify fail @ blk 3, page 0\n"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> image = MakeImage(kImageBlocks, 3);
        PathRun cpu = RunPath(SimFpgaVariant::Standard, image, c.inject);
        PathRun ts = RunPath(SimFpgaVariant::Streaming, image, c.inject);
        EXPECT_EQ(cpu.streamCalls, 0u);
        EXPECT_GT(ts.streamCalls, 0u);
        for (int k = 0; k < 4; k++) EXPECT_TRUE(cpu.dump[k] == ts.dump[k]) << "DUT " << k + 1;
        EXPECT_EQ(cpu.program, ts.program);
        EXPECT_EQ(cpu.verify, ts.verify);
        const size_t expected = c.dutMask ? 1 : 0;
        ASSERT_EQ(cpu.failures.size(), expected);
        ASSERT_EQ(ts.failures.size(), expected);
        const bool anyLine = ts.debug.find("Prog/Verify fail @") != std::string::npos;
        if (c.streamLine)
            EXPECT_NE(ts.debug.find(c.streamLine), std::string::npos) << ts.debug;
        else
            EXPECT_FALSE(anyLine);
        EXPECT_EQ(cpu.debug.find("Prog/Verify fail @"), std::string::npos);
        for (const PathRun* r : {&cpu, &ts}) {
            if (!expected) break;
            EXPECT_EQ(r->failures[0].op, c.op);
            EXPECT_EQ(r->failures[0].dutMask, c.dutMask);
            EXPECT_EQ(r->failures[0].address, c.address);
        }
        if (!expected) {
            // Every socket holds the image through its own skip translation.
            const std::vector<u32> bad[4] = {{1}, {}, {2}, {4}};
            for (int k = 0; k < 4; k++)
                for (u32 b = 0; b < kImageBlocks; b++)
                    EXPECT_EQ(std::vector<u8>(ts.dump[k].begin() + (size_t)RefSkip(bad[k], b) * BlockBytes(),
                                              ts.dump[k].begin() + (size_t)(RefSkip(bad[k], b) + 1) * BlockBytes()),
                              std::vector<u8>(image.begin() + (size_t)b * BlockBytes(),
                                              image.begin() + (size_t)(b + 1) * BlockBytes()))
                        << "DUT " << k + 1 << " block " << b;
        }
    }
}

TEST_F(StreamTest, NewStreamIsTakenThroughAndTheVerifySeeksBack) {
    BootStreaming();
    std::vector<u8> image = MakeImage(kImageBlocks);
    PowerOn(image);
    ImagePageInfo info = StreamSlice(image, 0, kImageBlocks);
    host().SetCurrentOp(3);
    ASSERT_EQ(Program(info), 0);
    // The engine preloads 16 sectors at the stream position; the pass
    // requested the rest of the six blocks and advanced the host past them.
    const u64 streamed = (u64)kImageBlocks * BlockBytes();
    EXPECT_EQ(host().streamPos, streamed - 0x2000);
    EXPECT_EQ(board->fpga.counters.sectorsLoaded, streamed / 512);
    EXPECT_EQ(alg->m_TS_StreamPos, 0u);
    // The verify pass over the same slice is not a new stream: it seeks
    // back to the slice's start.
    host().SetCurrentOp(10);
    size_t before = host().calls.size();
    ASSERT_EQ(Verify(info), 0);
    int seeks = 0;
    for (size_t i = before; i < host().calls.size(); i++)
        if (host().calls[i].name == "StreamControl" && host().calls[i].args[0] == 3) {
            seeks++;
            EXPECT_EQ(host().calls[i].args[1], 0);
        }
    EXPECT_EQ(seeks, 1);
    EXPECT_TRUE(host().failures.empty());
}

TEST_F(StreamTest, DeselectedBlockStillTakesItsBlockOfTheStream) {
    ASSERT_NO_FATAL_FAILURE(ErasedStreamJob(0));
    host().SetBlockEnabled(BLK_LIST_PROGRAM, 2, false);
    ASSERT_EQ(Program(info), 0);
    for (int k = 0; k < 4; k++) {
        for (u32 p = 0; p < 64; p += 9) {
            EXPECT_TRUE(Dut(k).PageErased(2, p));
            for (u32 b : {1u, 3u, 5u}) EXPECT_EQ(Dut(k).Page(b, p), ImagePage(image, b, p)) << k << " " << b;
        }
    }
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), 0);
    EXPECT_TRUE(host().failures.empty());
}

TEST_F(StreamTest, StopAnswerOnANewStreamEndsTheProgrammingButDrainsTheStream) {
    ASSERT_NO_FATAL_FAILURE(ErasedStreamJob(0));
    Dut(1).FailProgramPage(1, 3);
    host().SetDutFailAnswer(0);
    EXPECT_EQ(Program(info), ALG_RES_PROGRAM_FAIL);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].address, (1u << 12) | 3u);
    // Nothing past the failing page was programmed on any socket.
    for (int k = 0; k < 4; k++) {
        EXPECT_TRUE(Dut(k).PageErased(1, 5)) << k;
        EXPECT_TRUE(Dut(k).PageErased(2, 0)) << k;
    }
    EXPECT_EQ(Dut(0).Page(1, 3), ImagePage(image, 1, 3));
    // The whole range still passed through the engine.
    EXPECT_EQ(host().streamPos, (u64)kImageBlocks * BlockBytes() - 0x2000);
}

TEST_F(StreamTest, StopAnswerOnAVerifyPassEndsIt) {
    ASSERT_NO_FATAL_FAILURE(ErasedStreamJob(0));
    ASSERT_EQ(Program(info), 0);
    Dut(2).AddReadBitError(1, 0, 0, 0x0001);
    Dut(0).AddReadBitError(3, 0, 0, 0x0001);
    host().SetDutFailAnswer(0);
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), ALG_RES_VERIFY_FAIL);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
    EXPECT_EQ(host().failures[0].address, 1u << 12);
}

TEST_F(StreamTest, RefusedSeekIsItsOwnError) {
    ASSERT_NO_FATAL_FAILURE(ErasedStreamJob(0));
    ASSERT_EQ(Program(info), 0);
    host().SetStreamSeekRefused(true);
    host().SetCurrentOp(10);
    HostError e = Raised([&] { Verify(info); });
    EXPECT_EQ(e.errClass, ERR_TS_SEEK);
    EXPECT_FALSE(e.hasMessage);
}

TEST_F(StreamTest, StreamEndingEarlyStopsWithTheEngineAndDevicesPutBack) {
    ASSERT_NO_FATAL_FAILURE(ErasedStreamJob(0));
    // The host's stream holds only the first two blocks and a half.
    const u64 have = 2 * BlockBytes() + BlockBytes() / 2;
    SimBoard* bd = board.get();
    const std::vector<u8>* img = &host().Image();
    board->fpga.streamRead = [bd, img, have](u64 pos, u8* dst, u32 len) {
        for (u32 i = 0; i < len; i++) dst[i] = pos + i < have ? (*img)[(size_t)(pos + i)] : 0xFF;
        if (pos + len > have) bd->fpga.SetMassStorageError(0x800);
    };
    HostError e = Raised([&] { Program(info); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    // The pages streamed before the end are on the devices.
    for (int k = 0; k < 4; k++) EXPECT_EQ(Dut(k).Page(1, 63), ImagePage(image, 1, 63)) << k;
    // No engine operation left running, switch masks clear, wrap mode off,
    // 16 sectors per load.
    EXPECT_EQ(board->fpga.Reg(SimMap::kSmCtrl) & 0x1, 0u);
    EXPECT_EQ(board->fpga.Reg(SimMap::kSmSwitchMask0), 0u);
    const u32 ms = board->fpga.Reg(SimMap::kStreamBase + SimMap::kMsCtrl - SimMap::kFpgaBase);
    EXPECT_EQ(ms & 0x800000, 0u);
    EXPECT_EQ((ms >> 24) & 0x3F, 15u);
}

TEST_F(StreamTest, PerSocketPagesAreWrittenAndComparedByTheProcessor) {
    PerSocketPage(5, true);
    ASSERT_NO_FATAL_FAILURE(ErasedStreamJob(kTestSchemeId));
    ASSERT_EQ(Program(info), 0);
    for (int k = 0; k < 4; k++) {
        for (u32 b = 0; b < kImageBlocks; b++) {
            std::vector<u8> own(PageBytes());
            for (u32 i = 0; i < PageBytes(); i++) own[i] = (u8)(b * 7 + 5 * 3 + k * 0x40 + i);
            EXPECT_EQ(Dut(k).Page(b, 5), own) << k << " " << b;
            EXPECT_EQ(Dut(k).Page(b, 4), ImagePage(image, b, 4)) << k << " " << b;
            EXPECT_EQ(Dut(k).Page(b, 6), ImagePage(image, b, 6)) << k << " " << b;
        }
    }
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), 0);
    EXPECT_TRUE(host().failures.empty());
    // A per-socket page that fails to program is reported for that page, and
    // a stop answer fails the pass.
    ASSERT_EQ(Erase(), 0);
    Dut(3).FailProgramPage(2, 5);
    host().SetDutFailAnswer(0);
    host().SetCurrentOp(3);
    EXPECT_EQ(Program(info), ALG_RES_PROGRAM_FAIL);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().failures[0].dutMask, 0x8);
    EXPECT_EQ(host().failures[0].address, (2u << 12) | 5u);
}

// A socket still busy when the processor sets up the read of a per-socket
// page: the host hears of it as a read failure, and when it says stop the
// pass ends as a device failure, with nothing compared.
TEST_F(StreamTest, PerSocketReadSetUpBusyEndsTheVerifyAsADeviceFailure) {
    PerSocketPage(0, true);
    ASSERT_NO_FATAL_FAILURE(ErasedStreamJob(kTestSchemeId));
    ASSERT_EQ(Program(info), 0);
    // DUT 2 stays busy from the verify's first abort poll until the host
    // has been told.
    bool armed = true;
    host().onPoll = [&](u64) {
        if (armed) Dut(1).SetStuckBusy(true, true);
        armed = false;
    };
    host().onDutFail = [&](const SimHost::Failure&) { Dut(1).SetStuckBusy(false); };
    host().SetDutFailAnswer(0);
    host().SetCurrentOp(10);
    EXPECT_EQ(Verify(info), ALG_RES_FAILED);
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().failures[0].dutMask, 0x2);
    EXPECT_EQ(host().failures[0].address, 0u);
}

TEST_F(StreamTest, PerSocketPageFromImageDataCannotBeStreamed) {
    PerSocketPage(2, false);
    ASSERT_NO_FATAL_FAILURE(ErasedStreamJob(kTestSchemeId, 2));
    const size_t held = host().HostMemOutstanding();
    HostError e = Raised([&] { Program(info); });
    EXPECT_EQ(e.errClass, ERR_ALGO_UNSUPPORTED);
    EXPECT_EQ(e.msg, "TS not compatible with this BBM\n");
    EXPECT_EQ(host().HostMemOutstanding(), held);
}

struct DisableCase {
    const char* name;
    const char* line;
    std::function<void(StreamTest&)> set, clear;
};

TEST_F(StreamTest, StreamedModeRefusedStaysRefusedUntilTheModuleIsUnloaded) {
    std::vector<DisableCase> cases = {
        {"skip free pages", "Disable TS as Skip Free Pages enabled.\n",
         [](StreamTest& t) { t.H().SetOption("Skip Free Pages", 1); },
         [](StreamTest& t) { t.H().ClearOption("Skip Free Pages"); }},
        {"skip last free space", "Disable TS as Skip Free Pages enabled.\n",
         [](StreamTest& t) { t.H().SetOption("Skip Last Free Space", 1); },
         [](StreamTest& t) { t.H().ClearOption("Skip Last Free Space"); }},
        {"on-chip ECC", "Disable TS as On-Chip ECC enabled.\n",
         [](StreamTest&) { TestScheme().onChipEccMask = 0xF; },
         [](StreamTest&) { TestScheme().onChipEccMask = 0; }},
        {"option", "Disable TS as special feature disabled it\n",
         [](StreamTest& t) { t.H().SetOption("Disable Tide-Stream", 1); },
         [](StreamTest& t) { t.H().ClearOption("Disable Tide-Stream"); }},
    };
    for (const DisableCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestScheme() = TestSchemeConfig();
        BootStreaming(kTestSchemeId);
        std::vector<u8> image = MakeImage(2);
        host().SetImage(image);
        host().SetOption("Check BB Marker In DataFile", 0);
        c.set(*this);
        Initialize();
        EXPECT_FALSE(Paging()->IsSupported(AlgorithmTypes::ALG_SUPPORT_TIDE_STREAM, nullptr));
        const auto& l = host().eventLog;
        EXPECT_NE(std::find(l.begin(), l.end(), std::string(c.line)), l.end());
        // The condition gone, a second Initialize keeps the decision; a
        // stream slice goes through the state machine from the host buffer.
        c.clear(*this);
        Initialize();
        EXPECT_FALSE(Paging()->IsSupported(AlgorithmTypes::ALG_SUPPORT_TIDE_STREAM, nullptr));
        PowerUp();
        ASSERT_EQ(Erase(), 0);
        ImagePageInfo info = StreamSlice(image, 0, 2);
        host().SetCurrentOp(3);
        EXPECT_EQ(Program(info), 0);
        EXPECT_EQ(host().CallCount("StreamControl"), 0u);
        for (int k = 0; k < 4; k++) EXPECT_EQ(Dut(k).Page(1, 33), ImagePage(image, 1, 33));
        TearDown();
    }
    // Several dies.
    static NandDieInfo dies[2] = {{0xBC, 8, 0, 4, {0, 0, 0, 0}}, {0xBC, 4, 5, 9, {0, 0, 0, 0}}};
    TestDevice d = Part();
    d.parms.DieModeFlags |= 1u << 8;
    StdNandParamsPins params = d.params;
    Boot(d, 0, false, SimFpgaVariant::Streaming);
    BrennAlgorithm::AlgorithmDestruct(host_part);
    alg = StdNand::CreateObj(&dev.parms, dev.pins, dev.sectors.data(), &params, nullptr, dies, 0, 0, 0, 0, 0, false);
    ASSERT_NE(alg, nullptr);
    host_part = static_cast<BrennAlgorithm*>(static_cast<FlashAlg*>(alg));
    host_part->ProgApiPtrSet(&host());
    Initialize();
    EXPECT_TRUE(StdNand::bDisable_TS);
    const auto& l = host().eventLog;
    EXPECT_NE(std::find(l.begin(), l.end(), "Disable TS as Multi-Dies not supported yet\n"), l.end());
}

TEST_F(StreamTest, StreamedModeOfferedWithTheWarnings) {
    BootStreaming();
    Initialize();
    EXPECT_TRUE(Paging()->IsSupported(AlgorithmTypes::ALG_SUPPORT_TIDE_STREAM, nullptr));
    const auto& l = host().eventLog;
    EXPECT_NE(std::find(l.begin(), l.end(),
                        "WARNNING: Tide-Stream can't fully support checking BB mark within data file\n"),
              l.end());
}

}  // namespace
