// The logical table page of scheme 249 (the BCH-4 table: the physical page
// rearranged back, signature, BCH-4 codes and entries), read back in the
// table style of detection from page 0 of the reserved blocks at and below
// "BB-Table location".
#include "fuzz/SchemeReaderFuzz.h"

namespace {
const std::vector<std::string> kOptions = {
    "ALG_MBBS: Partition 0 Start", "ALG_MBBS: Partition 0 Length", "ALG_MBBS: Partition 0 Size",
    "ALG_MBBS: Partition 1 Start", "ALG_MBBS: Partition 1 Length", "ALG_MBBS: Partition 1 Size",
    "BB-Table location",           "BB-Table reserved block number"};
// Boot partition 0 .. 5 in groups of three, partition 1 skipped, the table
// on the reserved area at the device's top.
const std::vector<u32> kLayout32 = {0, 3, 6, 6, 12, 18, 31, 4};
const std::vector<u32> kLayout64 = {0, 6, 9, 9, 30, 40, 62, 6};
const BadLists kBad32 = {{{1, 9}, {30, 31}, {}, {4, 29}}};
const BadLists kBad64 = {{{2, 20, 62}, {61}, {}, {57, 58, 59}}};

const ReaderTarget kTarget = {249,
                              Detection::Table,
                              kOptions,
                              {{0, 1, kLayout32, kBad32},
                               {1, 1, kLayout32, kBad32},
                               {1, 2, kLayout64, kBad64}}};
}  // namespace

FUZZ_SCHEME_READER(kTarget)
