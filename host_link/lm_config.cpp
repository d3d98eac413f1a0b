// The module's load-module configuration block, byte for byte as the loader
// reads it: words big-endian, title NUL-padded, the key/value text followed
// by zeros to the end of its 4096-byte area.
#include "LmModule.h"

#define LM_IDENTITY "7A19E5D2"
#define LM_KEY_VALUE_TEXT                                            \
    "OSE_LM_IDENTITY=" LM_IDENTITY "\n"                              \
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n" \
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"        \
    "OSE_LM_POOL_SIZE=0x8000\n"                                      \
    "OSE_LM_SUPERVISOR_MODE=YES\n"                                   \
    "OSE_LM_MAIN_NAME=" LM_IDENTITY "\n"                             \
    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"                                \
    "OSE_LM_MAIN_PRIORITY=20\n"

namespace {
constexpr u32 kTextArea = 0x1000;
constexpr u32 kTextLength = sizeof(LM_KEY_VALUE_TEXT) - 1;
static_assert(kTextLength == 0x10E, "key/value text is 270 bytes");
}  // namespace

#define LM_BE32(v) {(u8)((v) >> 24), (u8)((v) >> 16), (u8)((v) >> 8), (u8)(v)}

// The self pointer is zero here; the loader writes it when it loads the module.
__attribute__((section(".lm_configuration"), used)) LmConfigurationBlock lm_configuration = {
    LM_BE32(0x2BAD4ADAu), LM_BE32(kTextArea), LM_BE32(kTextLength), {0}, {0}, {0}, "OSE load module",
    LM_KEY_VALUE_TEXT,
};
