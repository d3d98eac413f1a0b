// Scheme 134 "Skip_MX31" end to end on the module's part geometry (x16,
// 1024 + 32 words, 64 pages per block; 64 blocks, and the part's own 4096
// blocks): four sockets with different factory bad blocks, every block at
// its place by the models, and the boot structure read back from each
// socket's last four good blocks.
#include <functional>

#include "ecc/Hamming.h"
#include "tests/bbm_schemes/tables/imx/ImxTestUtil.h"
#include "tests/support/StdNandFixture.h"

using namespace imx_test;

namespace {
constexpr u32 D = 64, M = 4, SPARE = 16;
const std::vector<u32> kBad[4] = {{}, {63}, {7, 61}, {3, 30, 60, 62}};
const std::vector<Entry> kEntries = {{1, 1}, {1, 8}, {255, 99}, {2, 31}, {3, 0}, {4, 0},
                                     {4, 0}, {4, 0}, {4, 0},   {5, 62}};

class SkipMx31E2e : public StdNandTest {
protected:
    // The last four logical blocks of a device of `dev` blocks on socket k
    // (bad blocks `bad`): at their places counted down from the device end,
    // page 0 the structure with the socket's fields and entries, pages 0-7
    // the image's (imagePage of the logical block) with the patched fields
    // and, in pages 0-2, every sector's codes recomputed, the later pages
    // the image's.
    void ExpectLastFour(int k, u32 blocks, const std::vector<u32>& bad, const std::vector<Entry>& entries,
                        const std::function<Bytes(u32, u32)>& imagePage) {
        const u32 reserve = blocks - M - 4, last4 = blocks - 4;
        for (u32 L = last4; L < blocks; ++L) {
            const u32 P = RefSkipAndEnd(bad, blocks, M, 4, L);
            const Bytes pg = Dut(k).Page(P, 0);
            EXPECT_EQ(0x400DB1B1u, StreamWord(pg.data(), 0, SPARE));
            EXPECT_EQ(RefSkip(bad, reserve), StreamWord(pg.data(), 52, SPARE));
            EXPECT_EQ(bad.size(), StreamWord(pg.data(), 68, SPARE));
            for (u32 j = 0; j < 16; ++j) {
                const u32 want = j >= entries.size() ? 0x5A5A0000u + j
                                 : entries[j].kind == 255 ? entries[j].block
                                                          : RefSkipAndEnd(bad, blocks, M, 4, entries[j].block);
                EXPECT_EQ(want, StreamWord(pg.data(), EntryBlockAt(j), SPARE)) << "entry " << j;
            }
            for (u32 p = 0; p < 8; ++p) {
                Bytes want = imagePage(last4, p);
                if (p == 0) std::copy(pg.begin(), pg.begin() + 1024, want.begin());
                for (u32 s = 0; p < 3 && s < 4; ++s) {
                    u8* sec = want.data() + 528 * s;
                    const u32 dc = (u32)make_ecc_512byte(sec), sc = (u32)make_ecc_3byte(sec + 512);
                    const u8 codes[5] = {(u8)dc, (u8)(dc >> 8), (u8)(dc >> 16), (u8)sc, (u8)(sc >> 8)};
                    std::copy(codes, codes + 5, sec + 518);
                }
                EXPECT_EQ(want, Dut(k).Page(P, p)) << "logical " << L << " page " << p;
            }
            for (u32 p = 8; p < dev.geometry.pagesPerBlock; ++p)
                ASSERT_EQ(imagePage(L, p), Dut(k).Page(P, p)) << "logical " << L << " page " << p;
        }
    }
};
}  // namespace

TEST_F(SkipMx31E2e, JobPlacesBlocksAndPatchesEachSocketsBootStructure) {
    Boot(TestDevices::X16(D), 134);
    host().SetWorkSpace(84480);
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(D);
    PlantBoot(image, PageBytes(), dev.geometry.pagesPerBlock, D - 4, SPARE, kEntries);
    RunJob(image);
    ExpectJobPassed();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        for (u32 L = 0; L < D - M - 4; ++L)
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; ++p)
                ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(RefSkip(kBad[k], L), p)) << "logical " << L << " page " << p;
        ExpectLastFour(k, D, kBad[k], kEntries, [&](u32 L, u32 p) { return ImagePage(image, L, p); });
    }
}

// The compiled part itself, 4096 blocks: the host's image covers the
// device (the structure is read from block 4092, some 553 MB in), and the
// job programs two slices, the first 16 blocks and the last four.
TEST_F(SkipMx31E2e, CompiledPartOf4096Blocks) {
    constexpr u32 D4 = 4096, LOW = 16, LAST4 = D4 - 4;
    const std::vector<u32> bad[4] = {{}, {4095}, {7, 4093}, {3, 4000, 4092, 4094}};
    const std::vector<Entry> entries = {{1, 1}, {1, 8}, {255, 99}, {2, 15}, {3, 0}, {4, 0},
                                        {4, 0}, {4, 0}, {4, 0},   {5, 4094}};
    Boot(TestDevices::X16(D4), 134);
    ASSERT_EQ(64u, dev.geometry.pagesPerBlock);
    host().SetWorkSpace(84480);
    for (int k = 0; k < 4; ++k)
        for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> low = MakeImage(LOW), top = MakeImage(4, 2);
    PlantBoot(top, PageBytes(), dev.geometry.pagesPerBlock, 0, SPARE, entries);
    {
        std::vector<u8> whole((size_t)D4 * BlockBytes(), 0xFF);
        std::copy(low.begin(), low.end(), whole.begin());
        std::copy(top.begin(), top.end(), whole.begin() + (size_t)LAST4 * BlockBytes());
        host().SetImage(std::move(whole));
    }
    auto slice = [&](std::vector<u8>& part, u32 first) {
        ImagePageInfo i = Slice(part, 0, (u32)(part.size() / BlockBytes()));
        const u64 at = (u64)first * BlockBytes();
        i.beg_addr = (u32)at;
        i.beg_addr_hi = (u32)(at >> 32);
        i.start_blk = first;
        return i;
    };
    ImagePageInfo lowSlice = slice(low, 0), topSlice = slice(top, LAST4);
    Initialize();
    PowerUp();
    eraseResult = Erase();
    host().SetCurrentOp(3);
    programResult = Program(lowSlice);
    if (programResult == 0) programResult = Program(topSlice);
    host().SetCurrentOp(10);
    verifyResult = Verify(lowSlice);
    if (verifyResult == 0) verifyResult = Verify(topSlice);
    PowerDown();
    ExpectJobPassed();
    const auto imagePage = [&](u32 L, u32 p) { return L < LOW ? ImagePage(low, L, p) : ImagePage(top, L - LAST4, p); };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        for (u32 L = 0; L < LOW; ++L)
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; ++p)
                ASSERT_EQ(imagePage(L, p), Dut(k).Page(RefSkip(bad[k], L), p)) << "logical " << L << " page " << p;
        ExpectLastFour(k, D4, bad[k], entries, imagePage);
    }
}
