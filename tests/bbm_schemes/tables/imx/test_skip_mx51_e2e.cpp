// Scheme 177 "Skip_MX51" end to end on an 8-bit part of 4096 + 224-byte
// pages: four sockets with different factory bad blocks, every block at its
// place by the models, each socket's boot structure and "BBDT" page read
// back from the device.
#include "bbm_schemes/tables/BBMgr_Skip_MX51.h"
#include "tests/bbm_schemes/tables/imx/ImxTestUtil.h"
#include "tests/support/StdNandFixture.h"

using namespace imx_test;

namespace {
// With 32 blocks the reserve covers logical blocks 24 to 27 and the last four are 28 to 31. No
// socket in kBad may have more than M = 4 bad blocks.
constexpr u32 D = 32, M = 4, SPARE = 26, RESERVE = D - M - 4, LAST4 = D - 4, BBT = 3, PPB = 8;
const std::vector<u32> kBad[4] = {{}, {31}, {9, 29}, {2, 14, 28, 30}};
// Entry 3's zero block after a nonzero one makes entry 2's block, 3, the "BBDT" block. Entry 9
// names block 30, so one entry is translated by the count down from the device end.
const std::vector<Entry> kEntries = {{1, 1}, {1, 2}, {2, BBT}, {2, 0}, {255, 0}, {255, 0},
                                     {255, 0}, {255, 0}, {255, 0}, {5, 30}};
class SkipMx51E2e : public StdNandTest {};

// On the fourth socket logical 3 lands in block 4, while logical 30 lands in block 29, the second
// good block from the end.
u32 Place(const std::vector<u32>& bad, u32 L) { return RefSkipAndEnd(bad, D, M, 4, L); }}  // namespace

TEST_F(SkipMx51E2e, JobPlacesBlocksAndPatchesEachSocketsStructures) {
    Boot(TestDevices::Large8Pages(D, PPB, 4096, 224), 177);
    host().SetWorkSpace(86400);
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(D);
    PlantBoot(image, PageBytes(), PPB, LAST4, SPARE, kEntries);
    // Without this signature every socket with bad blocks would fail.
    std::copy_n("BBDT", 4, &image[(size_t)BBT * PPB * PageBytes()]);
    RunJob(image);
    ExpectJobPassed();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        for (u32 L = 0; L < D; ++L) {
            // The reserve is not programmed, so it has no image data to compare.
            if (L >= RESERVE && L < LAST4) continue;
            // Skips the pages checked separately below: 0 to 3 of the last four blocks and the
            // "BBDT" page.
            for (u32 p = (L >= LAST4 ? 4 : L == BBT ? 1 : 0); p < PPB; ++p)
                ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(Place(kBad[k], L), p)) << "logical " << L << " page " << p;
        }
        for (u32 L = LAST4; L < D; ++L) {
            const Bytes pg = Dut(k).Page(Place(kBad[k], L), 0);
            EXPECT_EQ(0x400DB1B1u, Le32(&pg[0]));
            EXPECT_EQ(0xCB000002u, Le32(&pg[40]));
            EXPECT_EQ(RefSkip(kBad[k], RESERVE), Le32(&pg[52]));
            EXPECT_EQ(1u, Le32(&pg[56]));
            EXPECT_EQ(1u, Le32(&pg[60]));
            EXPECT_EQ(kBad[k].size(), Le32(&pg[68]));
            // Stream offset 536 lies in the second sector, so the first sector's 26 spare bytes
            // move it to raw 562.
            EXPECT_EQ(Place(kBad[k], 30), Le32(&pg[562]));
            for (u32 j : {0u, 1u, 2u}) EXPECT_EQ(Place(kBad[k], kEntries[j].block), StreamWord(pg.data(), EntryBlockAt(j), SPARE));
            for (u32 s = 0; s < 2; ++s)
                EXPECT_EQ(Parity14(&pg[538 * s]), Bytes(pg.begin() + 538 * s + 524, pg.begin() + 538 * s + 538));
            // All four copies carry block 28's pages here, not those of their own logical block.
            for (u32 p = 1; p < 4; ++p) EXPECT_EQ(ImagePage(image, LAST4, p), Dut(k).Page(Place(kBad[k], L), p));
        }
        const Bytes bbt = Dut(k).Page(Place(kBad[k], BBT), 0);
        EXPECT_EQ(ExpectedBbdtPage(ImagePage(image, BBT, 0), kBad[k]), bbt);
    }
}
