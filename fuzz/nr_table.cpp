// The whole power-up of the relocation-table schemes 108 "Monahans BBM" and
// 201 "Monahans with AtmelECC" on devices holding their NR table pages (the
// last page of block 0) and replacement blocks: the marks the detection
// reads there, and the replacement choice and table the schemes build from
// the bad blocks found.
#include "fuzz/PowerUpFuzz.h"

namespace {
const PowerUpTarget kTarget = {{108, 201},
                               {{TestPart::Large8, 32}, {TestPart::X16, 32}},
                               {"MON: Number of Reserved blocks", "MON: Next Block of Reserved Area",
                                "MON: Force filling FF to reserved bad block tables"},
                               {{4, 0xFFFFFFFFu, 0xFFFFFFFFu}, {4, 30, 1}},
                               1};  // the processor-driven controller (power_up takes all three)
}  // namespace

FUZZ_POWER_UP(kTarget)
