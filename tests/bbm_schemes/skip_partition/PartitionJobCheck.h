// Whole-job checks of the partition schemes: what each socket's device
// holds after a job, against the placement a test's own model gives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/StdNandFixture.h"

class PartitionJobTest : public StdNandTest {
protected:
    // Per DUT: physical block -> the image block whose pages it holds.
    typedef std::map<u32, u32> Placement;

    // Placement from a logical-to-physical map: each selected logical
    // block's image block (itself, or block 0 up to boot_end when given)
    // at its physical block.
    static Placement FromMap(const std::vector<u32>& map, const std::set<u32>& selected,
                             u32 boot_end = 0xFFFFFFFFu) {
        Placement p;
        for (u32 b : selected)
            if (map[b] != 0xFFFFFFFFu) p[map[b]] = boot_end != 0xFFFFFFFFu && b <= boot_end ? 0 : b;
        return p;
    }

    // Every block of DUT k below `blocks`: a placed block holds its image
    // block page for page; any other good block is erased. Pages listed in
    // `blank` ((image block, page)) are left erased by design although their
    // block is placed.
    void ExpectDevice(int k, const std::vector<u8>& image, const Placement& placed,
                      const std::vector<u32>& bad, u32 blocks,
                      const std::vector<std::pair<u32, u32>>& blank = {}) {
        const u32 pages = dev.geometry.pagesPerBlock;
        const std::string what = "DUT " + std::to_string(k + 1);
        for (u32 phys = 0; phys < blocks; ++phys) {
            const bool isBad = std::count(bad.begin(), bad.end(), phys) != 0;
            auto w = placed.find(phys);
            for (u32 p = 0; p < pages; ++p) {
                const bool left = w != placed.end() &&
                                  std::find(blank.begin(), blank.end(), std::make_pair(w->second, p)) != blank.end();
                if (w != placed.end() && !left) {
                    ASSERT_EQ(Dut(k).Page(phys, p), ImagePage(image, w->second, p))
                        << what << ": image block " << w->second << " at physical " << phys << " page " << p;
                } else if (!isBad) {
                    ASSERT_TRUE(Dut(k).PageErased(phys, p)) << what << ": block " << phys << " page " << p;
                }
            }
        }
    }

    // Factory marks on each DUT's bad blocks, at the device's mark unit.
    void MarkBad(const std::vector<u32> (&bad)[4]) {
        for (int k = 0; k < 4; ++k)
            for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    }

    // Program and verify passed and the job reported no error.
    void ExpectJobPassed() {
        EXPECT_EQ(programResult, 0);
        EXPECT_EQ(verifyResult, 0);
        for (const auto& e : host().errors)
            ADD_FAILURE() << "error " << e.errClass << " " << e.file << ":" << e.line << " " << e.msg;
    }

    // The socket failures of the job: the DUT masks of operation 6.
    std::vector<u8> ReadFailMasks() {
        std::vector<u8> v;
        for (const auto& f : host().failures)
            if (f.op == AlgorithmTypes::READ) v.push_back(f.dutMask);
        return v;
    }
};
