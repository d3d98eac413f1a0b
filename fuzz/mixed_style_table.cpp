// The coded table pages of scheme 156 "Mixed style Multiple Partition"
// (two-bit entries in 528-byte sectors, signature and RS10 parity in each
// sector's spare bytes), read back in the table style of detection from the
// first map partition.
#include "fuzz/SchemeReaderFuzz.h"

namespace {
// Start, End, Length, Style of partitions 1 .. 3 (style 1 skips, 2 maps
// from the partition end, 3 from its start, 0 in place).
const std::vector<u32> kEndMap = {0, 55, 50, 1, 56, 63, 4, 2, ~0u, ~0u, ~0u, ~0u};
const std::vector<u32> kStartMap = {4, 15, 10, 1, 16, 31, 12, 3, ~0u, ~0u, ~0u, ~0u};
const std::vector<u32> kThree = {0, 9, 10, 0, 10, 21, 10, 1, 22, 31, 10, 3};
const BadLists kBad64 = {{{7, 33, 58}, {}, {50}, {}}};
const BadLists kBad32 = {{{5, 17}, {30}, {}, {0, 12, 23}}};

const ReaderTarget kTarget = {156,
                              Detection::Table,
                              QmpPartitionOptions(3, true),
                              {{0, 2, kEndMap, kBad64},
                               {0, 1, kStartMap, kBad32},
                               {1, 1, kThree, kBad32}},
                              4096};
}  // namespace

FUZZ_SCHEME_READER(kTarget)
