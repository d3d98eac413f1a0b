// The MTK WCT schemes (ids 178 and 185) through the scheme interface on four
// sockets with different bad blocks: every logical block where the tests'
// model puts it, the built pages read back as the target reads them, the
// refused options and image contents, and the sockets failed alone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bbm_schemes/vendor_fs/BBMgr_MTK_WCT.h"
#include "bbm_schemes/vendor_fs/BBMgr_MTK_WCT_V306.h"
#include "tests/bbm_schemes/vendor_fs/MtkWctCase.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"

namespace {

using namespace mtk;
using Bytes = std::vector<u8>;

SchemeGeometry Geo(bool x16, u32 blocks) {
    return x16 ? SchemeGeometry{"x16", blocks, 40, 8, 8, 1024, 32, 16}
               : SchemeGeometry{"x8", blocks, 40, 8, 8, 2048, 64, 8};
}

class MtkWctTest : public VendorFsTest, public ::testing::WithParamInterface<u32> {
protected:
    SchemeFixture& Prepare(const Config& c, bool x16, u32 blocks) {
        geo_ = Geo(x16, blocks);
        SchemeFixture& fx = Make(geo_);
        std::vector<u8>& img = fx.MutableImage();
        WriteTables(img, c, geo_);
        fx.host().SetImage(img);
        SetOptions(fx.host(), c, geo_);
        if (c.used_blocks)
            for (u32 b = c.used_blocks; b < blocks; ++b) fx.host().SetBlockEnabled(1, b, false);
        return fx;
    }
    // Every selected logical block on every socket where the model puts it,
    // and none on the fallback block.
    void ExpectPlacement(SchemeFixture& fx, const Config& c, const BadLists& bad) {
        const auto got = fx.TranslateAll();
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            const Placement m = Model(c, geo_, bad[d]);
            for (u32 l = 0; l < got[d].size(); ++l) {
                if (!fx.host().BlockEnabled(1, l) || l >= geo_.img_blocks) continue;
                EXPECT_EQ(got[d][l], m.phys[l]) << "DUT " << d + 1 << " block " << l;
                EXPECT_NE(got[d][l], geo_.dev_blocks - 1) << "DUT " << d + 1 << " block " << l;
            }
        }
    }
    // Built and powered up with these bad blocks, no socket failed, every
    // block where the model puts it.
    SchemeFixture& Placed(const Config& c, bool x16, u32 blocks, const BadLists& bad) {
        SchemeFixture& fx = Prepare(c, x16, blocks);
        EXPECT_NE(fx.Build(GetParam()), nullptr);
        EXPECT_FALSE(fx.PowerUp(bad));
        EXPECT_TRUE(fx.host().failures.empty());
        ExpectPlacement(fx, c, bad);
        return fx;
    }
    SchemeGeometry geo_;
};

TEST(MtkWctRegistry, Rows) {
    ExpectRegistryRow(178, "MTK WCT/SE2/CS5 Style", "..\\BBMgr_MTK_WCT", &BBMgr_MTK_WCT::Construct);
    ExpectRegistryRow(185, "MTK WCT/SE2/CS5 Style V306", "..\\BBMgr_MTK_WCT_V306", &BBMgr_MTK_WCT_V306::Construct);
}

TEST_P(MtkWctTest, Fmd4Layout2PlacesAndPatchesPerSocket) {
    for (bool x16 : {false, true}) {
        const Config c = Fmd4(2);
        SchemeFixture& fx = Placed(c, x16, 560, kFmd4Bad);
        // Header block 0 and the blocks past the pattern blocks are not
        // programmed; the pattern blocks are.
        EXPECT_FALSE(fx.host().BlockEnabled(1, 0));
        EXPECT_TRUE(fx.host().BlockEnabled(1, 26));
        EXPECT_TRUE(fx.host().BlockEnabled(1, 27));
        EXPECT_FALSE(fx.host().BlockEnabled(1, 28));
        const Sockets got = fx.ProgramAll();
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            const Placement m = Model(c, geo_, kFmd4Bad[d]);
            auto page = [&](u32 l, u32 q) { return View(At(got, d, m.phys[l], q), geo_); };
            const Bytes boot = page(1, 0);
            ASSERT_FALSE(boot.empty());
            for (u32 k = 0; k < 8; ++k) {
                EXPECT_EQ(Le16(boot, 64 * k + 50), (u16)m.phys[2]);
                EXPECT_EQ(Le16(boot, 64 * k + 52), (u16)m.phys[3]);
                EXPECT_EQ(Le16(boot, 64 * k + 54), 0);
            }
            EXPECT_TRUE(DataSpareOk(boot, geo_, 1)) << d;
            const Bytes fota = page(4, 0);
            EXPECT_EQ(std::string(fota.begin(), fota.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
            Bytes fota_want = View(fx.ImagePage(4, 0), geo_);
            std::memcpy(fota_want.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
            EXPECT_EQ(fota, fota_want) << "only the text changes, the spare stays the image's";
            const Bytes space = page(4, 1);
            EXPECT_EQ(Le32(space, 4), 4u);
            for (u32 i = 2; i < 6; ++i) {
                const u32 at = 8 + 12 * (i - 2);
                const auto& p = c.parts[i];
                EXPECT_EQ(Le32(space, at), m.phys[p.start]) << d << " partition " << i;
                EXPECT_EQ(Le32(space, at + 4), m.phys[p.start + p.size - 1]);
                EXPECT_EQ(Le32(space, at + 8), p.max_blks ? m.phys[p.start] + p.max_blks - 1 : m.phys[p.start + p.size - 1]);
            }
            u32 sum = 0;
            for (u32 w = 0; w < 67; ++w) sum += Le32(space, 4 * w);
            EXPECT_EQ(Le32(space, 268), sum);
            EXPECT_TRUE(DataSpareOk(space, geo_, 1));
            const Bytes list = page(4, 2);
            EXPECT_EQ(Le32(list, 160), 4u);
            EXPECT_EQ(Le32(list, 8), m.phys[12]) << "partition 4 marks entry 0";
            EXPECT_EQ(Le32(list, 16 + 8), m.phys[8]);
            EXPECT_EQ(std::string(list.begin() + 16 + 12, list.begin() + 32), "ENFB");
            EXPECT_EQ(std::string(list.begin() + 48 + 12, list.begin() + 64), "RESB");
            // Partition 3's block list: blocks 9 .. 12.
            const Bytes bl = page(8, 0);
            for (u32 e = 0; e < 4; ++e) EXPECT_EQ(Le32(bl, 4 * e), m.phys[9 + e]);
            EXPECT_TRUE(DataSpareOk(bl, geo_, 1));
            // The pattern pages: the template (the raw page before the table)
            // with the region's value.
            const Bytes tmpl = View(fx.ImagePage(c.table_block, 0), geo_);
            for (u32 r = 0; r < 2; ++r) {
                const Bytes pat = page(26 + r, 0);
                EXPECT_EQ(Le32(pat, 64), m.pattern_value[r]) << d << " region " << r;
                EXPECT_EQ(Le32(pat, 320), m.pattern_value[r]);
                EXPECT_EQ(Bytes(pat.begin() + 68, pat.begin() + 320), Bytes(tmpl.begin() + 68, tmpl.begin() + 320));
                EXPECT_TRUE(MapSpareOk(pat, geo_, false, m.pattern_value[r]));
            }
            // Every other page is the image's.
            EXPECT_EQ(At(got, d, m.phys[5], 0), fx.ImagePage(5, 0));
            EXPECT_EQ(At(got, d, m.phys[26], 1), fx.ImagePage(26, 1));
        }
    }
}

TEST_P(MtkWctTest, Fmd4Layout3SkipsTheCodeArea) {
    for (bool x16 : {false, true}) {
        Config c = Fmd4(3);
        c.ecc = 2;
        SchemeFixture& fx = Placed(c, x16, 560, kFmd4Bad);
        const Sockets got = fx.ProgramAll();
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            const Placement m = Model(c, geo_, kFmd4Bad[d]);
            // The list page ends the FOTA block; partitions from 1.
            const Bytes list = View(At(got, d, m.phys[4], 7), geo_);
            ASSERT_EQ(list.size(), geo_.PageBytes());
            EXPECT_EQ(Le32(list, 160), 5u);
            // Partition 4 also marks entry 0.
            EXPECT_EQ(Le32(list, 8), m.phys[12]);
            for (u32 k = 1; k < 5; ++k) EXPECT_EQ(Le32(list, 16 * k + 8), m.phys[c.parts[1 + k].start]) << d << k;
            EXPECT_TRUE(DataSpareOk(list, geo_, 2));
            EXPECT_EQ(At(got, d, m.phys[4], 0), fx.ImagePage(4, 0));
            const Bytes bl = View(At(got, d, m.phys[12], 0), geo_);
            for (u32 e = 0; e < 3; ++e) EXPECT_EQ(Le32(bl, 4 * e), m.phys[13 + e]);
        }
    }
}

// Regions that receive no file-system block (here region 0: every value
// lies beyond its capacity) still get their pattern block.
TEST_P(MtkWctTest, Fmd4RegionWithoutFileSystemBlocksKeepsItsPatternBlock) {
    Config c = Fmd4(2);
    c.table = {244, 245, 250, 300, 400, 470};
    SchemeFixture& fx = Placed(c, false, 560, kFmd4Bad);
    const auto got = fx.TranslateAll();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const Placement m = Model(c, geo_, kFmd4Bad[d]);
        EXPECT_EQ(got[d][26], NthGood(kFmd4Bad[d], 40, 0)) << d;
        EXPECT_GE(got[d][20], 296u) << d;
        const auto pat = fx.DeliveredPages(26, 0)[d];
        EXPECT_EQ(Le32(View(pat, geo_), 64), m.pattern_value[0]) << d;
    }
}

TEST_P(MtkWctTest, Fmd5Layout1PlacesByTheTableAndReplaces) {
    for (bool x16 : {false, true}) {
        const Config c = Fmd5();
        SchemeFixture& fx = Placed(c, x16, 64, kFmd5Bad);
        // Region headers are not programmed, map blocks are.
        EXPECT_FALSE(fx.host().BlockEnabled(1, 12));
        EXPECT_TRUE(fx.host().BlockEnabled(1, 13));
        EXPECT_FALSE(fx.host().BlockEnabled(1, 17));
        EXPECT_TRUE(fx.host().BlockEnabled(1, 18));
        const Sockets got = fx.ProgramAll();
        auto image_rec = [&](u32 blk) {
            Bytes p1 = View(fx.ImagePage(blk, 1), geo_), p2 = View(fx.ImagePage(blk, 2), geo_);
            Bytes r(128);
            std::memcpy(r.data(), p1.data() + 2008, 40);
            std::memcpy(r.data() + 40, p2.data(), 88);
            return r;
        };
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            const Placement m = Model(c, geo_, kFmd5Bad[d]);
            auto page = [&](u32 l, u32 q) { return View(At(got, d, m.phys[l], q), geo_); };
            // The ex-header record of this socket: references of blocks 3
            // and 4 (from partition 1's start) and of its last block.
            auto patched = [&](u32 blk) {
                Bytes rec = image_rec(blk);
                PutLE32(rec.data() + 32, m.ref[3]);
                PutLE32(rec.data() + 40, m.ref[4]);
                PutLE32(rec.data() + 108, m.ref[4]);
                return rec;
            };
            const Bytes rec = patched(3);
            // Scheme 178 copies the first block's record into both blocks;
            // the V306 revision patches each block's own.
            for (u32 blk : {3u, 4u}) {
                const Bytes want = patched(GetParam() == 185 ? blk : 3);
                const Bytes a = page(blk, 1), b = page(blk, 2);
                EXPECT_EQ(Bytes(a.begin() + 2008, a.begin() + 2048), Bytes(want.begin(), want.begin() + 40)) << d;
                EXPECT_EQ(Bytes(b.begin(), b.begin() + 88), Bytes(want.begin() + 40, want.end())) << d;
                EXPECT_TRUE(DataSpareOk(a, geo_, 1));
                EXPECT_EQ(At(got, d, m.phys[blk], 3), fx.ImagePage(blk, 3));
            }
            u32 x = 0;
            for (u32 w = 0; w < 32; ++w) x ^= Le32(rec, 4 * w);
            const Bytes boot = page(1, 0), boot_img = View(fx.ImagePage(1, 0), geo_);
            for (u32 k = 0; k < 8; ++k) {
                EXPECT_EQ(Le32(boot, 64 * k + 24), Le32(boot_img, 64 * k + 24) ^ x) << d;
                EXPECT_EQ(Le16(boot, 64 * k + 50), (u16)m.phys[2]);
                EXPECT_EQ(Le16(boot, 64 * k + 52), 0);
            }
            // Space page: partitions 3 and 4 by table index.
            const Bytes space = page(5, 1);
            EXPECT_EQ(Le32(space, 4), 2u);
            EXPECT_EQ(Le32(space, 8), m.ref[6]);
            EXPECT_EQ(Le32(space, 12), m.ref[8]);
            EXPECT_EQ(Le32(space, 20), m.ref[9]);
            EXPECT_EQ(Le32(space, 24), m.ref[11]);
            const Bytes list = page(5, 2);
            EXPECT_EQ(Le32(list, 8), 0u);
            EXPECT_EQ(Le32(list, 16 + 8), m.ref[6]);
            EXPECT_EQ(Le32(list, 32 + 8), m.ref[9]);
            // Block lists from partition 4 (from its page 1); partition 3's
            // first block is the image's.
            EXPECT_EQ(At(got, d, m.phys[6], 0), fx.ImagePage(6, 0));
            EXPECT_EQ(At(got, d, m.phys[9], 0), fx.ImagePage(9, 0));
            EXPECT_EQ(Le32(page(9, 1), 4), m.ref[11]);
            // Mapping tables: records in page 0, trailer slots in page 1.
            for (u32 rn = 0; rn < 2; ++rn) {
                const u32 map_blk = rn ? 18 : 13;
                const Bytes t0 = page(map_blk, 0), t1 = page(map_blk, 1);
                const Bytes i0 = View(fx.ImagePage(map_blk, 0), geo_), i1 = View(fx.ImagePage(map_blk, 1), geo_);
                Bytes w0 = i0, w1 = i1;
                for (const auto& r : m.records) {
                    if (r.region != rn) continue;
                    PutLE16(w0.data() + 2 * r.k, (u16)r.a);
                    PutLE16(w1.data() + 2148 - 16 + 2 * r.group - 2048, (u16)(r.a + 1));
                }
                EXPECT_EQ(Bytes(t0.begin(), t0.begin() + 2048), Bytes(w0.begin(), w0.begin() + 2048)) << d << rn;
                EXPECT_EQ(Bytes(t1.begin(), t1.begin() + 2048), Bytes(w1.begin(), w1.begin() + 2048)) << d << rn;
                EXPECT_TRUE(MapSpareOk(t0, geo_, true, 0));
                EXPECT_EQ(At(got, d, m.phys[map_blk], 2), fx.ImagePage(map_blk, 2));
            }
        }
        // The records the model expects: DUT 3 takes two reserves for one block.
        EXPECT_EQ(Model(c, geo_, kFmd5Bad[2]).records.size(), 2u);
    }
}

TEST_P(MtkWctTest, Fmd5Layout2PlacesItsDiskAndKeepsTheImagePages) {
    for (bool x16 : {false, true}) {
        const Config c = Fmd5Layout2();
        const BadLists bad = {{{}, {42}, {41}, {5, 63}}};
        SchemeFixture& fx = Placed(c, x16, 64, bad);
        EXPECT_FALSE(fx.host().BlockEnabled(1, 20));
        EXPECT_TRUE(fx.host().BlockEnabled(1, 21));
        EXPECT_FALSE(fx.host().BlockEnabled(1, 25));
        EXPECT_TRUE(fx.host().BlockEnabled(1, 26));
        // Without a template the pattern range (blocks 30 and 31) keeps the
        // image's pages, and outside layout 1 so do the map blocks, common
        // to every socket.
        for (u32 blk : {21u, 26u, 30u, 31u}) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
            const auto pages = fx.DeliveredPages(blk, 0, &mode);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON) << blk;
            EXPECT_EQ(pages[0], fx.ImagePage(blk, 0)) << blk;
        }
        // The FOTA block's space page: partitions 2 and 3 by table index.
        const auto space = fx.DeliveredPages(4, 1);
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            const Placement m = Model(c, geo_, bad[d]);
            const Bytes v = View(space[d], geo_);
            ASSERT_EQ(v.size(), geo_.PageBytes());
            EXPECT_EQ(Le32(v, 4), 2u);
            EXPECT_EQ(Le32(v, 8), m.ref[5]) << d;
            EXPECT_EQ(Le32(v, 12), m.ref[7]) << d;
            EXPECT_EQ(Le32(v, 20), m.ref[8]) << d;
            EXPECT_EQ(Le32(v, 24), m.ref[11]) << d;
            EXPECT_TRUE(DataSpareOk(v, geo_, 1));
        }
    }
}

// ---------------------------------------------------------------------------
// Refusals

struct OptionCase {
    std::string name;
    std::function<void(Config&)> edit;
    std::vector<std::pair<std::string, u32>> options;
    u32 cls;
    std::string msg;  // empty: any text
    bool v306_only = false, v306_accepts = false;
};

TEST_P(MtkWctTest, BadOptionsAreRefusedAtInitialize) {
    const bool v306 = GetParam() == 185;
    const std::vector<OptionCase> cases = {
        {"no partitions", nullptr, {{"Max Partitions", 0}}, ERR_ALGO_FAIL, "Image Error: Number of Partitions set to 0."},
        {"seventeen partitions", nullptr, {{"Max Partitions", 17}}, ERR_ALGO_FAIL,
         "'Max Partitions' 17 exceeds the 16 partitions of the table"},
        {"start beyond", nullptr, {{"MTK Partition 2 Start", 700}}, ERR_ALGO_FAIL, "Partition Address exceeds device size."},
        {"end beyond", nullptr, {{"MTK Partition 5 Size", 600}}, ERR_ALGO_FAIL,
         "Partition 5 (start 15, size 600) ends beyond the device"},
        {"feature set 0", nullptr, {{"Feature set", 4}}, ERR_ALGO_FAIL,
         "'Feature set' 4 selects no layout (its low two bits are 0)"},
        {"table offset outside", nullptr, {{"Map Table Offset", 0x7FFFFFF0}}, ERR_ALGO_FAIL,
         "'Map Table Offset' 2147483632 lies outside the image"},
        {"table offset below a page", nullptr, {{"Map Table Offset", 100}}, ERR_ALGO_FAIL,
         "'Map Table Offset' 100 leaves no room for the pattern page before it"},
        {"fs start beyond", nullptr, {{"FielSystem Start Block", 560}}, ERR_ALGO_FAIL,
         "'FielSystem Start Block' 560 is beyond the device (560 blocks)"},
        {"fs physical beyond", nullptr, {{"FileSystem Physical number of Blocks", 521}}, ERR_ALGO_FAIL,
         "'FielSystem Start Physical Block' 40 + 'FileSystem Physical number of Blocks' 521 pass the device (560 "
         "blocks)"},
        {"table value beyond the regions", nullptr, {{"FileSystem Physical number of Blocks", 256}},
         ERR_ALGO_UNSUPPORTED, "bad image content: block table entry 5 is 250, at or beyond 244"},
        {"more fs blocks than regions offer", [](Config& c) { c.fs_phys = 256; c.table.assign(245, 7); }, {},
         ERR_ALGO_FAIL, "245 file-system blocks exceed the 244 blocks that 1 regions offer"},
        {"fs blocks past the device", [](Config& c) { c.fs_start_l = 555; }, {}, ERR_ALGO_UNSUPPORTED,
         "bad image content: 6 file-system blocks and 2 pattern blocks from block 555 do not fit the device"},
        // An empty partition at the device end cannot head a chain: the next
        // partition follows its first block.
        {"FMD 4 chain after the device end", [](Config& c) { c.parts[2] = {560, 0, 0, 0}; }, {}, ERR_ALGO_FAIL,
         "Partition 2 starts at block 560, the device's end: partition 3 chained after it has no block to follow"},
        {"FMD 5 chain after the device end", [](Config& c) { c = Fmd5(); c.parts[2] = {560, 0, 0, 4}; }, {},
         ERR_ALGO_FAIL,
         "Partition 2 starts at block 560, the device's end: partition 3 chained after it has no block to follow"},
        {"U-image before the last", [](Config& c) { c.parts[3].attr |= 0x10; c.feature = 1; c.fs_start_l = kNone; }, {},
         ERR_ALGO_FAIL, "U-Image is not the last code image"},
        {"B-image before the last", [](Config& c) { c.parts[3].attr |= 0x80; c.feature = 1; c.fs_start_l = kNone; }, {},
         ERR_ALGO_FAIL, "B-Image is not the last code image", true},
        {"U-image before a B-image", [](Config& c) {
             c.parts[3].attr |= 0x10; c.parts[5].attr |= 0x80; c.feature = 1; c.fs_start_l = kNone; }, {},
         ERR_ALGO_FAIL, "U-Image is not the last code image", false, true},
        {"ex-header block outside", [](Config& c) { c.feature = 1; c.ex_blocks = 45; }, {}, ERR_ALGO_FAIL,
         "'Ex-Header Block' names blocks 45 and 0; the image has 40 blocks"},
        {"ex-header addr beyond the main data", [](Config& c) { c.feature = 1; c.ex_addr = 8 * 2048 - 100; }, {},
         ERR_ALGO_FAIL, "'Ex-Header Addr' 16284 puts the record beyond the block's main data"},
        {"layout 1 file system under FMD 4", [](Config& c) { c.feature = 1; c.parts[5].attr |= 0x04; }, {},
         ERR_ALGO_FAIL, "Format 3 does not use FMD4x \n"},
    };
    for (const OptionCase& oc : cases) {
        if (oc.v306_only && !v306) continue;
        Config c = Fmd4(2);
        if (oc.edit) oc.edit(c);
        SchemeFixture& fx = Prepare(c, false, 560);
        for (auto& o : oc.options) fx.host().SetOption(o.first, o.second);
        if (v306 && oc.v306_accepts) {
            EXPECT_NE(fx.Build(GetParam()), nullptr) << oc.name;
            continue;
        }
        const size_t errors = fx.host().errors.size();
        EXPECT_HOST_ERROR_CHECKED_(fx.Build(GetParam()), oc.cls, {
            if (!oc.msg.empty()) { EXPECT_EQ(e_.msg, oc.msg) << oc.name; }
        });
        EXPECT_EQ(fx.host().errors.size(), errors + 1) << oc.name;
        EXPECT_EQ(fx.host().HostMemOutstanding(), 0u) << oc.name;
    }
}

// Each host allocation of the set-up refused in turn (FMD 5 with its regions,
// FMD 4 with its pattern template and region counts), until none is left.
TEST_P(MtkWctTest, RefusedHostMemoryIsClass553) {
    for (const Config& c : {Fmd5(), Fmd4(2)}) {
        SCOPED_TRACE(c.fmd == 0x500 ? "FMD 5" : "FMD 4");
        int refused = 0;
        bool built = false;
        for (u64 n = 1; n < 64 && !built; ++n) {
            SchemeFixture& fx = Prepare(c, false, c.fmd == 0x500 ? 64 : 560);
            fx.host().FailHostMemAfter(fx.host().CallCount("HostMemAlloc") + n);
            try {
                built = fx.Build(GetParam()) != nullptr;
            } catch (const HostError& e) {
                EXPECT_EQ(e.errClass, (u32)ERR_ALGO_FAIL) << n;
                EXPECT_EQ(e.msg, "Malloc is not successful.") << n;
                EXPECT_EQ(fx.host().HostMemOutstanding(), 0u) << n;
                ++refused;
            }
            fx.host().FailHostMemAfter(0);
        }
        EXPECT_TRUE(built);
        EXPECT_GT(refused, 5);
    }
}

// Image contents the schemes cannot use: class 552 at Initialize, or, for
// the table's lack that only shows once the boot partition is placed, at
// detection, before any socket is programmed.
TEST_P(MtkWctTest, UnusableImageContentIsClass552) {
    struct Case {
        std::string name;
        Config c;
        std::function<void(SchemeFixture&)> edit;
        bool at_detection;
        std::string msg;
    };
    Config lacking = Fmd5();
    lacking.table.erase(lacking.table.begin() + 1);
    const std::vector<Case> cases = {
        {"short image", Fmd4(2),
         [this](SchemeFixture& fx) {
             std::vector<u8> img = fx.image();
             img.resize(Raw(geo_, 36, 0, 0));
             fx.host().SetImage(img);
         },
         false, "ImageBufGet Failed"},
        {"region header outside the image", Fmd5(),
         [](SchemeFixture& fx) { fx.host().SetOption("MTK Partition 5 Start", 45); }, false,
         "bad image content: a region header lies outside the image"},
        {"table without the boot partition's end", lacking, nullptr, true,
         "bad image content: the block table lacks block 1, the boot partition's end"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SchemeFixture& fx = Prepare(k.c, false, k.c.fmd == 0x500 ? 64 : 560);
        if (k.edit) k.edit(fx);
        if (k.at_detection) {
            ASSERT_NE(fx.Build(GetParam()), nullptr);
            EXPECT_HOST_ERROR(fx.PowerUp(kFmd5Bad), ERR_ALGO_UNSUPPORTED, k.msg.c_str());
        } else {
            EXPECT_HOST_ERROR(fx.Build(GetParam()), ERR_ALGO_UNSUPPORTED, k.msg.c_str());
            EXPECT_EQ(fx.host().HostMemOutstanding(), 0u);
        }
    }
}

// ---------------------------------------------------------------------------
// Sockets failed alone

TEST_P(MtkWctTest, SocketFailuresLeaveTheOthersWhole) {
    struct Case {
        std::string name;
        Config c;
        u32 blocks;
        BadLists bad;
        int dut;  // 0-based DUT that fails
        std::string text;
        // The failed socket is mapped on as well: its blocks where the model
        // puts them, the unplaced ones on the fallback block.
        bool mapped_on = false;
    };
    Config small_fs = Fmd4(2);
    small_fs.fs_phys = 256;
    small_fs.table.assign(240, 0);
    for (u32 j = 0; j < 240; ++j) small_fs.table[j] = j;
    // Value 243: beyond the capacity of a region with one bad block.
    Config capacity = small_fs;
    capacity.table.back() = 243;
    // The code area (blocks 0 .. 19 without bad blocks) right below the file
    // system.
    Config fs_start = Fmd4(2);
    fs_start.fs_start_p = 20;
    Config fmd5_extent = Fmd5();
    fmd5_extent.parts[3].max_blks = 4;
    // Region 0's data entry 1 (block 41) is the only entry of group 1.
    Config no_reserve = Fmd5();
    for (u32 e = 3; e < 12; ++e) no_reserve.regions[0].entries[e] = (40 + e) << 8;
    const std::vector<Case> cases = {
        {"chained partition past its extent", Fmd4(2), 560, {{{}, {8, 9, 10, 11, 12}, {}, {3}}}, 1,
         "Not enough blocks on SKT 3 \n"},
        {"FMD 5 partition past its extent in the table", fmd5_extent, 64, {{{}, {41}, {11, 12}, {2, 62}}}, 2,
         "Not enough blocks on SKT 2 \n"},
        // DUT 4's blocks 296 .. 299 lie just past the area and do not count.
        {"too many bad blocks in the file system", small_fs, 560,
         {{{}, {}, {41, 42, 43, 44, 45}, {44, 296, 297, 298, 299}}}, 2,
         "Found too many bad blocks in FS area: 5, on DUT2, max allowed is 4 \n"},
        {"a table value beyond the socket's capacity", capacity, 560, {{{}, {41}, {}, {3}}}, 1,
         "Found too many bad blocks in FS area: 1, on DUT3, max allowed is 4 \n"},
        {"code area reaching the file system", fs_start, 560, {{{}, {30}, {16}, {300}}}, 2,
         "FS Image start after 20, on DUT2, currently 20 \n"},
        {"FMD 5 first data block below the file system", Fmd5Layout2(), 64, {{{}, {40}, {41}, {5}}}, 1,
         "FS Image start after 40, on DUT3, currently 30 \n", true},
        {"no free group-0 block for the map", Fmd5(), 64, {{{}, {}, {}, {44, 46, 48, 50}}}, 3,
         "Found too many bad blocks on DUT1, Can not allocate FS remap block \n", true},
        {"no reserve for a data block", no_reserve, 64, {{{}, {41}, {40}, {2}}}, 1,
         "Found too many bad blocks on DUT3, Can not allocate FS remap block \n", true},
    };
    for (const Case& k : cases) {
        SchemeFixture& fx = Prepare(k.c, false, k.blocks);
        const size_t failures = fx.host().failures.size();
        ASSERT_NE(fx.Build(GetParam()), nullptr) << k.name;
        EXPECT_FALSE(fx.PowerUp(k.bad)) << k.name;
        ASSERT_EQ(fx.host().failures.size(), failures + 1) << k.name;
        EXPECT_EQ(fx.host().failures.back().dutMask, 1u << k.dut) << k.name;
        EXPECT_TRUE(LogHas(fx.host(), k.text)) << k.name;
        const auto got = fx.TranslateAll();
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            if (d == k.dut && !k.mapped_on) continue;
            const Placement m = Model(k.c, geo_, k.bad[d]);
            for (u32 l = 0; l < geo_.img_blocks; ++l) {
                if (!fx.host().BlockEnabled(1, l)) continue;
                const u32 want = d == k.dut && m.phys[l] == kNone ? geo_.dev_blocks - 1 : m.phys[l];
                EXPECT_EQ(got[d][l], want) << k.name << " DUT " << d + 1 << " " << l;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Damaged image tables and table offsets: every run ends in an error report
// of the image's class or the option class, or in a whole layout.

TEST_P(MtkWctTest, DamagedImageTablesNeverCrash) {
    std::mt19937 rng(26);
    const u32 values[] = {0, 1, 7, 8, 9, 15, 16, 255, 0x100, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 40, 63, 64};
    int refused = 0, whole = 0;
    for (int run = 0; run < 60; ++run) {
        const bool fmd5 = run % 2 == 0;
        const Config c = fmd5 ? Fmd5() : Fmd4(2);
        const u32 blocks = fmd5 ? 64 : 560;
        geo_ = Geo(false, blocks);
        SchemeFixture& fx = Make(geo_);
        std::vector<u8>& img = fx.MutableImage();
        WriteTables(img, c, geo_);
        // Damage: the table's count or entries, a region header word or an
        // entry.
        for (int hits = 1 + (int)(rng() % 3); hits > 0; --hits) {
            const u32 v = values[rng() % (sizeof values / sizeof values[0])];
            const u32 what = rng() % 3;
            if (what == 0) {
                Put32(img, geo_, TableRaw(c, geo_, -1), v);
            } else if (what == 1 || !fmd5) {
                const u64 at = fmd5 ? Raw(geo_, 12 + 5 * (rng() % 2), 0, 4 * (rng() % 8))
                                    : TableRaw(c, geo_, rng() % 6);
                Put32(img, geo_, at, v);
            } else {
                Put32(img, geo_, Raw(geo_, 12, 0, 48 + 4 * (rng() % 12)), (v << 8) | (rng() % 4));
            }
        }
        fx.host().SetImage(img);
        SetOptions(fx.host(), c, geo_);
        // Every third run also moves the table offset: near the table, to
        // the image's last word, past it, or to one of the values.
        if (run % 3 == 2) {
            const u32 image_bytes = (u32)img.size();
            const u32 offsets[] = {TableOffset(c, geo_) + 4, TableOffset(c, geo_) - 4, image_bytes - 4, image_bytes,
                                   values[rng() % (sizeof values / sizeof values[0])]};
            fx.host().SetOption("Map Table Offset", offsets[rng() % 5]);
        }
        try {
            ASSERT_NE(fx.Build(GetParam()), nullptr);
            fx.PowerUp(fmd5 ? kFmd5Bad : kFmd4Bad);
            const auto got = fx.TranslateAll();
            for (int d = 0; d < MAX_SOCKET_NUM; ++d)
                for (u32 p : got[d]) ASSERT_LT(p, blocks);
            fx.ProgramAll();
            ++whole;
        } catch (const HostError& e) {
            EXPECT_TRUE(e.errClass == ERR_ALGO_UNSUPPORTED || e.errClass == ERR_ALGO_FAIL) << e.errClass << e.msg;
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(whole, 0);
}

INSTANTIATE_TEST_SUITE_P(Schemes, MtkWctTest, ::testing::Values(178u, 185u),
                         [](const ::testing::TestParamInfo<u32>& i) { return "id" + std::to_string(i.param); });

// ---------------------------------------------------------------------------
// The V306 revision's own pages

TEST_F(VendorFsTest, V306UImageBeforeTheBImageAndOwnExHeaderRecords) {
    Config c = Fmd5();
    // Code partitions 0 .. 5 with the B-image last and the U-image on 3.
    c.parts = {{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 1, 0, 0}, {6, 3, 0x10, 0}, {9, 3, 0x01, 0}, {12, 2, 0x80, 0},
               {14, 10, 0x04, 0}};
    c.used_blocks = 24;
    const SchemeGeometry g = Geo(false, 64);
    SchemeFixture& fx = Make(g);
    std::vector<u8>& img = fx.MutableImage();
    WriteTables(img, c, g);
    fx.host().SetImage(img);
    SetOptions(fx.host(), c, g);
    for (u32 b = c.used_blocks; b < g.dev_blocks; ++b) fx.host().SetBlockEnabled(1, b, false);
    ASSERT_NE(fx.Build(185), nullptr);
    auto* s = static_cast<BBMgr_MTK_WCT*>(fx.scheme());
    EXPECT_EQ(s->m_UImageIndex, 3);
    ASSERT_FALSE(fx.PowerUp(kFmd5Bad));
    const Sockets got = fx.ProgramAll();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const Placement m = Model(c, g, kFmd5Bad[d]);
        const Bytes space = View(At(got, d, m.phys[5], 1), g);
        ASSERT_EQ(space.size(), g.PageBytes()) << d << " " << m.phys[5];
        ASSERT_EQ(At(got, d, m.phys[5], 2).size(), g.PageBytes()) << d;
        EXPECT_EQ(Le32(space, 4), 1u) << "six code partitions less the B- and the U-image";
        EXPECT_EQ(Le32(space, 8), 0u) << "the U-image's extent is zero";
        EXPECT_EQ(Le32(space, 20), m.ref[9]);
        const u32 slot = 8 + 12 * 10;
        EXPECT_EQ(Le32(space, slot), m.ref[6]);
        EXPECT_EQ(Le32(space, slot + 4), m.ref[8]);
        EXPECT_EQ(Le32(space, slot + 8), m.ref[12]);
        EXPECT_EQ(Le32(space, slot + 12), m.ref[13]);
        const Bytes list = View(At(got, d, m.phys[5], 2), g);
        EXPECT_EQ(Le32(list, 160), 2u);
        const Bytes list_img = View(fx.ImagePage(5, 2), g);
        EXPECT_EQ(Bytes(list.begin() + 16, list.begin() + 32), Bytes(list_img.begin() + 16, list_img.begin() + 32))
            << "the U-image's entry is the image's";
        // Each ex-header block keeps its own record (the fixture's image
        // differs per block) with the socket's references patched in.
        for (u32 blk : {3u, 4u}) {
            const Bytes a = View(At(got, d, m.phys[blk], 1), g), ia = View(fx.ImagePage(blk, 1), g);
            EXPECT_EQ(Bytes(a.begin() + 2008, a.begin() + 2040), Bytes(ia.begin() + 2008, ia.begin() + 2040)) << blk;
            EXPECT_EQ(Le32(a, 2040), m.ref[3]);
        }
    }
}

}  // namespace
