/*
 * Runs a small message-passing kernel on host threads. A process is a record with a signal queue
 * and, once started, a thread; buffers pass from owner to owner by pointer, through alloc, send
 * and receive. One mutex guards the kernel state and one condition variable announces its changes,
 * so waiters wake together and test their own condition again. Kill and stop are flags that a
 * process honours at checkpoints, such as those in receive and delay, where a kill unwinds the
 * thread by exception. A debug log with its own lock stands beside this.
 */
#include "ose.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr u32 kBufMagic = 0x5349474Eu;  // live buffer
constexpr u32 kDeadMagic = 0xDEADB0F5u; // freed buffer

// Sits directly before the signal the caller sees; the alignment makes its size a multiple of the
// strictest one, so the payload behind it is aligned too. The size field is what the caller asked
// for, without the header.
struct alignas(std::max_align_t) BufHdr {
    u32 magic;
    PROCESS owner;
    PROCESS sender;
    OSBUFSIZE size;
    const char* file;
    int line;
};

inline BufHdr* Hdr(union SIGNAL* sig) {
    BufHdr* h = reinterpret_cast<BufHdr*>(reinterpret_cast<u8*>(sig) - sizeof(BufHdr));
    if (h->magic != kBufMagic) {
        std::fprintf(stderr, "ose: not a live signal buffer: %p\n", static_cast<void*>(sig));
        std::abort();
    }
    return h;
}
inline union SIGNAL* Sig(BufHdr* h) {
    return reinterpret_cast<union SIGNAL*>(reinterpret_cast<u8*>(h) + sizeof(BufHdr));
}

// killed and stopped are requests, ended is the final state. Blocks and adopted threads also have
// started set, though no std::thread belongs to them. Records are not deleted, so a Proc pointer
// stays good after the process has ended.
struct Proc {
    PROCESS pid = 0;
    std::string name;
    OSENTRYPOINT* entry = nullptr;
    OSADDRESS stackSize = 0;
    OSPRIORITY priority = 0;
    PROCESS block = 0;
    bool isBlock = false;
    bool adopted = false;
    bool started = false;  // thread created
    bool stopped = false;
    bool killed = false;
    bool ended = false;
    std::deque<BufHdr*> queue;
    std::thread thread;
    std::vector<std::pair<PROCESS, BufHdr*>> attachers;
};

struct Kernel {
    std::mutex mu;
    std::condition_variable cv;
    std::map<PROCESS, Proc*> procs;  // never erased: ids stay unique
    // Starts above 0, which the calls here return or accept as "no process".
    PROCESS nextPid = 0x10001;
    long buffers = 0;
    // time
    bool realDelay = false;
    u64 delayTotalMs = 0;
    u64 delayCount = 0;
    u64 virtualUs = 0;
    s64 clockBaseUs = 0;
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
};

// Deliberately never destroyed: process threads may outlive static
// destruction at exit.
Kernel& K() {
    static Kernel* k = new Kernel;
    return *k;
}

thread_local Proc* t_self = nullptr;

// As with the other functions named Locked, the caller holds K().mu, which is not recursive.
Proc* FindLocked(PROCESS pid) {
    auto it = K().procs.find(pid);
    return it == K().procs.end() ? nullptr : it->second;
}

Proc* NewProcLocked() {
    Proc* p = new Proc;
    p->pid = K().nextPid++;
    K().procs[p->pid] = p;
    return p;
}

Proc* SelfLocked() {
    // A thread not created by start gets a record at its first kernel call, and with it a pid and
    // a queue. kill_proc passes over such records.
    if (!t_self) {
        Proc* p = NewProcLocked();
        p->name = "external";
        p->adopted = true;
        p->started = true;
        t_self = p;
    }
    return t_self;
}

void FreeHdrLocked(BufHdr* h) {
    h->magic = kDeadMagic;
    std::free(h);
    --K().buffers;
}

BufHdr* AllocHdrLocked(OSBUFSIZE size, SIGSELECT signo, PROCESS owner) {
    // Room for sigNo is needed even when fewer bytes are asked for, since it is written below. A
    // request for 0 bytes gets it, and sigsize still answers 0.
    size_t bytes = sizeof(BufHdr) + (size < sizeof(SIGSELECT) ? sizeof(SIGSELECT) : size);
    BufHdr* h = static_cast<BufHdr*>(std::calloc(1, bytes));
    if (!h) {
        std::fprintf(stderr, "ose: out of memory for a signal of %u bytes\n", (unsigned)size);
        std::abort();
    }
    h->magic = kBufMagic;
    h->owner = owner;
    h->sender = owner;
    h->size = size;
    h->file = nullptr;
    h->line = 0;
    Sig(h)->sigNo = signo;
    ++K().buffers;
    return h;
}

// The process has ended: free its queue and tell the attachers.
void EndLocked(Proc* p) {
    if (p->ended) return;
    // Set before the attachers are served, so a process attached to itself counts as ended and its
    // buffer is freed, not queued.
    p->ended = true;
    for (BufHdr* h : p->queue) FreeHdrLocked(h);
    p->queue.clear();
    for (auto& a : p->attachers) {
        Proc* to = FindLocked(a.first);
        if (to && !to->ended) {
            a.second->sender = p->pid;
            a.second->owner = to->pid;
            to->queue.push_back(a.second);
        } else {
            FreeHdrLocked(a.second);
        }
    }
    p->attachers.clear();
    K().cv.notify_all();
}

// Called with the lock held at every kernel call that may block: honours a
// kill (unwinds) and a stop request (waits to be started again).
void CheckpointLocked(std::unique_lock<std::mutex>& lk, Proc* self) {
    for (;;) {
        // Tested before the stop flag, so a killed process unwinds even while stopped.
        if (self->killed && !self->adopted) throw OseProcessKilled();
        if (!self->stopped) return;
        K().cv.wait(lk);
    }
}

void ProcessMain(Proc* p) {
    t_self = p;
    {
        std::unique_lock<std::mutex> lk(K().mu);
        try {
            // A kill or stop that came between start and this point takes effect here, before the
            // entry has run. The scope then drops the lock, which the entry's own kernel calls
            // need.
            CheckpointLocked(lk, p);
        } catch (const OseProcessKilled&) {
            EndLocked(p);
            return;
        }
    }
    try {
        p->entry();
    } catch (const OseProcessKilled&) {
    } catch (const std::exception& e) {
        ramlog_printf("ose: process %s ended by an exception: %s\n", p->name.c_str(), e.what());
    } catch (...) {
        ramlog_printf("ose: process %s ended by an exception\n", p->name.c_str());
    }
    // Returning, unwinding by a kill and failing by an exception all arrive here, so the queue and
    // the attachers are dealt with in each case.
    std::lock_guard<std::mutex> lk(K().mu);
    EndLocked(p);
}

// sel[0] is a signed count. {2, 10, 11} takes signals 10 and 11; a count of -2 with the same
// numbers takes all but those; null or a count of 0 takes anything.
bool Selected(const SIGSELECT* sel, SIGSELECT no) {
    if (!sel || sel[0] == 0) return true;
    s32 n = (s32)sel[0];
    if (n > 0) {
        for (s32 i = 1; i <= n; ++i)
            if (sel[i] == no) return true;
        return false;
    }
    for (s32 i = 1; i <= -n; ++i)
        if (sel[i] == no) return false;
    return true;
}

union SIGNAL* ReceiveImpl(const SIGSELECT* sel, bool timed, OSTIME ms, const char* file, int line) {
    std::unique_lock<std::mutex> lk(K().mu);
    Proc* self = SelfLocked();
    // Fixed once, so wake-ups meant for other processes do not lengthen the wait. Without timed it
    // is not used.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        CheckpointLocked(lk, self);
        // Takes the oldest match and leaves the rest in order. Once out of the queue the buffer is
        // the receiver's, and the end of the process no longer frees it.
        for (auto it = self->queue.begin(); it != self->queue.end(); ++it) {
            if (Selected(sel, Sig(*it)->sigNo)) {
                BufHdr* h = *it;
                self->queue.erase(it);
                h->owner = self->pid;
                if (file) {
                    h->file = file;
                    h->line = line;
                }
                return Sig(h);
            }
        }
        if (timed) {
            // A signal can be queued after the timeout but before the mutex is held again, hence
            // the second scan.
            if (K().cv.wait_until(lk, deadline) == std::cv_status::timeout) {
                // one last look before giving up
                for (auto it = self->queue.begin(); it != self->queue.end(); ++it) {
                    if (Selected(sel, Sig(*it)->sigNo)) {
                        BufHdr* h = *it;
                        self->queue.erase(it);
                        h->owner = self->pid;
                        return Sig(h);
                    }
                }
                return nullptr;
            }
        } else {
            K().cv.wait(lk);
        }
    }
}

// ---- debug channel ----
struct Ramlog {
    std::mutex mu;
    std::string text;
    bool echo = false;
};
Ramlog& RL() {
    static Ramlog* r = new Ramlog;
    return *r;
}
constexpr size_t kRamlogCap = 16u << 20;

}  // namespace

// ---- processes ----

PROCESS create_process(PROCESS_TYPE, const char* name, OSENTRYPOINT* entry, OSADDRESS stackSize,
                       OSPRIORITY priority, OSTIME, PROCESS block, void*, u32, u32) {
    std::lock_guard<std::mutex> lk(K().mu);
    Proc* self = SelfLocked();
    Proc* p = NewProcLocked();
    p->name = name ? name : "";
    p->entry = entry;
    p->stackSize = stackSize;
    p->priority = priority;
    // Block 0 means the creator's own block.
    p->block = block ? block : self->block;
    K().cv.notify_all();
    return p->pid;
}

// A block is a record in the same pid space that others name in their block field; no thread runs
// for it.
PROCESS create_block(const char* name) {
    std::lock_guard<std::mutex> lk(K().mu);
    Proc* b = NewProcLocked();
    b->name = name ? name : "";
    b->isBlock = true;
    b->started = true;
    return b->pid;
}

void start(PROCESS pid) {
    std::lock_guard<std::mutex> lk(K().mu);
    Proc* p = FindLocked(pid);
    if (!p || p->ended || p->isBlock || p->adopted) return;
    // The first start creates the thread; a later one only lifts a stop. The new thread blocks on
    // the mutex in ProcessMain until this function returns.
    if (!p->started) {
        p->started = true;
        p->thread = std::thread(ProcessMain, p);
    } else if (p->stopped) {
        p->stopped = false;
        K().cv.notify_all();
    }
}

void stop(PROCESS pid) {
    std::unique_lock<std::mutex> lk(K().mu);
    Proc* self = SelfLocked();
    Proc* p = FindLocked(pid);
    if (!p || p->ended || p->isBlock) return;
    // Another process runs on until its next checkpoint; one that stops itself waits right here
    // for a start or a kill.
    p->stopped = true;
    if (p == self && !self->adopted) CheckpointLocked(lk, self);
}

void kill_proc(PROCESS pid) {
    std::unique_lock<std::mutex> lk(K().mu);
    Proc* self = SelfLocked();
    bool killSelf = false;
    for (auto& e : K().procs) {
        Proc* p = e.second;
        if (p->ended || (p->pid != pid && p->block != pid)) continue;
        if (p->adopted) continue;  // foreign threads are not ours to end
        if (p->isBlock) {
            p->ended = true;
            continue;
        }
        // A running process is merely marked and ends at its next checkpoint; OseWaitEnded tells
        // when. One without a thread has nobody to unwind it, so it is ended on the spot.
        p->killed = true;
        if (p == self) killSelf = true;
        else if (!p->started) EndLocked(p);
    }
    K().cv.notify_all();
    // Thrown after the loop, so that a process killing its own block has marked the other members
    // first. Unwinding releases the lock, which ProcessMain takes again.
    if (killSelf) throw OseProcessKilled();
}

PROCESS current_process() {
    std::lock_guard<std::mutex> lk(K().mu);
    return SelfLocked()->pid;
}

PROCESS get_bid(PROCESS pid) {
    std::lock_guard<std::mutex> lk(K().mu);
    Proc* p = FindLocked(pid);
    return p ? (p->isBlock ? p->pid : p->block) : 0;
}

PROCESS hunt_name(const char* name) {
    std::lock_guard<std::mutex> lk(K().mu);
    // The map is ordered by pid, so of several processes with one name the oldest is found.
    for (auto& e : K().procs)
        if (!e.second->ended && !e.second->isBlock && e.second->name == name) return e.first;
    return 0;
}

OSATTREF attach(union SIGNAL** sig, PROCESS pid) {
    std::lock_guard<std::mutex> lk(K().mu);
    Proc* self = SelfLocked();
    BufHdr* h;
    if (sig && *sig) {
        h = Hdr(*sig);
        *sig = nullptr;
    } else {
        h = AllocHdrLocked(sizeof(SIGSELECT), OS_ATTACH_SIG, self->pid);
    }
    Proc* p = FindLocked(pid);
    // Too late to wait for an end: the signal goes into the caller's own queue at once, with the
    // pid asked about as sender.
    if (!p || p->ended) {
        h->sender = pid;
        h->owner = self->pid;
        self->queue.push_back(h);
        K().cv.notify_all();
    } else {
        p->attachers.push_back({self->pid, h});
    }
    return (OSATTREF)pid;
}

// ---- signals ----

union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo) { return alloc_dbg(size, signo, nullptr, 0); }

union SIGNAL* alloc_dbg(OSBUFSIZE size, SIGSELECT signo, const char* file, int line) {
    std::lock_guard<std::mutex> lk(K().mu);
    BufHdr* h = AllocHdrLocked(size, signo, SelfLocked()->pid);
    h->file = file;
    h->line = line;
    return Sig(h);
}

void send(union SIGNAL** sig, PROCESS to) { send_dbg(sig, to, nullptr, 0); }

void send_dbg(union SIGNAL** sig, PROCESS to, const char* file, int line) {
    if (!sig || !*sig) return;
    std::lock_guard<std::mutex> lk(K().mu);
    // From here the buffer is no longer the caller's; its pointer is cleared even if the signal is
    // dropped below.
    BufHdr* h = Hdr(*sig);
    *sig = nullptr;
    Proc* self = SelfLocked();
    if (file) {
        h->file = file;
        h->line = line;
    }
    Proc* p = FindLocked(to);
    if (!p || p->ended || p->isBlock) {
        FreeHdrLocked(h);  // nobody to receive it
        return;
    }
    h->sender = self->pid;
    h->owner = p->pid;
    p->queue.push_back(h);
    K().cv.notify_all();
}

union SIGNAL* receive(const SIGSELECT* sel) { return ReceiveImpl(sel, false, 0, nullptr, 0); }

union SIGNAL* receive_w_tmo(OSTIME timeoutMs, const SIGSELECT* sel) {
    return ReceiveImpl(sel, true, timeoutMs, nullptr, 0);
}

union SIGNAL* receive_dbg(const SIGSELECT* sel, const char* file, int line) {
    return ReceiveImpl(sel, false, 0, file, line);
}

PROCESS sender(union SIGNAL** sig) { return sender_dbg(sig, nullptr, 0); }

PROCESS sender_dbg(union SIGNAL** sig, const char* file, int line) {
    if (!sig || !*sig) return 0;
    std::lock_guard<std::mutex> lk(K().mu);
    BufHdr* h = Hdr(*sig);
    if (file) {
        h->file = file;
        h->line = line;
    }
    return h->sender;
}

OSBUFSIZE sigsize(union SIGNAL** sig) {
    if (!sig || !*sig) return 0;
    std::lock_guard<std::mutex> lk(K().mu);
    return Hdr(*sig)->size;
}

void free_buf(union SIGNAL** sig) { free_buf_dbg(sig, nullptr, 0); }

void free_buf_dbg(union SIGNAL** sig, const char*, int) {
    if (!sig || !*sig) return;
    std::lock_guard<std::mutex> lk(K().mu);
    FreeHdrLocked(Hdr(*sig));
    *sig = nullptr;
}

// ---- time ----

void delay(OSTIME ms) {
    std::unique_lock<std::mutex> lk(K().mu);
    Proc* self = SelfLocked();
    CheckpointLocked(lk, self);
    K().delayTotalMs += ms;
    K().delayCount++;
    // Without real delays the clock jumps instead of the thread sleeping: delay(50) adds 50000 us
    // and returns after a yield, which gives other threads a chance to run.
    if (!K().realDelay) {
        K().virtualUs += (u64)ms * 1000;
        lk.unlock();
        std::this_thread::yield();
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (K().cv.wait_until(lk, deadline) != std::cv_status::timeout) CheckpointLocked(lk, self);
}

u32 PlatformClockUs() {
    std::lock_guard<std::mutex> lk(K().mu);
    auto real = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - K().t0)
                    .count();
    // The sum is cut to 32 bits and wraps after about 71.6 minutes.
    return (u32)((u64)real + K().virtualUs + (u64)K().clockBaseUs);
}

void OseSetClockUs(u32 us) {
    // Read before locking, because PlatformClockUs takes the same mutex.
    u32 now = PlatformClockUs();
    std::lock_guard<std::mutex> lk(K().mu);
    // The step is taken modulo 2^32: going from 1000 to 400 adds 0xFFFFFDA8, and the 32-bit sum
    // then reads 400.
    K().clockBaseUs += (s64)(u32)(us - now);
}

void OseSetRealDelay(bool real) {
    std::lock_guard<std::mutex> lk(K().mu);
    K().realDelay = real;
}
u64 OseDelayTotalMs() {
    std::lock_guard<std::mutex> lk(K().mu);
    return K().delayTotalMs;
}
u64 OseDelayCount() {
    std::lock_guard<std::mutex> lk(K().mu);
    return K().delayCount;
}
void OseResetDelayStats() {
    std::lock_guard<std::mutex> lk(K().mu);
    K().delayTotalMs = 0;
    K().delayCount = 0;
}

// ---- test controls ----

const char* OseBufFile(union SIGNAL* sig) {
    std::lock_guard<std::mutex> lk(K().mu);
    return Hdr(sig)->file;
}
int OseBufLine(union SIGNAL* sig) {
    std::lock_guard<std::mutex> lk(K().mu);
    return Hdr(sig)->line;
}

bool OseWaitEnded(PROCESS pid, u32 timeoutMs) {
    std::unique_lock<std::mutex> lk(K().mu);
    Proc* p = FindLocked(pid);
    if (!p) return true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!p->ended)
        if (K().cv.wait_until(lk, deadline) == std::cv_status::timeout && !p->ended) return false;
    // The thread is moved out under the lock, so a second waiter finds nothing to join, and is
    // joined with the lock released. A process cannot join itself.
    if (p->thread.joinable() && p != t_self) {
        std::thread t = std::move(p->thread);
        lk.unlock();
        t.join();
    }
    return true;
}

bool OseProcessAlive(PROCESS pid) {
    std::lock_guard<std::mutex> lk(K().mu);
    Proc* p = FindLocked(pid);
    // A process marked as killed still counts as alive until it has unwound.
    return p && !p->ended;
}

PROCESS OseWaitProcess(PROCESS block, const char* name, u32 timeoutMs) {
    std::unique_lock<std::mutex> lk(K().mu);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (bool last = false;; ) {
        for (auto& e : K().procs) {
            const Proc* p = e.second;
            if (!p->ended && !p->isBlock && (block == 0 || p->block == block) && p->name == name) return p->pid;
        }
        if (last) return 0;
        // After a timeout the table is scanned one last time, since the process may have been
        // created meanwhile.
        last = K().cv.wait_until(lk, deadline) == std::cv_status::timeout;
    }
}

const char* OseProcessName(PROCESS pid) {
    std::lock_guard<std::mutex> lk(K().mu);
    Proc* p = FindLocked(pid);
    return p ? p->name.c_str() : nullptr;
}
OSPRIORITY OseProcessPriority(PROCESS pid) {
    std::lock_guard<std::mutex> lk(K().mu);
    Proc* p = FindLocked(pid);
    return p ? p->priority : 0;
}
OSADDRESS OseProcessStackSize(PROCESS pid) {
    std::lock_guard<std::mutex> lk(K().mu);
    Proc* p = FindLocked(pid);
    return p ? p->stackSize : 0;
}

int OseQueueLength(PROCESS pid) {
    std::lock_guard<std::mutex> lk(K().mu);
    Proc* p = FindLocked(pid);
    return p ? (int)p->queue.size() : 0;
}

void OseDrainQueue() {
    std::lock_guard<std::mutex> lk(K().mu);
    Proc* self = SelfLocked();
    for (BufHdr* h : self->queue) FreeHdrLocked(h);
    self->queue.clear();
}

long OseBuffersOutstanding() {
    std::lock_guard<std::mutex> lk(K().mu);
    return K().buffers;
}

// ---- debug channel ----

int ramlog_vprintf(const char* fmt, va_list ap) {
    char small[512];
    va_list ap2;
    // The first vsnprintf uses up ap, so the second pass needs its own copy.
    va_copy(ap2, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    if (n < 0) {
        va_end(ap2);
        return n;
    }
    // n leaves out the terminator: 511 characters fit in small, 512 take the vector of 513.
    if ((size_t)n < sizeof small) {
        ramlog_puts(small);
    } else {
        std::vector<char> big((size_t)n + 1);
        std::vsnprintf(big.data(), big.size(), fmt, ap2);
        ramlog_puts(big.data());
    }
    va_end(ap2);
    return n;
}

int ramlog_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = ramlog_vprintf(fmt, ap);
    va_end(ap);
    return n;
}

void ramlog_puts(const char* text) {
    if (!text) return;
    std::lock_guard<std::mutex> lk(RL().mu);
    // Checked before appending, so the log can pass the cap by one text; the older half is then
    // dropped at the next call.
    if (RL().text.size() > kRamlogCap) RL().text.erase(0, RL().text.size() / 2);
    RL().text += text;
    if (RL().echo) std::fputs(text, stderr);
}

std::string RamlogText() {
    std::lock_guard<std::mutex> lk(RL().mu);
    return RL().text;
}
void RamlogClear() {
    std::lock_guard<std::mutex> lk(RL().mu);
    RL().text.clear();
}
void RamlogSetEcho(bool on) {
    std::lock_guard<std::mutex> lk(RL().mu);
    RL().echo = on;
}
