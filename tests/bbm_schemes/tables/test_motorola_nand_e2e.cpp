// Scheme 174 "Motorola NAND" end to end on the simulated programmer: four
// sockets with different factory bad blocks on the x16 part, every image
// block at its place (bad ones at their replacements) and each socket's
// five table blocks read from the device and decoded. The table pages'
// cleared spare byte 1 lies in the mark word of the x16 part: the mark
// options make the mark array test only the word's high byte, and with the
// default array the job stops at the first table page.
#include <set>

#include "tests/bbm_schemes/tables/MotorolaTables.h"
#include "tests/bbm_schemes/tables/TableJobTest.h"

using namespace tables_test;

namespace {

constexpr u32 D = 32;
constexpr u32 M = 4;
// DUT 2's top block is bad (the tables move down), DUT 4 has one bad block
// in the area.
const std::vector<u32> kBad[4] = {{3}, {5, 31}, {}, {10, 11, 24}};

class MotorolaNandE2e : public TableJobTest {
protected:
    void Batch(bool markOptions) {
        Boot(TestDevices::X16(D), 174);
        if (markOptions) {
            host().SetOption("Special BB Mark Valid", 1);
            host().SetOption("Bad Block Marker Offset", 0);
            host().SetOption("Bad Block Mark Masks", 2);
        }
        for (int k = 0; k < 4; ++k)
            for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
        image = MakeImage(D);
        RunJob(image);
    }
    std::vector<u8> image;
};

}  // namespace

TEST_F(MotorolaNandE2e, JobReplacesBadBlocksAndWritesTheTableBlocks) {
    Batch(true);
    EXPECT_EQ(0, eraseResult);
    EXPECT_EQ(0, programResult);
    EXPECT_EQ(0, verifyResult);
    for (const auto& f : host().failures) ADD_FAILURE() << "failure op " << f.op << " mask " << (int)f.dutMask;
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    const char* const markers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const MotorolaModel m = MotorolaPlace(kBad[k], D, M);
        std::set<u32> used;
        for (u32 L = 0; L < D - M - 5; ++L) {
            const u32 P = m.replacement.count(L) ? m.replacement.at(L) : L;
            used.insert(P);
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; ++p)
                ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(P, p)) << "logical " << L << " page " << p;
        }
        std::map<u32, u32> entries;
        for (const auto& e : m.replacement) entries[e.first] = e.second - (D - M - 5);
        const std::set<u32> bad(kBad[k].begin(), kBad[k].end());
        for (u32 t = 0; t < 5; ++t) {
            const u32 P = m.tableBlocks[t];
            used.insert(P);
            const std::vector<u8> p0 = Dut(k).Page(P, 0);
            const MotorolaPage dp = DecodeMotorolaPage(p0, 2048, true);
            EXPECT_EQ(markers[t], dp.marker);
            EXPECT_EQ(0, dp.spare1);
            EXPECT_TRUE(dp.codesOk);
            if (t < 3) {
                EXPECT_EQ(bad, MotorolaBbtBad({p0}, 2048, true, D));
            } else {
                EXPECT_EQ(entries, MotorolaBbmEntries({p0}, 2048, true, D));
            }
        }
        // No other good block is programmed.
        for (u32 b = 0; b < D; ++b)
            if (!used.count(b) && !bad.count(b)) {
                EXPECT_TRUE(Dut(k).PageErased(b, 0)) << b;
            }
    }
    // PowerDown's re-read of the marks found nothing new.
    EXPECT_FALSE(LogHas(host(), "Inconsistent Bad Block Info"));
}

// With the default mark array the x16 part's mark word of the first table
// page is not erased: the job stops there and no socket passes.
TEST_F(MotorolaNandE2e, DefaultMarkArrayStopsAtTheFirstTablePage) {
    const HostError e = Raised([&] { Batch(false); });
    EXPECT_EQ((u32)ERR_ALGO_FAIL, e.errClass);
    EXPECT_NE(std::string::npos, e.msg.find("Datafile has invalid bad block mark: blk=23, page=0")) << e.msg;
    EXPECT_EQ(-1, verifyResult);
    // Nothing of the table blocks reached a device.
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(Dut(k).PageErased(MotorolaPlace(kBad[k], D, M).tableBlocks[0], 0)) << k;
}
