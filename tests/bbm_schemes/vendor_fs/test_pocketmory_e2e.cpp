// Scheme 111 end to end on the simulated programmer, on a part of 128
// pages per block (so that the flag page 126 exists): four sockets with
// different factory bad blocks, one bank and four banks. Every data block
// lies where the test's model of the bank map and the replacements puts it,
// every other good block stays erased, and each socket's VFL contexts and
// flag pages read back from the device hold what the model says, with their
// spare codes.
#include <set>

#include "tests/bbm_schemes/vendor_fs/PocketMoryModel.h"
#include "tests/support/StdNandFixture.h"

using namespace pocket_test;

namespace {

class PocketE2e : public StdNandTest {
protected:
    void RunAndCheck(const Layout& l, const std::array<std::vector<u32>, 4>& bad) {
        TestDevice d = TestDevices::Large8Pages(l.dev, 128);
        d.params.BlkBadMax = 8;
        Boot(d, 111);
        SetOptions(host(), l);
        for (int k = 0; k < 4; ++k)
            for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
        std::vector<u8> image = MakeImage(l.dev);
        RunJob(image);
        ExpectJobPassed();
        for (int k = 0; k < 4; ++k) {
            const std::set<u32> listed(bad[k].begin(), bad[k].end());
            std::set<u32> written;
            for (u32 b = 0; b < l.Banks(); ++b) {
                SCOPED_TRACE("DUT " + std::to_string(k + 1) + " bank " + std::to_string(b));
                const BankModel m = ModelBank(l, b, listed);
                for (const auto& e : m.map) {
                    written.insert(e.second);
                    for (u32 pg = 0; pg < 128; ++pg) {
                        if ((e.first == l.LogStart(b) && pg == 126) ||
                            (e.first == l.LogStart(b) + l.p[4].start && pg == 0))
                            continue;
                        ASSERT_EQ(ImagePage(image, e.first, pg), Dut(k).Page(e.second, pg))
                            << "logical " << e.first << " page " << pg;
                    }
                }
                const Bytes cp = Dut(k).Page(m.contextBlock, 0);
                bool tailZero = false;
                EXPECT_TRUE(ReadContext(cp, 2048, &tailZero) == m.cxt);
                EXPECT_TRUE(tailZero);
                EXPECT_EQ("", SpareProblem(cp, 2048, 1));
                const Bytes fp = Dut(k).Page(l.PhyStart(b), 126);
                bool restFf = false;
                EXPECT_EQ(m.cxt.flags, ReadFlags(fp, 2048, &restFf));
                EXPECT_TRUE(restFf);
                EXPECT_EQ("", SpareProblem(fp, 2048, 0));
            }
            for (u32 blk = 0; blk < l.dev; ++blk)
                if (!written.count(blk) && !listed.count(blk)) {
                    EXPECT_TRUE(Dut(k).PageErased(blk, 0)) << "DUT " << k + 1 << " block " << blk;
                }
        }
    }
};

TEST_F(PocketE2e, OneBank) {
    const Layout l = {{{{0, 0, 1}, {1, 4, 2}, {5, 12, 4}, {13, 18, 3}, {19, 20, 1}, {21, 26, 0}, {27, 63, 20}}},
                      0,
                      64};
    RunAndCheck(l, {{{6, 14, 30}, {22, 40, 50}, {13, 15, 28, 20}, {}}});
}

// The TOC's bad first or second block moves its data on; the VFS reserved
// area holds two blocks of data before the replacements.
TEST_F(PocketE2e, TocMovedAndReserveWithData) {
    const Layout l = {{{{0, 0, 1}, {1, 4, 2}, {5, 12, 4}, {13, 18, 3}, {19, 20, 1}, {21, 26, 2}, {27, 63, 20}}},
                      0,
                      64};
    RunAndCheck(l, {{{1, 13}, {2, 14, 30}, {16, 28}, {}}});
}

TEST_F(PocketE2e, FourBanks) {
    const Layout l = {{{{0, 0, 1}, {1, 2, 1}, {3, 6, 2}, {7, 8, 1}, {9, 11, 1}, {12, 13, 0}, {14, 15, 1}}},
                      0x11010000u,
                      64};
    RunAndCheck(l, {{{7, 16 + 9, 32 + 14, 48 + 4}, {16 + 7, 32 + 10}, {9, 48 + 14}, {3, 16 + 3, 32 + 5}}});
}

}  // namespace
