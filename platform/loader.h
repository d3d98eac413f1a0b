// The load-module loader: reads a module's configuration block, relocates
// its self pointer and starts the module's main process in a block of its
// own with the name, stack size and priority the block gives.
//
// Configuration block (all words big-endian on every build):
//   0  u32 magic 0x2BAD4ADA
//   4  u32 size of the text area
//   8  u32 length of the key/value text actually used
//   12 u32 x 2 reserved
//   20 u32 self pointer (low 32 bits of the block's address, written here)
//   24 u32 x 3 reserved
//   36 char[32] title, NUL-padded
//   68 char[text area] key=value lines, each ended by a line feed; the rest
//      of the area zero
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ose.h"

constexpr u32 LM_CONFIG_MAGIC = 0x2BAD4ADAu;
constexpr size_t LM_CONFIG_HEADER_SIZE = 68;
constexpr size_t LM_CONFIG_TITLE_SIZE = 32;
constexpr size_t LM_CONFIG_SELF_OFFSET = 20;

struct LmConfig {
    u32 textAreaSize = 0;
    u32 textLength = 0;
    std::string title;
    // Every key/value line, in order.
    std::vector<std::pair<std::string, std::string>> entries;
    // The keys the loader acts on (all required).
    std::string identity;            // OSE_LM_IDENTITY, eight hex digits
    std::vector<u32> stackSizes;     // OSE_LM_STACK_SIZES
    std::vector<u32> signalSizes;    // OSE_LM_SIGNAL_SIZES
    u32 poolSize = 0;                // OSE_LM_POOL_SIZE
    bool supervisorMode = false;     // OSE_LM_SUPERVISOR_MODE, YES or NO
    std::string mainName;            // OSE_LM_MAIN_NAME
    u32 mainStackSize = 0;           // OSE_LM_MAIN_STACK_SIZE
    u32 mainPriority = 0;            // OSE_LM_MAIN_PRIORITY, 0..31

    // The value of a key, or null.
    const std::string* Find(const std::string& key) const;
};

// Reads a configuration block of size bytes. On a malformed block answers
// false and says why in err.
bool LmConfigParse(const u8* block, size_t size, LmConfig& cfg, std::string& err);

struct LmLoadedModule {
    PROCESS block = 0;    // the module's block (killing it removes the module)
    PROCESS mainPid = 0;  // its main process, started
    LmConfig cfg;
};

// Loads a module: parses its configuration block, writes the self pointer,
// creates the module's block and main process (entry mainEntry) and starts
// it. On a malformed block nothing is started and err says why.
bool LmLoad(u8* block, size_t size, OSENTRYPOINT* mainEntry, LmLoadedModule& out, std::string& err);

// A module's data has its load-time values at each load: the board's loader
// copies them from the module's image. Here the module is linked into the
// program, so each part of it whose data changes while it is loaded names a
// function that gives that data back its load-time values (an LmLoadState
// object at file scope), and LmLoad runs them all before it starts the
// module. Tests that drive the module without the loader run them with
// LmLoadStateRestore, as if the module were loaded afresh.
void LmLoadStateRestore();
struct LmLoadState {
    explicit LmLoadState(void (*restore)());
};
