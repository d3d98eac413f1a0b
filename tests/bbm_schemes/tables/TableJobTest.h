// Whole jobs of the table schemes on the simulated programmer: a later
// power-up of the same devices with the table style of detection, and the
// per-block table it leaves.
#pragma once

#include <array>
#include <vector>

#include "tests/support/StdNandFixture.h"

class TableJobTest : public StdNandTest {
protected:
    // A new set-up and power-up with "bad block detection" = detection;
    // answers the error the host's report raised (class 0: none). The
    // failures and the event log start empty.
    HostError PowerUpWithDetection(u32 detection) {
        host().failures.clear();
        host().eventLog.clear();
        host().SetOption("bad block detection", detection);
        return Raised([&] {
            Initialize();
            PowerUp();
        });
    }
    // The algorithm's per-block table of the first `blocks` blocks.
    std::vector<u8> Table(u32 blocks) const {
        return std::vector<u8>(alg->m_PrimaryBadBlockInfo_p, alg->m_PrimaryBadBlockInfo_p + blocks);
    }
    // The per-block table the lists give: bit k for DUT k + 1.
    static std::vector<u8> TableOf(const std::vector<u32> (&bad)[4], u32 blocks) {
        std::vector<u8> t(blocks, 0);
        for (int k = 0; k < 4; ++k)
            for (u32 b : bad[k]) t[b] |= (u8)(1u << k);
        return t;
    }
};
