// The load module started through the loader, and the host handshake through
// real signals between threads: signal 3 then 4, early and repeated signals,
// creation failure, and host errors raised inside the algorithm process.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "host_link/LmModule.h"
#include "include/FlashAlg64.h"
#include "platform/loader.h"
#include "tests/support/LmTestEnv.h"

namespace {

// What this binary's device definition builds; set per test.
std::function<BrennAlgorithm*()> g_create;

// Every TestAlg is built with the address of this one object, so it has static storage and
// outlives them all.
DEVPARMS g_parms{};
// Raised in the algorithm process and read by the test after the answer to signal 4; that order is
// what makes a plain int enough. SetUp resets it.
int g_dtors = 0;

// A small pool-placed algorithm; it may take a second pool block (as a
// controller driver would) and report from its destructor.
struct TestAlg : FlashAlg64 {
    // The object must be built in pool memory, as CreateTestAlg does, because the constructor
    // marks it so unconditionally.
    TestAlg(bool reportInDtor, bool takeSecondBlock)
        : FlashAlg64(&g_parms, nullptr, nullptr), m_report(reportInDtor) {
        m_algo_type |= ALGO_TYPE_POOL_PLACED;
        // The pointer is dropped on purpose. Nothing in this class gives the block back, so
        // whoever destroys the algorithm has to clear it from the pool.
        if (takeSecondBlock) theLM_Phapi.AlignedBufGet(100);
    }
    // A destructor is noexcept by default, and an exception leaving it would end the program.
    // ExcErrorMsg leaves by an exception, so noexcept(false) is needed for the report to reach the
    // caller.
    ~TestAlg() noexcept(false) override {
        // Counted before the report, which does not return, so a destructor that raises is counted
        // too.
        ++g_dtors;
        if (m_report) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, "tests/TestAlg", "driver restore failed");
    }
    // Masks off the upper half of m_algo_type, so the placement flag does not show in the type
    // number the host reads.
    u32 AlgoTypeGet() override { return m_algo_type & 0xFFFFu; }
    bool m_report;
};

// Without a registered host the pool reports a refusal by returning null, and constructing at null
// would be undefined. The null is passed on and becomes the module's creation failure.
BrennAlgorithm* CreateTestAlg(bool reportInDtor = false, bool secondBlock = false) {
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(TestAlg));
    if (!mem) return nullptr;
    return static_cast<FlashAlg*>(new (mem) TestAlg(reportInDtor, secondBlock));
}

}  // namespace

// Defined outside the unnamed namespace so that the module can link to it. The check matters
// because calling an empty std::function throws; here it counts as a creation failure instead.
BrennAlgorithm* AlgoCreate() { return g_create ? g_create() : nullptr; }

namespace {

// A copy of one received signal, usable after its buffer is freed. A number of 0 means that
// nothing arrived in time.
struct Reply {
    SIGSELECT no = 0;
    OSBUFSIZE size = 0;
    PROCESS from = 0;
    void* ptr = nullptr;
    std::string file;
    int line = -1;
};

// Plays the host's side: the test thread sends signals to the algorithm process and reads its
// answers. Tests that need another algorithm replace g_create before Start, since the process
// creates its algorithm before it waits for signal 3.
class HandshakeTest : public LmTestEnv {
protected:
    HandshakeTest() { registerHost = false; }  // the handshake registers it
    void SetUp() override {
        LmTestEnv::SetUp();
        g_dtors = 0;
        g_create = [] { return CreateTestAlg(); };
    }
    void TearDown() override {
        // A test whose module never started has no process to stop. Otherwise the module must end
        // before g_create is cleared and the environment is torn down, because its process uses
        // both.
        if (mod.mainPid) {
            EXPECT_TRUE(LmModuleStop(mod));
        }
        g_create = nullptr;
        LmTestEnv::TearDown();
    }
    void Start() {
        std::string err;
        // A failed ASSERT leaves only this helper; the test body carries on after Start returns.
        ASSERT_TRUE(LmModuleStart(mod, err)) << err;
    }
    void Send(SIGSELECT no, void* ptr = nullptr) {
        // Signal 3 needs room for a pointer after its number; the other signals used here consist
        // of the number alone.
        union SIGNAL* s = alloc(no == ALG_PTR_SIG ? sizeof(AlgPtrSig) : sizeof(SIGSELECT), no);
        if (no == ALG_PTR_SIG) reinterpret_cast<AlgPtrSig*>(s)->ptr = ptr;
        send(&s, mod.algPid);
    }
    // The next answer of the module, whatever its number.
    Reply Next() {
        // An OSE selection list begins with its count, and a count of 0 selects every signal.
        static const SIGSELECT any[] = {0};
        Reply r;
        // The time limit, in milliseconds, turns a missing answer into a Reply with number 0
        // instead of a test that hangs.
        union SIGNAL* s = receive_w_tmo(20000, any);
        if (!s) return r;
        // Everything is copied out before free_buf, after which the buffer may no longer be
        // touched.
        r.no = s->sigNo;
        r.size = sigsize(&s);
        r.from = sender(&s);
        // Other answers are just a signal number long, so reading a pointer from them would run
        // past the buffer.
        if (r.no == ALG_PTR_SIG) r.ptr = reinterpret_cast<AlgPtrSig*>(s)->ptr;
        // A std::string must not be built from a null pointer.
        r.file = OseBufFile(s) ? OseBufFile(s) : "";
        r.line = OseBufLine(s);
        free_buf(&s);
        return r;
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        // The search resumes one character after each hit, so overlapping matches count: "aa"
        // occurs twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    LmModule mod;
};

TEST_F(HandshakeTest, ModuleStartsThroughTheLoaderWithItsConfiguration) {
    Start();
    EXPECT_STREQ(OseProcessName(mod.mainPid), "7A19E5D2");
    EXPECT_EQ(OseProcessPriority(mod.mainPid), 20u);
    EXPECT_EQ(OseProcessStackSize(mod.mainPid), 0x1000u);
    EXPECT_STREQ(OseProcessName(mod.algPid), "lm_alg_main");
    EXPECT_EQ(OseProcessPriority(mod.algPid), 13u);
    EXPECT_EQ(OseProcessStackSize(mod.algPid), 4000u);
    EXPECT_EQ(get_bid(mod.algPid), mod.block);
    const u8* block = reinterpret_cast<const u8*>(&lm_configuration);
    // The loader stores the block's own address here in big-endian order. On a 64-bit build the
    // comparison covers the low 32 bits.
    EXPECT_EQ(GetBE32(block + 20), (u32)(uintptr_t)block);
    // Ending the algorithm process makes the main process remove the module.
    PROCESS mainPid = mod.mainPid, algPid = mod.algPid;
    EXPECT_TRUE(LmModuleStop(mod));
    EXPECT_FALSE(OseProcessAlive(mainPid));
    EXPECT_FALSE(OseProcessAlive(algPid));
}

TEST_F(HandshakeTest, Signal3ThenSignal4) {
    Start();
    // The cast comes before the conversion to void*, because the receiver can only turn the
    // pointer back into the exact type it was made from. The base part of the host need not share
    // the address of the whole object.
    Send(ALG_PTR_SIG, static_cast<FlashProgAPI*>(&host));
    Reply r = Next();
    ASSERT_EQ(r.no, ALG_PTR_SIG);
    EXPECT_EQ(r.size, sizeof(AlgPtrSig));
    // With 32-bit pointers the signal is a 4-byte number and a 4-byte pointer. Wider pointers make
    // it larger, so 8 is checked on that target alone.
    if (sizeof(void*) == 4) {
        EXPECT_EQ(r.size, 8u);
    }
    EXPECT_EQ(r.from, mod.algPid);
    EXPECT_EQ(r.file, "file_info_unavailable");
    EXPECT_EQ(r.line, 0);
    BrennAlgorithm* alg = static_cast<BrennAlgorithm*>(r.ptr);
    ASSERT_NE(alg, nullptr);
    // The host's object is registered before the host holds the pointer.
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
    EXPECT_TRUE(LM_Phapi::m_initialized);
    EXPECT_EQ(alg->AlgoTypeGet(), 5u);
    EXPECT_EQ(alg->m_progapi_p, &host);
    // The one block is the algorithm object itself.
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), 1);

    Send(ALG_DESTRUCT_SIG);
    r = Next();
    EXPECT_EQ(r.no, ALG_DESTRUCT_SIG);
    EXPECT_EQ(r.size, sizeof(SIGSELECT));
    EXPECT_EQ(g_dtors, 1);
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), 0);
    // Read after the answer to signal 4, when all three messages are already in the log; their
    // positions then give their order.
    const std::string log = RamlogText();
    size_t a = log.find("LmAlgInit():  Received ptr to ProgAPI\n");
    size_t b = log.find("LmAlgInit():  Sent ptr to BrennAlgorithm.\n");
    size_t c = log.find("BrennAlg Destruct: manual delete from LM_Phapi buffer\n");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(Count(log, "Received unknown signal"), 0u);
}

TEST_F(HandshakeTest, SignalBeforeSignal3StaysQueuedAndIsLoggedAsUnknownLater) {
    Start();
    // The process first waits for signal 3 alone, so this one stays in the queue until the general
    // loop starts.
    Send(7);
    Send(ALG_PTR_SIG, static_cast<FlashProgAPI*>(&host));
    Reply r = Next();
    ASSERT_EQ(r.no, ALG_PTR_SIG);
    // Signals in the loop are served in order, so the answer to this one proves that signal 7 has
    // been handled and the log can be read without a race.
    Send(ALG_DESTRUCT_SIG);
    EXPECT_EQ(Next().no, ALG_DESTRUCT_SIG);
    const std::string log = RamlogText();
    size_t sent = log.find("LmAlgInit():  Sent ptr to BrennAlgorithm.\n");
    size_t unknown = log.find("LmAlgInit(): Received unknown signal\n");
    ASSERT_NE(sent, std::string::npos);
    ASSERT_NE(unknown, std::string::npos);
    EXPECT_LT(sent, unknown);
    EXPECT_EQ(Count(log, "Received unknown signal"), 1u);
}

TEST_F(HandshakeTest, Signal4QueuedBeforeSignal3DestroysAfterTheHandshake) {
    Start();
    Send(ALG_DESTRUCT_SIG);
    Send(ALG_PTR_SIG, static_cast<FlashProgAPI*>(&host));
    // The answers come in handshake order, not in sending order: signal 3 is picked out first and
    // the waiting signal 4 is served after it.
    Reply first = Next();
    Reply second = Next();
    EXPECT_EQ(first.no, ALG_PTR_SIG);
    EXPECT_NE(first.ptr, nullptr);
    EXPECT_EQ(second.no, ALG_DESTRUCT_SIG);
    EXPECT_EQ(g_dtors, 1);
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), 0);
}

TEST_F(HandshakeTest, SecondSignal3IsUnansweredAndSecondSignal4DestroysNothing) {
    Start();
    Send(ALG_PTR_SIG, static_cast<FlashProgAPI*>(&host));
    ASSERT_EQ(Next().no, ALG_PTR_SIG);
    Send(ALG_PTR_SIG, static_cast<FlashProgAPI*>(&host));
    Send(ALG_DESTRUCT_SIG);
    Send(ALG_DESTRUCT_SIG);
    // The signals are served in order: an answer to the second signal 3
    // would come before the first answer to signal 4.
    Reply a = Next(), b = Next();
    EXPECT_EQ(a.no, ALG_DESTRUCT_SIG);
    EXPECT_EQ(a.size, sizeof(SIGSELECT));
    EXPECT_EQ(b.no, ALG_DESTRUCT_SIG);
    EXPECT_EQ(b.size, sizeof(SIGSELECT));
    EXPECT_EQ(g_dtors, 1);
    // With the last signal answered and the queue empty, no late answer to the second signal 3 can
    // follow.
    EXPECT_EQ(OseQueueLength(current_process()), 0);
    const std::string log = RamlogText();
    // The one unknown signal is the second signal 3, which the loop does not treat as a handshake.
    EXPECT_EQ(Count(log, "LmAlgInit(): Received unknown signal\n"), 1u);
    EXPECT_EQ(Count(log, "BrennAlg Destruct"), 1u);
}

TEST_F(HandshakeTest, CreationFailureSendsNoAnswerToSignal3ButAnswersSignal4) {
    g_create = [] { return static_cast<BrennAlgorithm*>(nullptr); };
    Start();
    Send(ALG_PTR_SIG, static_cast<FlashProgAPI*>(&host));
    Send(ALG_DESTRUCT_SIG);
    Reply r = Next();
    EXPECT_EQ(r.no, ALG_DESTRUCT_SIG);
    EXPECT_EQ(r.size, sizeof(SIGSELECT));
    Send(ALG_DESTRUCT_SIG);
    EXPECT_EQ(Next().no, ALG_DESTRUCT_SIG);
    EXPECT_EQ(OseQueueLength(current_process()), 0);
    const std::string log = RamlogText();
    EXPECT_NE(log.find("LmAlgInit():  Unable to create algorithm.\n"), std::string::npos);
    // Without an algorithm the process skips the wait for signal 3, so the host is never
    // registered either.
    EXPECT_EQ(log.find("Received ptr to ProgAPI"), std::string::npos);
    // The early signal 3 is served by the loop like any other signal.
    EXPECT_EQ(Count(log, "LmAlgInit(): Received unknown signal\n"), 1u);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
}

TEST_F(HandshakeTest, PoolExhaustedAtCreationIsACreationFailure) {
    // Before the handshake no host is registered: the pool's report goes to
    // the debug channel and creation yields null.
    g_create = [] {
        // These small blocks use up the element places, not the bytes, so CreateTestAlg is refused
        // by the element limit.
        for (int i = 0; i < LM_POOL_MAX_ELEMENTS; ++i) theLM_Phapi.AlignedBufGet(4);
        return CreateTestAlg();
    };
    Start();
    Send(ALG_DESTRUCT_SIG);
    EXPECT_EQ(Next().no, ALG_DESTRUCT_SIG);
    const std::string log = RamlogText();
    // The match stops before the line number, so edits to that source do not break the test.
    EXPECT_NE(log.find("Error at host_link/LM_Phapi.cpp line "), std::string::npos);
    EXPECT_NE(log.find(": too many elements allocated\n"), std::string::npos);
    EXPECT_NE(log.find("LmAlgInit():  Unable to create algorithm.\n"), std::string::npos);
}

TEST_F(HandshakeTest, BoardTypeReportDuringRegistrationIsCaughtAndSignal3StillAnswered) {
    cpu.SetBoardType(0, 0);  // neither chip select carries the FPGA
    Start();
    Send(ALG_PTR_SIG, static_cast<FlashProgAPI*>(&host));
    Reply r = Next();
    ASSERT_EQ(r.no, ALG_PTR_SIG);
    EXPECT_NE(r.ptr, nullptr);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].errClass, 37u);
    EXPECT_EQ(host.errors[0].msg, "unable to determine Controller Board type");
    // Registration was cut short by the report, yet the algorithm, created earlier, is still
    // handed over.
    EXPECT_FALSE(LM_Phapi::m_initialized);
    EXPECT_NE(RamlogText().find("unable to determine Controller Board type"), std::string::npos);
    Send(ALG_DESTRUCT_SIG);
    EXPECT_EQ(Next().no, ALG_DESTRUCT_SIG);
    EXPECT_EQ(g_dtors, 1);
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), 0);
}

TEST_F(HandshakeTest, DestructorReportIsCaughtAndEveryPoolBlockGoesBack) {
    // The first argument makes the destructor raise, the second makes the constructor take another
    // block.
    g_create = [] { return CreateTestAlg(true, true); };
    Start();
    Send(ALG_PTR_SIG, static_cast<FlashProgAPI*>(&host));
    ASSERT_EQ(Next().no, ALG_PTR_SIG);
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), 2);
    Send(ALG_DESTRUCT_SIG);
    Reply r = Next();
    EXPECT_EQ(r.no, ALG_DESTRUCT_SIG);
    EXPECT_EQ(g_dtors, 1);
    // Both blocks are gone although the destructor raised and nobody freed the second one by
    // itself.
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), 0);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].errClass, 553u);
    EXPECT_NE(RamlogText().find("driver restore failed"), std::string::npos);
    // The process still serves signals afterwards.
    Send(ALG_DESTRUCT_SIG);
    EXPECT_EQ(Next().no, ALG_DESTRUCT_SIG);
    EXPECT_EQ(g_dtors, 1);
}

TEST(LmConfigurationBlock, IsByteExact) {
    const char text[] =
        "OSE_LM_IDENTITY=7A19E5D2\n"
        "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
        "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
        "OSE_LM_POOL_SIZE=0x8000\n"
        "OSE_LM_SUPERVISOR_MODE=YES\n"
        "OSE_LM_MAIN_NAME=7A19E5D2\n"
        "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
        "OSE_LM_MAIN_PRIORITY=20\n";
    // Starting from zeros means that every byte not written below is checked to be zero in the
    // real block.
    std::vector<u8> expected(4164, 0);
    const u8 head[12] = {0x2B, 0xAD, 0x4A, 0xDA, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x0E};
    std::memcpy(&expected[0], head, sizeof head);
    // Copies the 15 letters without a terminator; the zero after them comes from the fill.
    std::memcpy(&expected[36], "OSE load module", 15);
    std::memcpy(&expected[68], text, 270);
    ASSERT_EQ(sizeof(text) - 1, 270u);
    std::vector<u8> actual(reinterpret_cast<const u8*>(&lm_configuration),
                           reinterpret_cast<const u8*>(&lm_configuration) + sizeof lm_configuration);
    ASSERT_EQ(actual.size(), 4164u);
    // The self pointer (offset 20) is the loader's to write.
    std::memset(&actual[20], 0, 4);
    EXPECT_EQ(actual, expected);

    LmConfig cfg;
    std::string err;
    // The parser gets the copy with the self pointer zeroed, so it must not depend on that field.
    ASSERT_TRUE(LmConfigParse(actual.data(), actual.size(), cfg, err)) << err;
    EXPECT_EQ(cfg.identity, "7A19E5D2");
    EXPECT_EQ(cfg.mainName, "7A19E5D2");
    // The text mixes decimal and 0x-prefixed numbers, and the parser has to accept both within one
    // list.
    EXPECT_EQ(cfg.stackSizes, (std::vector<u32>{64, 128, 256, 512, 0x400, 0x800, 0x1000, 0x2000}));
    EXPECT_EQ(cfg.signalSizes, (std::vector<u32>{8, 16, 32, 64, 128, 0x100, 0x400, 0x1000}));
    EXPECT_EQ(cfg.poolSize, 0x8000u);
    EXPECT_TRUE(cfg.supervisorMode);
    EXPECT_EQ(cfg.mainStackSize, 0x1000u);
    EXPECT_EQ(cfg.mainPriority, 20u);
}

}  // namespace
