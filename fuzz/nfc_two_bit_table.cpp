// The two-bit table pages of scheme 220 "Generic MPF NFC BBT ECC" (main and
// mirror tables over the four sectors of a 2112-byte page, each sector
// sealed with the NFC parity), read back in the table style of detection
// from the blocks at the device end.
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
const BadLists kBad32 = {{{3, 4, 15}, {29, 31}, {}, {5, 30}}};

const ReaderTarget kTarget = {220, Detection::Table, Options(), {{0, 1, kParts32, kBad32}, {1, 1, kParts32, kBad32}}};
}  // namespace

FUZZ_SCHEME_READER(kTarget)
