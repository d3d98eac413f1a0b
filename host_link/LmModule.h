// The load module: its configuration block, its main process, the
// algorithm process "lm_alg_main" and the host handshake.
//
// Handshake (signals whose first word is the number):
//   3 ALG_PTR_SIG      host -> module: AlgPtrSig with the host's ProgAPI;
//                      module -> host: AlgPtrSig with the BrennAlgorithm
//                      (no answer when no algorithm could be created)
//   4 ALG_DESTRUCT_SIG host -> module: destroy the algorithm;
//                      module -> host: a buffer holding only the number
#pragma once

#include <string>

#include "include/BrennAlgorithm.h"
#include "platform/ose.h"

constexpr SIGSELECT ALG_PTR_SIG = 3;
constexpr SIGSELECT ALG_DESTRUCT_SIG = 4;

struct AlgPtrSig {
    SIGSELECT sigNo;
    void* ptr;  // host's ProgAPI in, BrennAlgorithm out
};

// The module's configuration block, read by the loader (4164 bytes).
struct LmConfigurationBlock {
    u8 magic[4];
    u8 textAreaSize[4];
    u8 textLength[4];
    u8 reserved1[8];
    u8 self[4];
    u8 reserved2[12];
    char title[32];
    char text[4096];
};
static_assert(sizeof(LmConfigurationBlock) == 4164, "configuration block is 4164 bytes");
extern LmConfigurationBlock lm_configuration;

// Supplied by the device definition: builds the algorithm (null on failure).
BrennAlgorithm* AlgoCreate();

// The module's main process (the entry the loader starts) and the algorithm
// process's entry.
OS_PROCESS(lm_main);
OS_PROCESS(lm_alg_main);
// The handshake and destroy loop of "lm_alg_main"; never returns.
void LmAlgInit();

// ---- for the job runner and tests: the host's side ----
struct LmModule {
    PROCESS block = 0;    // the module's block
    PROCESS mainPid = 0;  // its main process
    PROCESS algPid = 0;   // "lm_alg_main"
};

// Loads the module through the loader and waits until "lm_alg_main" exists.
bool LmModuleStart(LmModule& mod, std::string& err, u32 timeoutMs = 5000);
// Signal 3 with the host's object; the algorithm from the answer, or null
// when no answer came within timeoutMs (no algorithm could be created).
BrennAlgorithm* LmHostHandshake(const LmModule& mod, FlashProgAPI* host, u32 timeoutMs = 5000);
// Signal 4; true when the 4-byte answer came within timeoutMs.
bool LmHostDestroy(const LmModule& mod, u32 timeoutMs = 5000);
// Ends the module's threads (on the board the module never ends by itself):
// kills "lm_alg_main", whose end makes the main process remove the module.
// True when both processes ended.
bool LmModuleStop(LmModule& mod, u32 timeoutMs = 5000);
