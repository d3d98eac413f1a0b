// The page-check detection of scheme 184 "Multiple Partition Uboot": bytes
// 512, 517 and 2048 of page 0 of every block, compared on all sockets at
// once (2112-byte pages).
#include "fuzz/SchemeReaderFuzz.h"

namespace {
const BadLists kBad = {{{2, 9}, {}, {15}, {0, 3}}};
const std::vector<u32> kPart = {0, 23, 18};

const ReaderTarget kTarget = {184,
                              Detection::PageCheck,
                              QmpPartitionOptions(1),
                              {{0, 1, kPart, kBad}, {1, 1, kPart, kBad}},
                              64};
}  // namespace

FUZZ_SCHEME_READER(kTarget)
