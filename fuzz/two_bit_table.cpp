// The two-bit bad-block table page of scheme 234 "MPF MECC", read back in
// the table style of detection from the four blocks at the device end.
#include "fuzz/SchemeReaderFuzz.h"

namespace {
std::vector<std::string> Options() {
    std::vector<std::string> o = QmpPartitionOptions(3);
    o.push_back("BBT Enabled");
    return o;
}
// Two data partitions and the table partition at the top; "BBT Enabled" 0
// (a nonzero value writes no table).
const std::vector<u32> kParts32 = {0, 11, 9, 12, 23, 10, 24, 31, 4, 0};
const std::vector<u32> kParts64 = {0, 23, 20, 24, 55, 30, 56, 63, 4, 0};
const BadLists kBad32 = {{{3, 4, 15}, {29, 31}, {}, {5, 30}}};
const BadLists kBad64 = {{{3, 30, 31, 57}, {63}, {}, {1, 40, 61}}};

const ReaderTarget kTarget = {234,
                              Detection::Table,
                              Options(),
                              {{0, 1, kParts32, kBad32},
                               {1, 1, kParts32, kBad32},
                               {2, 1, kParts32, kBad32},
                               {0, 2, kParts64, kBad64}}};
}  // namespace

FUZZ_SCHEME_READER(kTarget)
