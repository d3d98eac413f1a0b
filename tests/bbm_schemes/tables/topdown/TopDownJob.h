// Whole jobs of the top-down replacement schemes on the simulated
// programmer: the board booted with the scheme, its options and each
// socket's factory bad blocks, and image blocks checked where a model puts
// them.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "tests/support/StdNandFixture.h"

class TopDownJob : public StdNandTest {
protected:
    // bad: four lists, DUT 1 first.
    void BootMarked(const TestDevice& d, u32 scheme, const std::vector<u32>* bad,
                    const std::vector<std::pair<const char*, u32>>& options) {
        Boot(d, scheme);
        for (const auto& o : options) host().SetOption(o.first, o.second);
        for (int k = 0; k < 4; ++k)
            for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    }
    // Every `step`-th page of each logical block of `phys` (logical ->
    // physical) on DUT k as the image holds it.
    void ExpectBlocksAt(int k, const std::vector<u8>& image, const std::map<u32, u32>& phys, u32 step) {
        for (const auto& m : phys)
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; p += step)
                ASSERT_EQ(ImagePage(image, m.first, p), Dut(k).Page(m.second, p))
                    << "logical " << m.first << " page " << p;
    }
};
