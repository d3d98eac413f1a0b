// Scheme 152 "BBM ICERA" end to end on the x16 part: four sockets with
// different factory bad blocks, the header copies, boot copies and file
// system laid out per socket, the header and bitmap pages read from each
// device and decoded; the next power-up reads the bad blocks back from the
// bitmaps, and a socket with a tolerated bad header block (never programmed
// there) makes the table style fail, so detection fails or falls back to
// the marks as "bad block detection" says.
#include <set>

#include "tests/bbm_schemes/tables/IceraPages.h"
#include "tests/bbm_schemes/tables/TableJobTest.h"

using namespace tables_test;

namespace {

constexpr u32 D = 64;
const std::vector<u32> kBad[4] = {{5}, {17, 18}, {}, {6, 40}};

u32 SkipFrom(const std::vector<u32>& bad, u32 logical, u32 start) {
    std::set<u32> s(bad.begin(), bad.end());
    u32 b = start;
    for (u32 n = start; n < logical || s.count(b); ++b)
        if (!s.count(b)) ++n;
    return b;
}

class IceraE2e : public TableJobTest {
protected:
    void Batch(const std::vector<u32> (&bad)[4]) {
        Boot(TestDevices::X16(D), 152);
        for (int k = 0; k < 4; ++k)
            for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
        image = MakeImage(D - 4);
        RunJob(image);
    }
    std::vector<u8> image;
};

}  // namespace

TEST_F(IceraE2e, JobWritesHeaderCopiesBootCopiesAndFileSystem) {
    Batch(kBad);
    EXPECT_EQ(0, eraseResult);
    EXPECT_EQ(0, programResult);
    EXPECT_EQ(0, verifyResult);
    for (const auto& f : host().failures) ADD_FAILURE() << "failure op " << f.op << " mask " << (int)f.dutMask;
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const std::set<u32> bad(kBad[k].begin(), kBad[k].end());
        for (u32 c = 0; c < 4; ++c) {
            const std::vector<u8> h = Icera8BitLayout(Dut(k).Page(c, 0), true);
            const IceraHeader hd = DecodeIceraHeader(h);
            EXPECT_TRUE(hd.checksumOk);
            EXPECT_EQ(D, hd.devBlocks);
            EXPECT_EQ(c, hd.copy);
            for (u32 i = 0; i < 4; ++i) EXPECT_EQ(SkipFrom(kBad[k], 4 + i, 4), hd.boot[i]);
            EXPECT_TRUE(IceraCodesOk(h, 2048));
            const std::vector<u8> m = Icera8BitLayout(Dut(k).Page(c, 1), true);
            bool rest = false;
            EXPECT_EQ(bad, DecodeIceraBitmap(m, 2048, D, &rest));
            EXPECT_TRUE(rest);
            EXPECT_TRUE(IceraCodesOk(m, 2048));
            for (u32 p = 2; p < 64; ++p) ASSERT_EQ(ImagePage(image, c, p), Dut(k).Page(c, p)) << c << "/" << p;
        }
        for (u32 L = 4; L < D - 4; ++L) {
            if (L >= 8 && L < 16) continue;  // the boot copies' spare blocks
            const u32 P = SkipFrom(kBad[k], L, L < 16 ? 4 : 16);
            for (u32 p = 0; p < 64; ++p)
                ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(P, p)) << "logical " << L << " page " << p;
        }
    }
}

// With the factory marks gone the bitmaps give every socket's bad blocks.
TEST_F(IceraE2e, NextPowerUpReadsTheBitmapsBack) {
    Batch(kBad);
    ASSERT_EQ(0, programResult);
    const std::vector<u8> erased(dev.geometry.PageBytes(), 0xFF);
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) {
            Dut(k).SetPage(b, 0, erased);
            Dut(k).SetPage(b, 1, erased);
        }
    EXPECT_EQ(0u, PowerUpWithDetection(1).errClass);
    EXPECT_TRUE(host().failures.empty());
    EXPECT_EQ(TableOf(kBad, D), Table(D));
}

// DUT 2's header block 1 is bad and tolerated: it is never programmed there,
// so its bitmap copy reads erased and the table style fails for all: with
// detection 2 the marks are read, with 1 detection fails.
TEST_F(IceraE2e, ToleratedBadHeaderBlockDefeatsTheTableStyle) {
    const std::vector<u32> bad[4] = {{5}, {1, 17}, {}, {6}};
    Boot(TestDevices::X16(D), 152);
    host().SetOption("ICERA: Max BB in Header Area", 1);
    for (int k = 0; k < 4; ++k)
        for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    image = MakeImage(D - 4);
    RunJob(image);
    ASSERT_EQ(0, programResult);
    EXPECT_TRUE(host().failures.empty());
    EXPECT_EQ(0u, PowerUpWithDetection(2).errClass);
    EXPECT_TRUE(LogHas(host(), "BB_TableAnalyzeResult ECC mismatch!\n"));
    EXPECT_TRUE(LogHas(host(), "Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_EQ(TableOf(bad, D), Table(D));
    const HostError e = PowerUpWithDetection(1);
    EXPECT_EQ((u32)ERR_ALGO_FAIL, e.errClass);
    ASSERT_FALSE(host().failures.empty());
    EXPECT_EQ(AlgorithmTypes::BADBLOCK, host().failures[0].op);
}
