// The whole power-up of scheme 11 "File System style" on devices holding its
// replacement map (page 0 of block 0) and the replacement blocks of its
// reserved area: the marks the detection reads there, and the map the
// scheme builds from the bad blocks found.
#include "fuzz/PowerUpFuzz.h"

namespace {
const PowerUpTarget kTarget = {{11},
                               {{TestPart::Small8, 32}, {TestPart::Large8, 32}, {TestPart::X16, 32}},
                               {},
                               {},
                               1};  // the processor-driven controller (power_up takes all three)
}  // namespace

FUZZ_POWER_UP(kTarget)
