// Schemes 99 "MTK File Trans format" and 157 "MTK NAND FDM 4.5" through the
// scheme interface: every logical block where a small model of the layout
// puts it on each socket, and the boot, list, block-table, FOTA, space and
// pattern pages with their spare codes read back by the test's own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bbm_schemes/vendor_fs/BBMgr_MTK.h"
#include "bbm_schemes/vendor_fs/BBMgr_MTK_FDM45.h"
#include "tests/bbm_schemes/vendor_fs/MtkFileTransCase.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"

namespace {

using namespace mtkft;

void WriteTable(SchemeFixture& fx, const Config& c) {
    mtkft::WriteTable(fx.MutableImage(), fx.geometry(), c);
    fx.host().SetImage(fx.image());
}

class MtkFileTransTest : public VendorFsTest {
protected:
    // Builds, powers up and programs; each socket's pages checked against
    // the model, the image and the expected patches.
    void Run(const Config& c, const SchemeGeometry& g, const BadLists& bad) {
        SetOptions(host, c);
        SchemeFixture& fx = Make(g);
        WriteTable(fx, c);
        ASSERT_NE(fx.Build(c.fdm45 ? 157 : 99), nullptr);
        ASSERT_FALSE(fx.PowerUp(bad));
        ASSERT_TRUE(host.failures.empty());
        const auto phys = fx.TranslateAll();
        const Sockets got = fx.ProgramAll();
        const u32 n = CodeCount(c), fs = Fs(c).start, lb = Logical(c), r = Regions(c);
        const bool fota = c.fdm45 && !(c.feature & 1);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE("DUT" + std::to_string(d + 1));
            const Model m = Place(c, g.dev_blocks, bad[d]);
            for (u32 l = 0; l < fs + lb + r; ++l) {
                if (m.map[l] == kNone) continue;
                if (l >= c.parts[n - 1].start + c.parts[n - 1].size && l < fs) continue;  // the gap
                ASSERT_EQ(phys[d][l], m.map[l]) << "logical " << l;
            }
            EXPECT_TRUE(got[d].rewrites.empty());
            auto expect_page = [&](u32 l, u32 p, Bytes want) {
                EXPECT_EQ(At(got, d, m.map[l], p), want) << "logical " << l << " page " << p;
            };
            auto normal = [&](Bytes page) {
                ExpectSpare(page, g, c, false, 0);
                return page;
            };
            expect_page(0, 0, BootPage(fx.ImagePage(0, 0), g, c, m));
            // List page(s).
            const u32 lp = c.parts[1].start;
            auto list = [&](u32 page, u32 from, u32 trailer_bytes) {
                Bytes b = fx.ImagePage(lp, page);
                for (u32 j = from; j < from + 10; ++j) {
                    const u32 at = 16 * (j - from);
                    const Part pj = j < c.parts.size() ? c.parts[j] : Part{kNone, 0, 0, 0, 0};
                    PutLE(b, at + 8, j < n ? m.map[pj.start] : 0, 4);
                    if (pj.flag == 1) std::memcpy(&b[at + 12], "ENFB", 4);
                    if (c.fdm45 && pj.flag == 2) std::memcpy(&b[at + 12], "RESB", 4);
                }
                PutLE(b, 160, n - from, trailer_bytes);
                return normal(b);
            };
            if (!fota) {
                expect_page(lp, g.pages_per_block - 1, list(g.pages_per_block - 1, 1, c.fdm45 ? 4 : 2));
            } else {
                Bytes fh = fx.ImagePage(lp, 0);
                std::memcpy(fh.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
                expect_page(lp, 0, fh);
                Bytes sp = fx.ImagePage(lp, 1);
                PutLE(sp, 4, n - 2, 4);
                for (u32 j = 2; j < 16; ++j) {
                    const u32 at = j < 12 ? 8 + 12 * (j - 2) : 144 + 12 * (j - 12);
                    u32 v[3] = {0, 0, 0};
                    if (j < n) {
                        const Part& pj = c.parts[j];
                        v[0] = m.map[pj.start];
                        v[1] = m.map[pj.start + pj.size - 1];
                        v[2] = pj.max ? v[0] + pj.max - 1 : v[1];
                    }
                    for (u32 k = 0; k < 3; ++k) PutLE(sp, at + 4 * k, v[k], 4);
                }
                std::memset(&sp[128], 0xFF, 16);
                std::memset(&sp[192], 0, 76);
                u32 sum = 0;
                for (u32 w = 0; w < 67; ++w) sum += sp[4 * w] | sp[4 * w + 1] << 8 | sp[4 * w + 2] << 16 | (u32)sp[4 * w + 3] << 24;
                PutLE(sp, 268, sum, 4);
                expect_page(lp, 1, normal(sp));
                expect_page(lp, 2, list(2, 2, 4));
            }
            // Block tables: page 0 lists the partition's following blocks;
            // a page beyond its entries is the image's.
            const u32 e = g.page_size / 4;
            for (u32 i = 0; i < n; ++i) {
                const Part& p = c.parts[i];
                if (p.flag != 1 || p.code != 1) continue;
                Bytes t = fx.ImagePage(p.start, 0);
                for (u32 k = 0; k < p.size && k < e; ++k) PutLE(t, 4 * k, m.map[p.start + 1 + k], 4);
                expect_page(p.start, 0, normal(t));
                expect_page(p.start, 1, fx.ImagePage(p.start, 1));
            }
            // Pattern pages and the file-system blocks' own pages.
            for (u32 i = 0; i < r; ++i) {
                expect_page(fs + lb + i, 0, PatternPage(fx.ImagePage(fs + lb + i, 0), g, c, m, i));
                expect_page(fs + lb + i, 1, fx.ImagePage(fs + lb + i, 1));
            }
            for (u32 l = fs; l < fs + lb; ++l) expect_page(l, 0, fx.ImagePage(l, 0));
        }
    }
};

const SchemeGeometry kLarge8 = Geo("x8_2048_64", 2048, 64, 8, 540, 40);
const SchemeGeometry kX16 = Geo("x16_1024_32", 1024, 32, 16, 540, 40);

TEST(MtkFileTransRegistry, Rows) {
    ExpectRegistryRow(99, "MTK File Trans format", "..\\BBMgr_MTK", &BBMgr_MTK::Construct);
    ExpectRegistryRow(157, "MTK NAND FDM 4.5", "..\\BBMgr_MTK_FDM45", &BBMgr_MTK_FDM45::Construct);
}

TEST_F(MtkFileTransTest, FileTransLayoutOnBothParts) {
    for (const SchemeGeometry& g : {kLarge8, kX16}) {
        SCOPED_TRACE(g.name);
        Run(FileTrans(), g, kBad);
        // Every value beyond region 0: it receives no file-system block but
        // keeps its pattern block.
        Config beyond = FileTrans();
        for (u32 i = 0; i < beyond.table.size(); ++i) beyond.table[i] = 250 + i;
        Run(beyond, g, kBad);
        // The gap after the code partitions and the blocks after the table
        // are not programmed; the pattern blocks are.
        for (u32 b : {12u, 15u, 38u, 100u}) EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
        for (u32 b : {36u, 37u, 7u}) EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
    }
}

TEST_F(MtkFileTransTest, Fdm45BothCodeLayoutsAndSpareVersions) {
    // The FOTA layout: partition 3 skipped with the first two, 4 after 3's
    // last block, 5 six blocks after 4's first (its extent); 5 carries a
    // block table, 6 is tagged RESB.
    Config fota;
    fota.fdm45 = true;
    fota.feature = 0;
    fota.parts = {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 3, 1, 0, 0}, {7, 3, 1, 0, 6},
                  {10, 2, 1, 1, 0}, {12, 1, 1, 2, 0}, {20, 256, 0, 0, 10}};
    for (u32 i = 0; i < 10; ++i) fota.table.push_back(3 * i);
    const BadLists bad = {{{}, {5, 9}, {8, 14, 20}, {1, 16, 21, 22}}};
    Config plain = FileTrans();
    plain.fdm45 = true;
    for (Part& p : plain.parts) p.max = p.code ? 0 : p.flag;
    plain.parts[3].flag = 0;
    plain.parts[1].flag = 2;
    for (u32 version : {1u, 2u}) {
        for (const SchemeGeometry& g : {kLarge8, kX16}) {
            SCOPED_TRACE(std::string(g.name) + " version " + std::to_string(version));
            fota.version = plain.version = version;
            Run(fota, g, bad);
            Run(plain, g, kBad);
        }
    }
}

// Without a file-system partition the whole device is skipped from block 0,
// and the boot page still carries the blocks after block 0.
TEST_F(MtkFileTransTest, WithoutAFileSystemEveryBlockIsSkipped) {
    Config c;
    c.parts = {{0, 3, 1, 0, 0}, {3, 4, 1, 0, 0}, {7, 5, 1, 1, 0}};
    SetOptions(host, c);
    SchemeFixture& fx = Make(kLarge8);
    ASSERT_NE(fx.Build(99), nullptr);
    ASSERT_FALSE(fx.PowerUp(kBad));
    EXPECT_TRUE(host.failures.empty());
    const auto phys = fx.TranslateAll();
    const auto boot = fx.DeliveredPages(0, 0);
    for (int d = 0; d < 4; ++d) {
        u32 v = 0;
        for (u32 l = 0; l < phys[d].size(); ++l, ++v) {
            while (IsBad(kBad[d], v)) ++v;
            if (v >= kLarge8.dev_blocks) break;
            ASSERT_EQ(phys[d][l], v) << "DUT" << d + 1 << " logical " << l;
        }
        ASSERT_EQ(boot[d].size(), kLarge8.PageBytes());
        for (u32 k = 0; k < 8; ++k) {
            EXPECT_EQ(GetLE16(boot[d].data() + 64 * k + 50), (u16)phys[d][1]) << d;
            EXPECT_EQ(GetLE16(boot[d].data() + 64 * k + 52), (u16)phys[d][2]) << d;
            EXPECT_EQ(GetLE16(boot[d].data() + 64 * k + 54), 0) << d;
        }
    }
}

TEST_F(MtkFileTransTest, SocketFailuresLeaveTheOthersWhole) {
    // One region with 240 logical blocks: an allowance of 4 bad blocks.
    Config c;
    c.parts = {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 256, 0, 240, 0}};
    for (u32 i = 0; i < 239; ++i) c.table.push_back(i);
    c.table.push_back(241);  // beyond a region with 4 bad blocks
    const SchemeGeometry g = Geo("x8_2048_64", 2048, 64, 8, 270, 246);
    SetOptions(host, c);
    SchemeFixture& fx = Make(g);
    WriteTable(fx, c);
    ASSERT_NE(fx.Build(99), nullptr);
    // DUT 4's blocks 260 .. 263 lie just past the area and do not count.
    const BadLists bad = {{{}, {10, 11, 12, 13, 14}, {50, 51, 52, 53}, {100, 260, 261, 262, 263}}};
    ASSERT_FALSE(fx.PowerUp(bad));
    ASSERT_EQ(host.failures.size(), 2u);
    EXPECT_EQ(host.failures[0].dutMask, 0x2);
    EXPECT_EQ(host.failures[1].dutMask, 0x4);
    EXPECT_TRUE(LogHas(host, "Found too many bad blocks in FS area: 5, on DUT3, max allowed is 4 \n"));
    EXPECT_TRUE(LogHas(host, "Found too many bad blocks in FS area: 4, on DUT2, max allowed is 4 \n"));
    const auto phys = fx.TranslateAll();
    for (int d : {0, 3}) {
        const Model m = Place(c, g.dev_blocks, bad[d]);
        for (u32 l = 0; l < 4 + 240 + 1; ++l) ASSERT_EQ(phys[d][l], m.map[l]) << d << " " << l;
    }

    // FDM 4.5's FOTA chain: a partition pushed past its extent fails its socket.
    Config f;
    f.fdm45 = true;
    f.feature = 0;
    f.parts = {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 3, 1, 0, 4}, {7, 2, 1, 0, 0}, {20, 0, 0, 0, 0}};
    SetOptions(host, f);
    SchemeFixture& fx2 = Make(Geo("x8_2048_64", 2048, 64, 8, 64, 16));
    ASSERT_NE(fx2.Build(157), nullptr);
    host.failures.clear();
    ASSERT_FALSE(fx2.PowerUp({{{}, {}, {5, 6}, {}}}));
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].dutMask, 0x4);
    EXPECT_TRUE(LogHas(host, "Not enough blocks on SKT 2 \n"));
    const auto p2 = fx2.TranslateAll();
    EXPECT_EQ(p2[0][7], 8u);  // extent 4 from block 4
    EXPECT_EQ(p2[1][8], 9u);

    // The last chained partition (blocks 8 and 9) pushed past its own extent
    // of 2: nothing follows it, but the space page would give an extent that
    // its blocks pass.
    f.parts[3].max = 2;
    SetOptions(host, f);
    SchemeFixture& fx3 = Make(Geo("x8_2048_64", 2048, 64, 8, 64, 16));
    ASSERT_NE(fx3.Build(157), nullptr);
    host.failures.clear();
    const BadLists bad3 = {{{}, {9}, {1}, {5}}};
    ASSERT_FALSE(fx3.PowerUp(bad3));
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].dutMask, 0x2);
    EXPECT_TRUE(LogHas(host, "Not enough blocks on SKT 3 \n"));
    const auto p3 = fx3.TranslateAll();
    for (int d : {0, 2, 3}) {
        const Model m3 = Place(f, 64, bad3[d]);
        for (u32 l = 0; l < 9; ++l) EXPECT_EQ(p3[d][l], m3.map[l]) << "DUT" << d + 1 << " " << l;
    }
}

TEST_F(MtkFileTransTest, BadOptionsAndTables) {
    struct Case {
        const char* what;
        std::function<void(Config&)> edit;
        u32 cls;
        const char* msg;
    };
    const Case cases[] = {
        {"start beyond", [](Config& c) { c.parts[2].start = 541; }, ERR_ALGO_FAIL, "Partition Address exceeds device size."},
        {"end beyond", [](Config& c) { c.parts[2].size = 540; }, ERR_ALGO_FAIL,
         "MTK Partition 3 (start 7, size 540) ends beyond the device"},
        {"into the file system", [](Config& c) { c.parts[2].size = 10; }, ERR_ALGO_FAIL,
         "MTK Partition 3 (start 7, size 10) runs into the file system"},
        {"no region", [](Config& c) { c.parts[3].size = 255; }, ERR_ALGO_FAIL,
         "20 logical file-system blocks, but the file-system partition of 255 blocks holds no region of 256 blocks"},
        {"negative allowance", [](Config& c) { c.parts[3].flag = 489; }, ERR_ALGO_FAIL,
         "489 file-system blocks exceed the 488 blocks that 2 regions offer"},
        {"table outside", [](Config& c) { c.parts[3].flag = 30; }, ERR_ALGO_FAIL,
         "The file-system block table (block 48) lies outside the image of 40 blocks"},
        {"table value", [](Config& c) { c.table[7] = 488; }, ERR_ALGO_UNSUPPORTED,
         "bad image content: file-system block table entry 7 is 488, at or beyond the 488 blocks of the regions"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Config c = FileTrans();
        k.edit(c);
        c.table.resize(Logical(c), 0);
        SetOptions(host, c);
        SchemeFixture& fx = Make(kLarge8);
        if (TableBlock(c) < kLarge8.img_blocks) WriteTable(fx, c);
        EXPECT_HOST_ERROR(fx.Build(99), k.cls, k.msg);
    }
    // A start at the device end passes.
    Config c = FileTrans();
    c.parts.push_back({540, 0, 0, 0, 0});
    SetOptions(host, c);
    SchemeFixture& fx = Make(kLarge8);
    WriteTable(fx, c);
    EXPECT_NE(fx.Build(99), nullptr);

    // A short image: the table's block is not delivered.
    SetOptions(host, c = FileTrans());
    SchemeFixture& fs = Make(kLarge8);
    WriteTable(fs, c);
    Bytes img = fs.image();
    img.resize((size_t)TableBlock(c) * kLarge8.pages_per_block * kLarge8.PageBytes());
    host.SetImage(img);
    EXPECT_HOST_ERROR(fs.Build(99), ERR_ALGO_UNSUPPORTED, "ImageBufGet Failed");

    // FDM 4.5's FOTA chain: partition 4 would follow the first block of an
    // empty partition 3 at the device end.
    Config chain;
    chain.fdm45 = true;
    chain.feature = 0;
    chain.parts = {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {540, 0, 1, 0, 0}, {7, 3, 1, 0, 4}};
    SetOptions(host, chain);
    EXPECT_HOST_ERROR(Make(kLarge8).Build(157), ERR_ALGO_FAIL,
                      "MTK Partition 3 starts at block 540, the device's end: partition 4 chained after it has no "
                      "block to follow");

    // Missing options.
    Config m = FileTrans();
    m.fdm45 = true;
    SetOptions(host, m);
    host.ClearOption("Version");
    EXPECT_HOST_ERROR(Make(kLarge8).Build(157), ERR_ALGO_FAIL, "Missing parameter: Version");
    SetOptions(host, m);
    host.ClearOption("Feature set");
    SchemeFixture& fx3 = Make(kLarge8);
    EXPECT_HOST_ERROR(fx3.Build(157), ERR_ALGO_FAIL, "Missing parameter: Feature set");
    host.ClearOption("MTK Partition 5 Max blocks");
    EXPECT_HOST_ERROR(Make(kLarge8).Build(157), ERR_ALGO_FAIL, "Missing parameter: MTK Partition 5 Max blocks");
}

// Each host allocation of the set-up refused in turn, until none is left.
TEST_F(MtkFileTransTest, RefusedHostMemoryIsClass553) {
    for (bool fdm45 : {false, true}) {
        SCOPED_TRACE(fdm45 ? "157" : "99");
        Config c = FileTrans();
        if (fdm45) {
            c.fdm45 = true;
            for (Part& p : c.parts) p.max = p.code ? 0 : p.flag;
        }
        int refused = 0;
        bool built = false;
        for (u64 n = 1; n < 64 && !built; ++n) {
            SetOptions(host, c);
            SchemeFixture& fx = Make(kLarge8);
            WriteTable(fx, c);
            host.FailHostMemAfter(host.CallCount("HostMemAlloc") + n);
            try {
                built = fx.Build(fdm45 ? 157 : 99) != nullptr;
            } catch (const HostError& e) {
                EXPECT_EQ(e.errClass, (u32)ERR_ALGO_FAIL) << n;
                EXPECT_EQ(e.msg, "Malloc is not successful.") << n;
                EXPECT_EQ(host.HostMemOutstanding(), 0u) << n;
                ++refused;
            }
            host.FailHostMemAfter(0);
        }
        EXPECT_TRUE(built);
        EXPECT_GT(refused, 3);
    }
}

// Seeded corruptions of the file-system block table (99 and 157): a value
// at or beyond the regions' blocks is refused before any socket is touched,
// any other table gives a layout in which every socket is placed inside the
// device or failed with its text.
TEST_F(MtkFileTransTest, CorruptBlockTablesAreRefusedOrPlaced) {
    std::mt19937 rng(31);
    for (int run = 0; run < 24; ++run) {
        SCOPED_TRACE(run);
        Config c = FileTrans();
        // Odd runs: FDM 4.5 on the same partitions.
        if (run % 2) {
            c.fdm45 = true;
            for (Part& p : c.parts) p.max = p.code ? 0 : p.flag;
        }
        const u32 id = c.fdm45 ? 157 : 99;
        for (u32& v : c.table) {
            const u32 k = rng() % 6;
            v = k == 0 ? (u32)rng() : k == 1 ? 488 + rng() % 3 : k == 2 ? (u32)(rng() % 488) : v;
        }
        SetOptions(host, c);
        SchemeFixture& fx = Make(kLarge8);
        WriteTable(fx, c);
        s64 first_bad = -1;
        for (u32 i = 0; i < c.table.size() && first_bad < 0; ++i)
            if (c.table[i] >= 488) first_bad = i;
        if (first_bad >= 0) {
            EXPECT_HOST_ERROR_CHECKED_(fx.Build(id), ERR_ALGO_UNSUPPORTED,
                                       EXPECT_NE(e_.msg.find("entry " + std::to_string(first_bad) + " is"),
                                                 std::string::npos));
            continue;
        }
        ASSERT_NE(fx.Build(id), nullptr);
        host.failures.clear();
        ASSERT_FALSE(fx.PowerUp(kBad));
        const Sockets got = fx.ProgramAll();
        for (int d = 0; d < 4; ++d) EXPECT_TRUE(got[d].out_of_range.empty());
    }
}

}  // namespace
