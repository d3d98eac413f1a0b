// The boot-area schemes end to end on the simulated programmer, four sockets
// with different factory bad blocks, each device's block 0 (and header
// copies) decoded by the tests' own readers:
//  - 240 "BBM ICERA 4bit ECC": header and bitmap pages with their chunk
//    parity, boot copies and file system skipped; the next power-up reads
//    the bitmaps back, and a copy with a flipped bit makes detection fall
//    back to the marks or fail as "bad block detection" says;
//  - 237 "Skip MPF BTSS": table and status pages, partitions skipped;
//  - 261 "Skip ECC BL": the boot-loader page, partitions skipped;
//  - 247 "Skip BBT": the map pages, the plain skip.
#include <set>

#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/bbm_schemes/tables/BootAreaPages.h"
#include "tests/bbm_schemes/tables/IceraPages.h"
#include "tests/bbm_schemes/tables/TableJobTest.h"

using namespace tables_test;
using PartModel::Part;

namespace {

constexpr u32 D = 64;
const std::vector<u32> kBad[4] = {{5}, {17, 18}, {}, {6, 30, 40}};

class BootAreaE2e : public TableJobTest {
protected:
    void Batch(TestDevice device, u32 scheme, u32 imageBlocks, const std::vector<u32> (&bad)[4] = kBad) {
        Boot(device, scheme);
        for (int k = 0; k < 4; ++k)
            for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
        image = MakeImage(imageBlocks);
    }
    void Qmp(const std::vector<Part>& parts, bool attributes) {
        PartModel::SetQmp(host(), parts);
        if (attributes)
            for (u32 n = 1; n <= 16; ++n) host().SetOption("QMP Partition " + std::to_string(n) + " Attribute", 0);
    }
    // Every data block of the partitions at its place on each socket, pages
    // from `fromPage` (block 0) or 0 (the others).
    void ExpectPartitions(const std::vector<Part>& parts, u32 block0From) {
        for (int k = 0; k < 4; ++k) {
            const std::vector<u32> map = PartModel::Map(D, parts, kBad[k]);
            for (u32 L : PartModel::DataBlocks(parts))
                for (u32 p = L == 0 ? block0From : 0; p < 64; ++p)
                    ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(map[L], p))
                        << "DUT " << k + 1 << " logical " << L << " page " << p;
        }
    }
    std::vector<u8> image;
};

}  // namespace

TEST_F(BootAreaE2e, Icera4bitEccHeaderCopiesAndReadBack) {
    Batch(TestDevices::X16(D), 240, D - 4);
    RunJob(image);
    ExpectJobPassed();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        for (u32 c = 0; c < 4; ++c) {
            const std::vector<u8> h = Icera8BitLayout(Dut(k).Page(c, 0), true);
            const IceraHeader hd = DecodeIceraHeader(h);
            EXPECT_TRUE(hd.checksumOk);
            EXPECT_EQ(D, hd.devBlocks);
            EXPECT_EQ(c, hd.copy);
            for (u32 i = 0; i < 4; ++i) EXPECT_EQ(RefSkip(kBad[k], 4 + i, 4), hd.boot[i]);
            EXPECT_EQ(RefSkip(kBad[k], 7, 4), hd.bootEnd);
            EXPECT_TRUE(IceraParity4Ok(h, 2048));
            const std::vector<u8> m = Icera8BitLayout(Dut(k).Page(c, 1), true);
            bool rest = false;
            EXPECT_EQ(std::set<u32>(kBad[k].begin(), kBad[k].end()), DecodeIceraBitmap(m, 2048, D, &rest, 8));
            EXPECT_TRUE(rest);
            EXPECT_TRUE(IceraParity4Ok(m, 2048));
        }
        for (u32 L = 4; L < D - 8; ++L) {
            if (L >= 8 && L < 16) continue;
            ASSERT_EQ(ImagePage(image, L, 9), Dut(k).Page(RefSkip(kBad[k], L, L < 16 ? 4 : 16), 9)) << L;
        }
    }
    // The marks gone, the bitmaps give every socket's bad blocks.
    const std::vector<u8> erased(dev.geometry.PageBytes(), 0xFF);
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) Dut(k).SetPage(b, 0, erased);
    EXPECT_EQ(0u, PowerUpWithDetection(1).errClass);
    EXPECT_TRUE(host().failures.empty());
    EXPECT_EQ(TableOf(kBad, D), Table(D));

    // One flipped bit in DUT 3's last bitmap copy: the parity check fails.
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> m = Dut(2).Page(3, 1);
    m[100] ^= 0x01;
    Dut(2).SetPage(3, 1, m);
    EXPECT_EQ(0u, PowerUpWithDetection(2).errClass);
    EXPECT_TRUE(LogHas(host(), "BB_TableAnalyzeResult ECC mismatch!\n"));
    EXPECT_EQ(TableOf(kBad, D), Table(D));
    EXPECT_EQ((u32)ERR_ALGO_FAIL, PowerUpWithDetection(1).errClass);
}

TEST_F(BootAreaE2e, SkipMpfBtssTablePagesAndPartitions) {
    const std::vector<Part> parts = {{0, 19, 16}, {20, 47, 24}};
    Batch(TestDevices::X16(D), 237, 48);
    Qmp(parts, true);
    RunJob(image);
    ExpectJobPassed();
    for (int k = 0; k < 4; ++k) {
        const std::vector<u8> t = Dut(k).Page(0, 0);
        const BtssPages p = DecodeBtss(t, Dut(k).Page(0, 3));
        EXPECT_TRUE(p.ok) << "DUT " << k + 1 << " " << p.why;
        EXPECT_EQ(kBad[k], p.table);
        EXPECT_EQ(t, Dut(k).Page(0, 1));
        EXPECT_EQ(t, Dut(k).Page(0, 2));
    }
    ExpectPartitions(parts, 4);
}

TEST_F(BootAreaE2e, SkipEccBlBootLoaderPageAndPartitions) {
    const std::vector<Part> parts = {{0, 19, 16}, {20, 60, 30}};
    Batch(TestDevices::Large8(D), 261, 50);
    Qmp(parts, false);
    // The codes take spare bytes 0-2, where the factory mark lies: the
    // image is not checked for marks.
    host().SetOption("Check BB Marker In DataFile", 0);
    RunJob(image);
    ExpectJobPassed();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const std::vector<u32> map = PartModel::Map(D, parts, kBad[k]);
        const std::vector<u8> pg = Dut(k).Page(0, 0), img = ImagePage(image, 0, 0);
        EXPECT_TRUE(std::equal(img.begin(), img.begin() + 8, pg.begin()));
        for (u32 i = 0; i < 32; ++i) EXPECT_EQ((u8)map[i + 1], pg[8 + i]) << i;
        EXPECT_TRUE(std::equal(img.begin() + 40, img.begin() + 2048, pg.begin() + 40));
        for (u32 j = 0; j < 8; ++j) {
            const auto c = RefSmCode(&pg[256 * j]);
            EXPECT_EQ((std::vector<u8>{c[1], c[0], c[2], 0xFF}), std::vector<u8>(pg.begin() + 2048 + 4 * j, pg.begin() + 2052 + 4 * j)) << j;
        }
        EXPECT_EQ(std::vector<u8>(32, 0xFF), std::vector<u8>(pg.begin() + 2080, pg.end()));
    }
    ExpectPartitions(parts, 1);
}

TEST_F(BootAreaE2e, SkipBbtMapPages) {
    Batch(TestDevices::Large8(D), 247, 56);
    RunJob(image);
    ExpectJobPassed();
    const u32 n = D - dev.params.BlkBadMax;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const std::vector<u8> pg = Dut(k).Page(0, 0);
        const u32 live = n - (u32)kBad[k].size();
        for (u32 i = 0; i < 1024; ++i) {
            const u32 e = (u32)pg[2 * i] << 8 | pg[2 * i + 1];
            ASSERT_EQ(i < live ? RefSkip(kBad[k], i) : 0xFFFFu, e) << i;
        }
        EXPECT_EQ(std::vector<u8>(64, 0xFF), std::vector<u8>(pg.begin() + 2048, pg.end()));
        EXPECT_TRUE(Dut(k).PageErased(0, 1));
        for (u32 L = 1; L < n && L < 56; ++L)
            ASSERT_EQ(ImagePage(image, L, 3), Dut(k).Page(RefSkip(kBad[k], L), 3)) << L;
    }
}
