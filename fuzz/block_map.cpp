// The whole power-up of scheme 76 "Datalight FlashFX Pro 3.0" on devices
// holding its block-map pages and the reserve area at the device's top: the
// marks the detection reads there, and the map the scheme builds from the
// bad blocks found (256 blocks: a reserve of 6 above an image of 24 blocks).
#include "fuzz/PowerUpFuzz.h"

namespace {
const PowerUpTarget kTarget = {{76},
                               {{TestPart::Small8, 256, 24}, {TestPart::Large8, 256, 24}, {TestPart::X16, 256, 24}},
                               {},
                               {},
                               1};  // the processor-driven controller (power_up takes all three)
}  // namespace

FUZZ_POWER_UP(kTarget)
