// One whole programming job on the simulated programmer: the board with its
// four sockets, the module loaded through the loader with the host's signal
// handshake, then the host's operation sequence (Initialize, PowerUp, the
// chosen operations, PowerDown, destroy), with the results the host saw.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "nand_types.h"
#include "sim/SimHost.h"

struct JobFault {
    int dut = 0;        // 1..4
    std::string kind;   // program, erase, busy, biterr, id, absent
    std::string where;  // kind-specific, see the runner's usage text
};

struct JobConfig {
    u32 schemeId = 1;                      // "Bad block handling type"
    std::string imagePath;                 // empty: the generated image
    u32 generatedBlocks = 32;              // blocks of the generated image
    std::vector<std::pair<std::string, std::string>> options;  // NAME=VALUE
    std::map<int, int> hostFlags;
    std::map<int, std::string> params;
    u8 duts = 0x0F;                        // DUTs in sockets (bit 0 = DUT 1)
    bool badGiven = false;                 // --bad given: no default bad blocks
    std::map<int, std::vector<u32>> bad;   // DUT (1..4) -> factory bad blocks
    std::vector<JobFault> faults;
    std::vector<std::string> ops = {"erase", "program", "verify"};
    std::string controller = "standard";
    std::string dumpDir;
    std::string reportFile;
    bool progress = true;                  // progress line on long jobs
    bool progressInPlace = false;          // rewrite the line in place (a terminal)
    bool quiet = false;                    // no per-line output (benchmarks)
};

struct JobOpResult {
    std::string op;
    int result = 0;
    u64 deviceTimeNs = 0;  // virtual device time of this operation
    u64 busAccesses = 0;   // processor bus accesses of this operation
};

struct JobResult {
    std::vector<JobOpResult> ops;
    std::vector<SimHost::Failure> failures;
    std::vector<SimHost::ErrorRecord> errors;
    std::vector<std::string> eventLog;
    u64 deviceTimeNs = 0;
    u64 busAccesses = 0;
    u64 busCyclePs = 0;               // cost of one processor bus access
    u32 imageBlocks = 0;
    u32 pagesProgrammed = 0;          // image pages per socket
    u8 dutsInSockets = 0;
    u8 failedDuts = 0;                // DUTs with a failure report or an error
    bool aborted = false;             // an error report ended the job
    std::string setupError;           // bad arguments or files: nothing ran
    std::vector<std::string> unreadOptions;  // --option names the module never read
};

// The factory bad blocks the embedded default job puts in each socket.
std::map<int, std::vector<u32>> DefaultBadBlocks();

// Parses the runner's arguments. False with a message on bad input.
bool ParseJobArgs(int argc, char** argv, JobConfig& cfg, std::string& error, bool& listSchemes, bool& help);
const char* JobUsage();

// Runs the job; progress and text output go to out. Returns the exit code:
// 0 every socket passed, 1 a socket failed or the job ended on an error,
// 2 bad input.
int RunJob(const JobConfig& cfg, JobResult& result, std::ostream& out);

// Prints "id<TAB>name" for every registered scheme.
void ListSchemes(std::ostream& out);

// Writes the JSON summary.
bool WriteJobReport(const std::string& path, const JobConfig& cfg, const JobResult& r);
