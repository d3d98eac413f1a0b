// The whole power-up of scheme 33 "Samsung GBBM2" on devices holding its
// reserved block area: the "ULOCKPCH"/"LOCKPCHD" control pages, the block map
// sectors and the replacement blocks. The detection reads the marks there;
// the scheme chooses its control and replacement blocks and builds its map
// from the bad blocks found.
#include "fuzz/PowerUpFuzz.h"

namespace {
const PowerUpTarget kTarget = {{33},
                               {{TestPart::Small8, 32}, {TestPart::X16, 32}},
                               {"Unlocked area: Start block", "RBA area: Start block",
                                "RBA area: Number of blocks", "UBA area: Start block", "OS: Start block",
                                "OS: Number of blocks"},
                               {{8, 24, 8, 1, 2, 2}, {4, 20, 12, 1, 1, 3}},
                               1};  // the processor-driven controller (power_up takes all three)
}  // namespace

FUZZ_POWER_UP(kTarget)
