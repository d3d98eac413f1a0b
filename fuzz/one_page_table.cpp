// The whole power-up of the one-page table schemes 53 "Techsonic Mode4
// style" and 72 "Techsonic Mode5 style" on devices holding their table page
// (the first good block): the marks the detection reads there, and the table
// the schemes build from the bad blocks found.
#include "fuzz/PowerUpFuzz.h"

namespace {
const PowerUpTarget kTarget = {{53, 72},
                               {{TestPart::Small8, 32}, {TestPart::Large8, 32}, {TestPart::X16, 32}},
                               {"device blocks offset"},
                               {{0xFFFFFFFFu}, {2}},
                               1};  // the processor-driven controller (power_up takes all three)
}  // namespace

FUZZ_POWER_UP(kTarget)
