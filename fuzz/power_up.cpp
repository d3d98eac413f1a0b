// The whole power-up with any registered scheme (the input picks it), on the
// four small test parts, with the partition layout of QMP partitions 1 .. 3
// from the input; the seeds use two skip partitions and a map partition at
// the top.
#include "fuzz/PowerUpFuzz.h"

namespace {
const std::vector<u32> kLayout = {0, 5, 4, 1, 6, 11, 5, 1, 12, 15, 3, 2};

const PowerUpTarget kTarget = {{},
                               {{TestPart::Small8, 16},
                                {TestPart::X16, 16},
                                {TestPart::Large8, 16},
                                {TestPart::X16Small, 16}},
                               QmpPartitionOptions(3, true),
                               {kLayout}};
}  // namespace

FUZZ_POWER_UP(kTarget)
