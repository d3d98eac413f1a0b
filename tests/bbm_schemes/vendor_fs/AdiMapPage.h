// A map page of the HiFFS scheme with ADI boot partition as its target reads
// it from the device: the reserved-area map of the top-down schemes' reader
// (for a 16-bit device whose pairs the scheme exchanged, pass
// wordsSwapped), the rest of the main area, and the spare area with its
// sector code recomputed by the code's word rule.
#pragma once

#include <algorithm>
#include <vector>

#include "tests/bbm_schemes/tables/topdown/TopDownTestUtil.h"
#include "tests/ecc/EccOracle.h"
#include "tests/support/ByteOrder.h"

struct AdiMapPage {
    topdown_test::HiffsPage map;
    bool mainErased = false;  // main bytes 512 onward
    bool spare = false;       // FF but the code at 8-10 and 00 at 14
};

inline AdiMapPage ReadAdiMapPage(std::vector<u8> page, u32 mainBytes, bool wordsSwapped) {
    AdiMapPage v;
    if (page.size() < mainBytes + 16 || mainBytes < 512) return v;
    if (wordsSwapped)
        SwapBytePairs(page);
    v.map = topdown_test::DecodeHiffs(page);
    v.mainErased = std::all_of(page.begin() + 512, page.begin() + mainBytes, [](u8 x) { return x == 0xFF; });
    std::vector<u8> want(page.size() - mainBytes, 0xFF);
    const std::vector<u8> code = oracle::LittleEndianWordCode(page.data());
    std::copy(code.begin(), code.end(), want.begin() + 8);
    want[14] = 0x00;
    v.spare = std::equal(want.begin(), want.end(), page.begin() + mainBytes);
    return v;
}
