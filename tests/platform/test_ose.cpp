// The kernel layer: selective receive, processes as threads (created
// stopped, started, stopped, killed), attach notifications, sender, the
// debug variants, the delay and the debug channel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ose.h"

namespace {

// Zero as the count means no filter, so the oldest queued signal is taken.
const SIGSELECT kAny[] = {0};

// Shares its start with the signal union, so the number must remain the first member.
struct ValueSig {
    SIGSELECT sigNo;
    u32 value;
};

// Ownership of the buffer goes to the receiver with send, which then has to free it; the leak
// check in TearDown counts on that.
void SendValue(PROCESS to, SIGSELECT no, u32 value) {
    union SIGNAL* s = alloc(sizeof(ValueSig), no);
    reinterpret_cast<ValueSig*>(s)->value = value;
    send(&s, to);
}

// Receives within a generous bound; null means the signal never came.
union SIGNAL* Await(const SIGSELECT* sel, OSTIME ms = 10000) { return receive_w_tmo(ms, sel); }

// The tests run in one process and share its queue, so each one starts from an empty queue and is
// checked for lost buffers when it ends.
class OseTest : public ::testing::Test {
protected:
    void SetUp() override {
        OseDrainQueue();
        // Taken after the drain, so leftovers of an earlier test do not raise the starting count.
        base = OseBuffersOutstanding();
    }
    void TearDown() override {
        // Draining first frees signals a test left unread; what still exceeds the starting count
        // is a buffer somebody lost.
        OseDrainQueue();
        EXPECT_EQ(OseBuffersOutstanding(), base) << "signal buffers leaked";
    }
    long base = 0;
};

TEST_F(OseTest, SelectionTakesOnlyListedSignalsAndKeepsTheRestInOrder) {
    PROCESS me = current_process();
    SendValue(me, 1, 10);
    SendValue(me, 2, 20);
    SendValue(me, 3, 30);
    SendValue(me, 1, 11);
    // The first number is the count, so this selects signal 3 alone.
    const SIGSELECT only3[] = {1, 3};
    // Skips the two older signals in the queue and takes the third.
    union SIGNAL* s = receive(only3);
    EXPECT_EQ(s->sigNo, 3u);
    EXPECT_EQ(reinterpret_cast<ValueSig*>(s)->value, 30u);
    EXPECT_EQ(sender(&s), me);
    EXPECT_EQ(sigsize(&s), sizeof(ValueSig));
    free_buf(&s);
    EXPECT_EQ(s, nullptr);
    // The values 10, 20 and 11 are still queued.
    EXPECT_EQ(OseQueueLength(me), 3);
    // Two numbers follow the count. Signal 9 is listed first but is not queued, so signal 2
    // matches.
    const SIGSELECT twoOrNine[] = {2, 9, 2};
    s = receive(twoOrNine);
    EXPECT_EQ(reinterpret_cast<ValueSig*>(s)->value, 20u);
    free_buf(&s);
    u32 order[2];
    for (u32& v : order) {
        s = receive(kAny);
        v = reinterpret_cast<ValueSig*>(s)->value;
        free_buf(&s);
    }
    EXPECT_EQ(order[0], 10u);
    EXPECT_EQ(order[1], 11u);
    const SIGSELECT none[] = {1, 77};
    // The queue is empty by now, so the call gives up after 20 ms and returns null.
    EXPECT_EQ(receive_w_tmo(20, none), nullptr);
}

// Echo process: answers every signal with its own id and the number it got;
// signal 99 makes it return.
std::atomic<int> g_echoRuns{0};
// The answer's number is 100 plus the number received, so signal 5 comes back as 105. Number and
// sender are copied out before the buffer is freed.
OS_PROCESS(EchoProc) {
    ++g_echoRuns;
    for (;;) {
        union SIGNAL* s = receive(kAny);
        SIGSELECT no = s->sigNo;
        PROCESS from = sender(&s);
        free_buf(&s);
        if (no == 99) return;
        SendValue(from, 100 + no, current_process());
    }
}

TEST_F(OseTest, ProcessIsCreatedStoppedAndAnswersOnceStarted) {
    g_echoRuns = 0;
    PROCESS p = create_process(OS_PRI_PROC, "echo", EchoProc, 4000, 13, 0, 0, nullptr, 0, 0);
    EXPECT_EQ(std::string(OseProcessName(p)), "echo");
    EXPECT_EQ(OseProcessPriority(p), 13u);
    EXPECT_EQ(OseProcessStackSize(p), 4000u);
    EXPECT_EQ(hunt_name("echo"), p);
    SendValue(p, 5, 0);  // queued while it does not run
    EXPECT_EQ(OseQueueLength(p), 1);
    // The run counter proves that the body has not been entered, although a signal is already
    // waiting.
    EXPECT_EQ(g_echoRuns.load(), 0);
    start(p);
    union SIGNAL* r = Await(kAny);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sigNo, 105u);
    EXPECT_EQ(sender(&r), p);
    EXPECT_EQ(reinterpret_cast<ValueSig*>(r)->value, p);  // its current_process
    free_buf(&r);
    SendValue(p, 99, 0);
    EXPECT_TRUE(OseWaitEnded(p, 10000));
    EXPECT_FALSE(OseProcessAlive(p));
    EXPECT_EQ(hunt_name("echo"), 0u);
    // A signal to an ended process is dropped, not leaked.
    SendValue(p, 5, 0);
}

// Three ways to end, one expected result: an attach signal that appears to come from the ended
// process.
TEST_F(OseTest, AttachSignalsTheEndOfAProcessHoweverItEnds) {
    struct Case {
        const char* name;
        bool startIt;
        bool killIt;
    };
    const Case cases[] = {{"returns", true, false}, {"killed in receive", true, true}, {"killed unstarted", false, true}};
    for (const Case& c : cases) {
        PROCESS p = create_process(OS_PRI_PROC, "attached", EchoProc, 4000, 13, 0, 0, nullptr, 0, 0);
        // With no signal of its own to hand over, the caller gets the kernel's default one, number
        // 252. Attaching before the start means the end cannot be missed.
        EXPECT_EQ(attach(nullptr, p), (OSATTREF)p);
        if (c.startIt) {
            start(p);
            SendValue(p, 1, 0);  // make sure it runs and waits in receive
            // Signal 101 is the echo of signal 1. Once it has arrived, the process has passed its
            // first receive and is heading for the next.
            const SIGSELECT echo1[] = {1, 101};
            union SIGNAL* r = Await(echo1);
            ASSERT_NE(r, nullptr) << c.name;
            free_buf(&r);
        }
        if (c.killIt) kill_proc(p);
        else SendValue(p, 99, 0);
        const SIGSELECT att[] = {1, OS_ATTACH_SIG};
        union SIGNAL* a = Await(att);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->sigNo, 252u) << c.name;
        EXPECT_EQ(sender(&a), p) << c.name;
        free_buf(&a);
        // The next case creates a process with the same name, so this one has to be gone first.
        EXPECT_TRUE(OseWaitEnded(p, 10000)) << c.name;
    }
}

OS_PROCESS(BlockMember) {
    for (;;) {
        union SIGNAL* s = receive(kAny);
        free_buf(&s);
    }
}

// Kills its own block from inside: kill_proc does not return.
std::atomic<bool> g_pastKill{false};
OS_PROCESS(SelfKiller) {
    union SIGNAL* s = receive(kAny);
    free_buf(&s);
    kill_proc(get_bid(current_process()));
    // Reached only if kill_proc returned to its caller, which the test rules out.
    g_pastKill = true;
}

TEST_F(OseTest, KillingABlockEndsEveryProcessInItAndDoesNotReturnToTheKiller) {
    g_pastKill = false;
    PROCESS blk = create_block("mod");
    PROCESS a = create_process(OS_PRI_PROC, "a", BlockMember, 4000, 13, 0, blk, nullptr, 0, 0);
    PROCESS b = create_process(OS_PRI_PROC, "b", SelfKiller, 4000, 13, 0, blk, nullptr, 0, 0);
    // Belongs to no part of the block, so it shows that the kill stops at the block's edge.
    PROCESS outside = create_process(OS_PRI_PROC, "outside", BlockMember, 4000, 13, 0, 0, nullptr, 0, 0);
    EXPECT_EQ(get_bid(a), blk);
    EXPECT_EQ(get_bid(b), blk);
    start(a);
    start(b);
    start(outside);
    // Wakes the killer alone; the other member is still blocked in receive when the kill reaches
    // it.
    SendValue(b, 1, 0);
    EXPECT_TRUE(OseWaitEnded(b, 10000));
    EXPECT_TRUE(OseWaitEnded(a, 10000));
    // Checked after both members have ended, when nobody is left to set the flag late.
    EXPECT_FALSE(g_pastKill.load());
    EXPECT_TRUE(OseProcessAlive(outside));
    kill_proc(outside);
    EXPECT_TRUE(OseWaitEnded(outside, 10000));
}

// Signal 1 goes out before the stop and signal 2 after it, so the arrival of 2 marks the moment
// the process resumed. It then waits as a plain block member until it is killed.
OS_PROCESS(Stopper) {
    union SIGNAL* s = receive(kAny);
    PROCESS from = sender(&s);
    free_buf(&s);
    SendValue(from, 1, 0);
    stop(current_process());
    SendValue(from, 2, 0);
    BlockMember();
}

TEST_F(OseTest, StoppedProcessResumesOnlyWhenStartedAgain) {
    PROCESS p = create_process(OS_PRI_PROC, "stopper", Stopper, 4000, 13, 0, 0, nullptr, 0, 0);
    start(p);
    SendValue(p, 7, 0);
    const SIGSELECT one[] = {1, 1}, two[] = {1, 2};
    union SIGNAL* r = Await(one);
    ASSERT_NE(r, nullptr);
    free_buf(&r);
    // A tenth of a second without signal 2 shows that the stop holds, and gives the process time
    // to reach it.
    EXPECT_EQ(receive_w_tmo(100, two), nullptr);
    // The same call that first started the process also resumes it, right after its own stop.
    start(p);
    r = Await(two);
    ASSERT_NE(r, nullptr);
    free_buf(&r);
    kill_proc(p);
    EXPECT_TRUE(OseWaitEnded(p, 10000));
}

TEST_F(OseTest, DebugVariantsRecordTheCallersFileAndLine) {
    PROCESS me = current_process();
    union SIGNAL* s = alloc_dbg(8, 3, "file_info_unavailable", 0);
    EXPECT_STREQ(OseBufFile(s), "file_info_unavailable");
    EXPECT_EQ(OseBufLine(s), 0);
    send_dbg(&s, me, "here.c", 42);
    EXPECT_EQ(s, nullptr);
    const SIGSELECT sel[] = {1, 3};
    // Receiving replaces the file and line that send_dbg was given, so the buffer names its latest
    // holder.
    s = receive_dbg(sel, "there.c", 7);
    EXPECT_STREQ(OseBufFile(s), "there.c");
    EXPECT_EQ(OseBufLine(s), 7);
    EXPECT_EQ(sender_dbg(&s, "x.c", 1), me);
    free_buf_dbg(&s, "y.c", 2);
    EXPECT_EQ(s, nullptr);
}

TEST_F(OseTest, VirtualDelayAdvancesTheClockWithoutSleeping) {
    OseResetDelayStats();
    u32 before = PlatformClockUs();
    delay(10);
    delay(5);
    EXPECT_EQ(OseDelayTotalMs(), 15u);
    EXPECT_EQ(OseDelayCount(), 2u);
    // The unsigned difference stays right even if the clock wraps between the two reads.
    EXPECT_GE((u32)(PlatformClockUs() - before), 15000u);
    // Sits 256 us below the 32-bit wrap, so the whole range of the counter can be set.
    OseSetClockUs(0xFFFFFF00u);
    u32 c = PlatformClockUs();
    EXPECT_GE(c, 0xFFFFFF00u);
}

TEST_F(OseTest, DebugChannelIsCapturedInOrder) {
    RamlogClear();
    ramlog_printf("one %d\n", 1);
    ramlog_puts("two\n");
    // A line of 3000 characters has to come through the formatted path without being cut.
    std::string big(3000, 'x');
    ramlog_printf("%s\n", big.c_str());
    EXPECT_EQ(RamlogText(), "one 1\ntwo\n" + big + "\n");
    RamlogClear();
    EXPECT_EQ(RamlogText(), "");
}

}  // namespace
