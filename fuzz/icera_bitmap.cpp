// The header and bitmap pages of scheme 152 "BBM ICERA", read back in the
// table style of detection from the header copies at the device start: the
// header checks, the bitmap's fragment codes and the bits it gives.
#include "fuzz/SchemeReaderFuzz.h"

namespace {
const std::vector<std::string> kOptions = {"ICERA: Header Copies", "ICERA: Max BB in Header Area",
                                           "ICERA: Boot Code Blocks", "ICERA: Boot Code Copies",
                                           "ICERA: Filesystem Start Block"};
// Four header copies, none of them bad; one boot block in four copies and
// the file system from block 16.
const std::vector<u32> kLayout = {4, 0, 1, 4, 16};
const BadLists kBad32 = {{{5}, {17, 18}, {}, {6, 30}}};
const BadLists kBad64 = {{{5, 63}, {17, 18, 40}, {}, {6, 9}}};

const ReaderTarget kTarget = {152,
                              Detection::Table,
                              kOptions,
                              {{0, 1, kLayout, kBad32}, {1, 1, kLayout, kBad32}, {0, 2, kLayout, kBad64}}};
}  // namespace

FUZZ_SCHEME_READER(kTarget)
