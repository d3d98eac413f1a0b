// The two-bit table pages of scheme 252 "Generic MPF NFC IMX25 BBT" (main
// copy in the interleaved sector layout, each coded sector sealed with the
// Reed-Solomon parity), read back in the table style of detection from the
// four blocks at the device end.
#include "fuzz/SchemeReaderFuzz.h"

namespace {
// Two data partitions and the table partition at the top.
const std::vector<u32> kParts32 = {0, 11, 9, 12, 23, 10, 24, 31, 4};
const std::vector<u32> kParts64 = {0, 23, 20, 24, 55, 30, 56, 63, 4};
const BadLists kBad32 = {{{3, 4, 15}, {29, 31}, {}, {5, 30}}};
const BadLists kBad64 = {{{3, 30, 31, 57}, {63}, {}, {1, 40, 61}}};

const ReaderTarget kTarget = {252,
                              Detection::Table,
                              QmpPartitionOptions(3),
                              {{0, 1, kParts32, kBad32},
                               {1, 1, kParts32, kBad32},
                               {2, 1, kParts32, kBad32},
                               {0, 2, kParts64, kBad64}}};
}  // namespace

FUZZ_SCHEME_READER(kTarget)
