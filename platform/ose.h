// The real-time kernel as the module uses it: processes, each with its own
// signal queue, signal buffers, a tick delay, a microsecond clock and the
// debug-print channel.
//
// Processes are host threads. A process is created stopped and runs once
// started; priorities are kept but not used for scheduling (the module's
// processes only wait for signals). A thread that was not created here (the
// test's own thread, the job runner) becomes a process of its own the first
// time it calls the kernel, so it can send and receive like the host.
//
// Signal buffers: the first word of every buffer is the signal number. A
// buffer belongs to one process at a time; send hands it over, free_buf gives
// it back. Killing a process wakes it inside receive/delay/stop and unwinds
// its thread (OseProcessKilled); it never returns into module code.
#pragma once

#include <cstdarg>
#include <string>

#include "nand_types.h"

typedef u32 SIGSELECT;
typedef u32 PROCESS;
typedef u32 OSBUFSIZE;
typedef u32 OSPRIORITY;
typedef u32 OSTIME;
typedef u32 OSADDRESS;
typedef u32 OSATTREF;
typedef void OSENTRYPOINT(void);

// Every signal buffer starts with its number; the users of a signal lay the
// rest out with a struct of their own whose first member is a SIGSELECT.
union SIGNAL {
    SIGSELECT sigNo;
};

enum PROCESS_TYPE { OS_PRI_PROC = 0, OS_BG_PROC = 1 };

// Signal sent to an attaching process when the attached process ends.
constexpr SIGSELECT OS_ATTACH_SIG = 252;
constexpr PROCESS OS_NO_PROCESS = 0;

// Process entry definition, as the kernel expects it.
#define OS_PROCESS(name) void name(void)

// Thrown inside a killed process to unwind its thread. Not a std::exception.
struct OseProcessKilled {};

// ---- processes ----
// Creates a process in the given block (0: the caller's block) without
// starting it. redir, vector and user are accepted and ignored.
PROCESS create_process(PROCESS_TYPE type, const char* name, OSENTRYPOINT* entry, OSADDRESS stackSize,
                       OSPRIORITY priority, OSTIME timeslice, PROCESS block, void* redir, u32 vector,
                       u32 user);
// Creates a block (a group of processes killed together) and returns its id.
PROCESS create_block(const char* name);
void start(PROCESS pid);
// Stops (suspends) a process until it is started again. Stopping oneself
// blocks here; another process stops at its next kernel call.
void stop(PROCESS pid);
// Kills a process, or every process of a block when pid is a block id.
// Killing oneself (or one's own block) does not return.
void kill_proc(PROCESS pid);
PROCESS current_process();
PROCESS get_bid(PROCESS pid);
// The process with this name (first in creation order), 0 when none.
PROCESS hunt_name(const char* name);
// When pid ends (returns or is killed) *sig is sent to the caller with pid as
// its sender; sig null or *sig null: a buffer with OS_ATTACH_SIG.
OSATTREF attach(union SIGNAL** sig, PROCESS pid);

// ---- signals ----
union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo);
void send(union SIGNAL** sig, PROCESS to);
// sel[0] = n, then n signal numbers: the first queued signal with one of them;
// sel[0] = 0: any signal. Signals not selected stay queued in order.
union SIGNAL* receive(const SIGSELECT* sel);
// As receive, but gives up after timeoutMs milliseconds and returns null.
union SIGNAL* receive_w_tmo(OSTIME timeoutMs, const SIGSELECT* sel);
PROCESS sender(union SIGNAL** sig);
OSBUFSIZE sigsize(union SIGNAL** sig);
void free_buf(union SIGNAL** sig);

// Debug variants: the same, recording the caller's source file and line in
// the buffer (see OseBufFile/OseBufLine).
union SIGNAL* alloc_dbg(OSBUFSIZE size, SIGSELECT signo, const char* file, int line);
void send_dbg(union SIGNAL** sig, PROCESS to, const char* file, int line);
union SIGNAL* receive_dbg(const SIGSELECT* sel, const char* file, int line);
PROCESS sender_dbg(union SIGNAL** sig, const char* file, int line);
void free_buf_dbg(union SIGNAL** sig, const char* file, int line);

// ---- time ----
// Waits ms milliseconds (see OseSetRealDelay).
void delay(OSTIME ms);
// Free-running 32-bit microsecond clock; wraps.
u32 PlatformClockUs();

// ---- debug-print channel ----
int ramlog_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int ramlog_vprintf(const char* fmt, va_list ap);
void ramlog_puts(const char* text);

// ---- simulator and test controls (not used by the module) ----
// Everything written to the debug channel since the last clear.
std::string RamlogText();
void RamlogClear();
// Also copy the debug channel to stderr.
void RamlogSetEcho(bool on);
// delay: false (default) = virtual: adds to the virtual time and yields;
// true = really sleeps.
void OseSetRealDelay(bool real);
// Sum of all delays requested (milliseconds) since the last reset.
u64 OseDelayTotalMs();
u64 OseDelayCount();
void OseResetDelayStats();
// Makes PlatformClockUs read us now (it keeps counting from there).
void OseSetClockUs(u32 us);
// Source file and line recorded by the last debug call on this buffer.
const char* OseBufFile(union SIGNAL* sig);
int OseBufLine(union SIGNAL* sig);
// Waits until pid has ended (true) or timeoutMs passed (false); joins its
// thread when it has ended.
bool OseWaitEnded(PROCESS pid, u32 timeoutMs);
bool OseProcessAlive(PROCESS pid);
// Waits until a live process with this name exists in the block (0: any
// block); its id, or 0 after timeoutMs.
PROCESS OseWaitProcess(PROCESS block, const char* name, u32 timeoutMs);
const char* OseProcessName(PROCESS pid);
OSPRIORITY OseProcessPriority(PROCESS pid);
OSADDRESS OseProcessStackSize(PROCESS pid);
// Number of signals queued for pid.
int OseQueueLength(PROCESS pid);
// Frees every signal queued for the calling thread's process.
void OseDrainQueue();
// Signal buffers allocated and not yet freed, over all processes.
long OseBuffersOutstanding();
