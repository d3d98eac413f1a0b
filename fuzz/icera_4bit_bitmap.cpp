// The bad-block bitmap pages of scheme 240 "BBM ICERA 4bit ECC", read back
// in the table style of detection from page 1 of every header copy, each
// page checked by its 52-bit chunk parity.
#include "fuzz/SchemeReaderFuzz.h"

namespace {
const BadLists kBad32 = {{{5, 17}, {}, {4, 30}, {20}}};
const BadLists kBad64 = {{{6, 40, 41}, {63}, {}, {16, 33}}};

const ReaderTarget kTarget = {240,
                              Detection::Table,
                              {"ICERA: Header Copies", "ICERA: Max BB in Header Area"},
                              {{0, 1, {4, 0}, kBad32},
                               {1, 1, {4, 0}, kBad32},
                               {2, 1, {2, 0}, kBad32},
                               {1, 2, {6, 1}, kBad64}}};
}  // namespace

FUZZ_SCHEME_READER(kTarget)
