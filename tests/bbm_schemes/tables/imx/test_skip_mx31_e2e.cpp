// Scheme 134 "Skip_MX31" end to end on the module's part geometry (x16,
// 1024 + 32 words, 64 pages per block; 64 blocks): four sockets with
// different factory bad blocks, every block at its place by the models, and
// the boot structure read back from each socket's last four good blocks.
#include "ecc/Hamming.h"
#include "tests/bbm_schemes/tables/imx/ImxTestUtil.h"
#include "tests/support/StdNandFixture.h"

using namespace imx_test;

namespace {
constexpr u32 D = 64, M = 4, SPARE = 16, RESERVE = D - M - 4, LAST4 = D - 4;
const std::vector<u32> kBad[4] = {{}, {63}, {7, 61}, {3, 30, 60, 62}};
const std::vector<Entry> kEntries = {{1, 1}, {1, 8}, {255, 99}, {2, 31}, {3, 0}, {4, 0},
                                     {4, 0}, {4, 0}, {4, 0},   {5, 62}};
class SkipMx31E2e : public StdNandTest {};

u32 Place(const std::vector<u32>& bad, u32 L) { return RefSkipAndEnd(bad, D, M, 4, L); }
}  // namespace

TEST_F(SkipMx31E2e, JobPlacesBlocksAndPatchesEachSocketsBootStructure) {
    Boot(TestDevices::X16(D), 134);
    host().SetWorkSpace(84480);
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(D);
    PlantBoot(image, PageBytes(), dev.geometry.pagesPerBlock, LAST4, SPARE, kEntries);
    RunJob(image);
    ExpectJobPassed();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        for (u32 L = 0; L < D; ++L) {
            if (L >= RESERVE && L < LAST4) continue;
            const u32 P = Place(kBad[k], L);
            for (u32 p = L >= LAST4 ? 8 : 0; p < dev.geometry.pagesPerBlock; ++p)
                ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(P, p)) << "logical " << L << " page " << p;
        }
        for (u32 L = LAST4; L < D; ++L) {
            const u32 P = Place(kBad[k], L);
            const Bytes pg = Dut(k).Page(P, 0);
            EXPECT_EQ(0x400DB1B1u, StreamWord(pg.data(), 0, SPARE));
            EXPECT_EQ(RefSkip(kBad[k], RESERVE), StreamWord(pg.data(), 52, SPARE));
            EXPECT_EQ(kBad[k].size(), StreamWord(pg.data(), 68, SPARE));
            for (u32 j = 0; j < 16; ++j) {
                const u32 want = j >= kEntries.size() ? 0x5A5A0000u + j
                                 : kEntries[j].kind == 255 ? kEntries[j].block
                                                           : Place(kBad[k], kEntries[j].block);
                EXPECT_EQ(want, StreamWord(pg.data(), EntryBlockAt(j), SPARE)) << "entry " << j;
            }
            // Every page of the structure: the image's with the patched
            // fields and, in pages 0-2, every sector's codes recomputed.
            for (u32 p = 0; p < 8; ++p) {
                Bytes want = ImagePage(image, LAST4, p);
                if (p == 0) std::copy(pg.begin(), pg.begin() + 1024, want.begin());
                for (u32 s = 0; p < 3 && s < 4; ++s) {
                    u8* sec = want.data() + 528 * s;
                    const u32 dc = (u32)make_ecc_512byte(sec), sc = (u32)make_ecc_3byte(sec + 512);
                    const u8 codes[5] = {(u8)dc, (u8)(dc >> 8), (u8)(dc >> 16), (u8)sc, (u8)(sc >> 8)};
                    std::copy(codes, codes + 5, sec + 518);
                }
                EXPECT_EQ(want, Dut(k).Page(P, p)) << "page " << p;
            }
        }
    }
}
