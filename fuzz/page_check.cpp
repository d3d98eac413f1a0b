// The page-check style of detection of scheme 219 "QMP with Special BB
// Mark": the mark bytes at a chosen place in the main area of chosen pages
// of every block, compared on all sockets at once.
#include "fuzz/SchemeReaderFuzz.h"

namespace {
std::vector<std::string> Options() {
    std::vector<std::string> o = QmpPartitionOptions(1);
    for (const char* n : {"BBM location Page within Block", "BBM location Pages",
                          "BBM location in Main Area", "BBM bytes in Main Area"})
        o.push_back(n);
    return o;
}
const BadLists kBad = {{{2, 9}, {}, {15}, {0, 3}}};

const ReaderTarget kTarget = {219,
                              Detection::PageCheck,
                              Options(),
                              {{0, 0, {0, 15, 8, 4, 3, 10, 3}, kBad},
                               {1, 0, {0, 15, 8, 0, 1, 0, 1}, kBad},
                               {2, 0, {0, 15, 12, 31, 2, 511, 4}, kBad}},
                              64};
}  // namespace

FUZZ_SCHEME_READER(kTarget)
