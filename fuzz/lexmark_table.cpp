// The bad-block table page of scheme 222 "Lexmark RBA style", read back in
// the table style of detection: the page's CRC and coded sector, and the
// remap entries of the reserved area.
#include "fuzz/SchemeReaderFuzz.h"

namespace {
const std::vector<std::string> kOptions = {"Lex: Manufactory ID", "Lex: Device ID",
                                           "Lex: Number of Reserved blocks", "Check BB Marker In DataFile"};
const std::vector<u32> kLayout = {0xAD, 0xBC, 4, 0};
const BadLists kBad32 = {{{3}, {5, 17}, {}, {10, 11}}};
const BadLists kBad64 = {{{3, 40}, {5, 17}, {}, {10, 11, 31}}};

const ReaderTarget kTarget = {222,
                              Detection::Table,
                              kOptions,
                              {{1, 1, kLayout, kBad32}, {2, 1, kLayout, kBad32}, {1, 2, kLayout, kBad64}}};
}  // namespace

FUZZ_SCHEME_READER(kTarget)
