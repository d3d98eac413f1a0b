// The table page of scheme 173 "Generic MPF NFC_IMX_ECC & BBT", read back in
// the table style of detection from the last block: the "Bbt0" signature
// the image carries there, the two codes over the page and the bad blocks
// it lists.
#include "fuzz/SchemeReaderFuzz.h"

namespace {
// Two data partitions and the table partition of the last blocks.
const std::vector<u32> kParts32 = {0, 11, 9, 12, 29, 14, 30, 31, 2};
const std::vector<u32> kParts64 = {0, 23, 20, 24, 59, 30, 60, 63, 4};
const BadLists kBad32 = {{{}, {5}, {3, 20}, {28, 29}}};
const BadLists kBad64 = {{{7}, {5, 40}, {}, {28, 29, 61}}};
// The image's table block starts with the signature and its version.
const Bytes kHeader = {'B', 'b', 't', '0', 0x01, 0xFF};

const ReaderTarget kTarget = {173,
                              Detection::Table,
                              QmpPartitionOptions(3),
                              {{0, 1, kParts32, kBad32, {{31, kHeader}}},
                               {1, 1, kParts32, kBad32, {{31, kHeader}}},
                               {2, 1, kParts32, kBad32, {{31, kHeader}}},
                               {1, 2, kParts64, kBad64, {{63, kHeader}}}}};
}  // namespace

FUZZ_SCHEME_READER(kTarget)
