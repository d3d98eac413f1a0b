// Scheme 232 "MTK WCT/SE2/CS5 Style V310" through the scheme interface on
// four sockets with different bad blocks: every logical block where the
// tests' model puts it, the patched pages read back sector by sector as the
// target reads them, the dummy block, the refused images and options, the
// sockets failed alone, damaged IM images and the indicator checks.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bbm_schemes/vendor_fs/BBMgr_MTK_WCT_V310.h"
#include "host_link/LM_Phapi.h"
#include "tests/bbm_schemes/vendor_fs/MtkV310Case.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"

namespace {

using namespace v310;

SchemeGeometry Geo(bool x16) {
    return x16 ? SchemeGeometry{"x16", 64, 40, 8, 8, 1024, 32, 16} : SchemeGeometry{"x8", 64, 40, 8, 8, 2048, 64, 8};
}

class MtkV310Test : public VendorFsTest {
protected:
    SchemeFixture& Prepare(const Config& c, bool x16, const std::function<void(Bytes&)>& change = nullptr) {
        geo_ = Geo(x16);
        SchemeFixture& fx = Make(geo_);
        fx.host().failures.clear();
        fx.host().eventLog.clear();
        fx.host().SetDutFailAnswer(1);
        Bytes& img = fx.MutableImage();
        WriteIm(img, c, geo_);
        if (change) change(img);
        fx.host().SetImage(img);
        return fx;
    }
    BadBlockMgr* Built(SchemeFixture& fx) {
        BadBlockMgr* s = fx.Build(232);
        EXPECT_NE(s, nullptr);
        return s;
    }
    SchemeGeometry geo_;
};

TEST(MtkV310Registry, Row) {
    ExpectRegistryRow(232, "MTK WCT/SE2/CS5 Style V310", "..\\BBMgr_MTK_WCT_V310", &BBMgr_MTK_WCT_V310::Construct);
}

TEST_F(MtkV310Test, PlacesEveryImageAndPatchesItsPagesPerSocket) {
    for (bool x16 : {false, true}) {
        SCOPED_TRACE(x16 ? "x16" : "x8");
        const SchemeGeometry g = Geo(x16);
        const Config c = Standard(g);
        SchemeFixture& fx = Prepare(c, x16);
        Built(fx);
        EXPECT_FALSE(fx.PowerUp(kBad));
        EXPECT_TRUE(fx.host().failures.empty());
        // The programmed blocks: the dummy, the boot and code images, and
        // the regions from their map areas (region 0's header block not).
        std::set<u32> want = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        for (u32 b = 17; b < 24; ++b) want.insert(b);
        for (u32 b = 0; b < g.dev_blocks - g.blk_bad_max; ++b) EXPECT_EQ(fx.host().BlockEnabled(1, b), want.count(b) == 1) << b;

        const auto got = fx.TranslateAll();
        std::vector<Placement> m;
        for (int d = 0; d < 4; ++d) {
            m.push_back(Model(c, g, kBad[d]));
            ASSERT_FALSE(m[d].failed);
            for (u32 l : want) EXPECT_EQ(got[d][l], m[d].phys[l]) << "DUT " << d + 1 << " block " << l;
        }
        // Blocks 7 .. 9 rotated: the last placed first.
        EXPECT_EQ(got[0][7], c.phy[13]);
        EXPECT_EQ(got[0][8], c.phy[11]);
        EXPECT_EQ(got[0][9], c.phy[12]);
        // The dummy block is each socket's highest free block.
        EXPECT_EQ(got[0][0], 63u);
        EXPECT_EQ(got[2][0], 61u);

        auto pages = [&](u32 b, u32 p) { return fx.DeliveredPages(b, p); };
        const Bytes dummy = DummyPage(g);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE("DUT" + std::to_string(d + 1));
            EXPECT_EQ(pages(0, 0)[d], dummy);
            EXPECT_EQ(pages(0, 1)[d], Bytes(g.PageBytes(), 0xFF));
            const Placement& k = m[d];
            // BRLYT: the boot range and boot image 1's pages; nothing else.
            const Bytes brlyt = pages(1, 1)[d];
            EXPECT_TRUE(ParityOk(brlyt, g));
            EXPECT_EQ(Field32(brlyt, g, 12), k.boot_start);
            EXPECT_EQ(Field32(brlyt, g, 16), k.boot_end);
            EXPECT_EQ(Field32(brlyt, g, 28), k.boot_remap[3]);
            EXPECT_EQ(Field32(brlyt, g, 32), k.boot_remap[4]);
            for (u32 at : Changed(brlyt, fx.ImagePage(1, 1), g)) EXPECT_TRUE((at >= 12 && at < 20) || (at >= 28 && at < 36)) << at;
            // CBR, list and space pages of code image 0's first block.
            const Bytes cbr = pages(4, 0)[d];
            EXPECT_TRUE(ParityOk(cbr, g));
            EXPECT_EQ(Field32(cbr, g, 64), k.code_start);
            const Bytes list = pages(4, 2)[d];
            EXPECT_TRUE(ParityOk(list, g));
            EXPECT_EQ(Field32(list, g, 20), k.code_start - 1);
            EXPECT_EQ(Field32(list, g, 24), k.code_start);
            EXPECT_EQ(Field32(list, g, 28), k.code_resv);
            for (u32 j : {1u, 2u}) {
                EXPECT_EQ(Field32(list, g, 16 * j + 36), k.code_remap[3 * j]) << j;
                EXPECT_EQ(Field32(list, g, 16 * j + 40), k.code_remap[3 * j + 1]) << j;
            }
            // The U-image (3) and the B-image (4) have no list entry.
            for (u32 at : Changed(list, fx.ImagePage(4, 2), g)) EXPECT_TRUE(at >= 20 && at < 32 + 2 * 16 + 16) << at;
            const Bytes space = pages(4, 3)[d];
            EXPECT_TRUE(ParityOk(space, g));
            const u32 P = g.pages_per_block;
            const u32 sw[6][2] = {{32, k.code_remap[9] / P}, {33, k.code_remap[11] / P}, {34, k.code_remap[12] / P},
                                  {35, k.code_remap[14] / P}, {2, k.code_remap[3] / P}, {5, k.code_remap[6] / P}};
            for (const auto& w : sw) EXPECT_EQ(Field32(space, g, 4 * w[0]), w[1]) << w[0];
            EXPECT_EQ(Field32(space, g, 4 * 4), Field32(space, g, 4 * 3));           // no extent: the last block
            EXPECT_EQ(Field32(space, g, 4 * 7), k.code_remap[6] / P + 4 - 1);        // an extent of 4
            EXPECT_EQ(Field32(space, g, 4 * 8), Get32(Target(fx.ImagePage(4, 3), g), 32));  // slot 2: the U-image's
            u32 sum = 0;
            for (u32 w = 0; w < 67; ++w) sum += Field32(space, g, 4 * w);
            EXPECT_EQ(Field32(space, g, 4 * 67), sum);
            // Block lists: image 1 in page 0, image 2 from page 1.
            const Bytes bl1 = pages(7, 0)[d];
            EXPECT_TRUE(ParityOk(bl1, g));
            for (u32 e = 0; e < 3; ++e) EXPECT_EQ(Field32(bl1, g, 4 * e), k.index[8 + e]) << e;
            EXPECT_EQ(pages(7, 1)[d], ToDevice(fx.ImagePage(7, 1), g));
            EXPECT_EQ(pages(10, 0)[d], ToDevice(fx.ImagePage(10, 0), g));
            const Bytes bl2 = pages(10, 1)[d];
            EXPECT_TRUE(ParityOk(bl2, g));
            for (u32 e = 0; e < 2; ++e) EXPECT_EQ(Field32(bl2, g, 4 * e), k.index[11 + e]) << e;
            // Mapping tables: the patched values where a data block was
            // replaced, the image's table where none was.
            const u32 M = g.MainBytes();
            const u32 maps[2] = {17, 21};
            for (u32 r = 0; r < 2; ++r) {
                const u32 table_bytes = c.fs[0].regions[r].table_bytes;
                const u32 table_pages = (table_bytes + M - 1) / M;
                for (u32 q = 0; q < table_pages; ++q) {
                    const u32 b = maps[r] + q / P, p = q % P;
                    const Bytes dev = pages(b, p)[d];
                    if (k.table[r].empty()) {
                        EXPECT_EQ(dev, ToDevice(fx.ImagePage(b, p), g)) << b << "/" << p;
                        continue;
                    }
                    EXPECT_TRUE(ParityOk(dev, g)) << b << "/" << p;
                    const Bytes t = Target(FromDevice(dev, g), g);
                    const Bytes im = Target(fx.ImagePage(b, p), g);
                    for (u32 i = 0; i < M; ++i) {
                        auto it = k.table[r].find(q * M + (i & ~1u));
                        const u8 v = it == k.table[r].end() ? im[i] : (u8)(it->second >> (8 * (i & 1)));
                        ASSERT_EQ(t[i], v) << "region " << r << " table byte " << q * M + i;
                    }
                }
            }
            // Past the table, the map area's pages are the image's.
            EXPECT_EQ(pages(22, 1)[d], ToDevice(fx.ImagePage(22, 1), g));
            EXPECT_EQ(pages(5, 3)[d], ToDevice(fx.ImagePage(5, 3), g));
        }
        // Region 0 on DUT 2: block 48 and its first reserve 51 bad, entry 5
        // taken (A = 5 / 2); region 1 on DUT 3 with a two-block map area.
        EXPECT_EQ(m[1].table[0].at(0), 2u);
        EXPECT_EQ(m[1].table[0].at(2148 - 16), 3u);
        EXPECT_EQ(m[3].table[0].at(2), 3u);
        EXPECT_EQ(m[2].map_bytes.at(22), 64u);
        BadBlockMgr::DATA_MODE_E mode;
        fx.DeliveredPages(5, 3, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    }
}

TEST_F(MtkV310Test, SocketsShortOfBlocksFailAlone) {
    struct Case {
        const char* name;
        std::vector<u32> bad;
    };
    // Code image 0's positions and its pool pushed past its extent of 5;
    // region 0's group 0 without a free reserve for the map block.
    const Case cases[] = {{"extent", {6, 7, 8, 9}}, {"reserve", {48, 51, 53, 55}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Config c = Standard(Geo(false));
        SchemeFixture& fx = Prepare(c, false);
        Built(fx);
        BadLists bad = kBad;
        bad[2] = k.bad;
        EXPECT_FALSE(fx.PowerUp(bad));
        ASSERT_EQ(fx.host().failures.size(), 1u);
        EXPECT_EQ(fx.host().failures[0].dutMask, 0x4);
        EXPECT_EQ(fx.host().failures[0].op, AlgorithmTypes::READ);
        EXPECT_TRUE(LogHas(fx.host(), "Not enough blocks on SKT 2 \n"));
        EXPECT_TRUE(Model(c, geo_, bad[2]).failed);
        const auto got = fx.TranslateAll();
        for (int d : {0, 1, 3}) {
            const Placement m = Model(c, geo_, bad[d]);
            for (u32 l = 0; l < 24; ++l)
                if (fx.host().BlockEnabled(1, l)) {
                    EXPECT_EQ(got[d][l], m.phys[l]) << d << " " << l;
                }
        }
        // With the host saying stop the others are not placed.
        SchemeFixture& fx2 = Prepare(c, false);
        fx2.host().SetDutFailAnswer(0);
        Built(fx2);
        EXPECT_TRUE(fx2.PowerUp(bad));
    }
}

TEST_F(MtkV310Test, RefusesImagesAndOptionsWithTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(Config&)> config;
        std::function<void(Bytes&, const SchemeGeometry&)> image;
        std::function<void(SimHost&)> options;
        bool x16;
        u32 cls;
        const char* msg;
    };
    auto word = [](u32 w, u32 v) { return [w, v](Bytes& i, const SchemeGeometry& g) { Put32(i, g, 4 * w, v); }; };
    auto region = [](u32 w, u32 v) {
        return [w, v](Bytes& i, const SchemeGeometry& g) { Put32(i, g, BlockRaw(g, 16) + 4 * w, v); };
    };
    const u32 F = ERR_ALGO_FAIL;
    const Case cases[] = {
        {"ecc_version", nullptr, word(3, 2u << 16 | 0x500), nullptr, false, F, "IM File is not supported"},
        {"feature_set", nullptr, word(2, 1u << 8 | 8), nullptr, false, F, "IM File is not supported"},
        {"imex_version", nullptr, word(4, 2), nullptr, false, F, "IM File is not supported"},
        {"io_width_8_on_x16", nullptr, word(2, 8), nullptr, true, F, "IM File is unmatch with device"},
        {"page_size", nullptr, word(0, 256u << 16 | 4096), nullptr, false, F, "IM File is unmatch with device"},
        {"no_boot_image", [](Config& c) { c.boot.clear(); }, nullptr, nullptr, false, F,
         "Invalid parameter for GetImageData."},
        {"no_image", [](Config& c) { c.code.clear(), c.fs.clear(); }, nullptr, nullptr, false, F,
         "Invalid parameter for GetImageData."},
        {"no_block_order", [](Config& c) { c.phy.clear(); }, nullptr, nullptr, false, F,
         "Invalid parameter for GetImageData."},
        {"table_beyond_device", nullptr, word(9, 0x7FFFFFF0), nullptr, false, F, "Invalid parameter for GetImageData."},
        {"table_beyond_image", nullptr, word(9, 50 * 8 * 2112), nullptr, false, F, "Size unmatch."},
        {"b_image_not_last", [](Config& c) { c.code[2].flags |= 0x80; }, nullptr, nullptr, false, F,
         "B-Image is not the last code image"},
        {"u_image_without_b", [](Config& c) { c.code[4].flags = 0; }, nullptr, nullptr, false, F,
         "U-Image is not the last code image"},
        {"dummy_programmed", [](Config& c) { c.boot[0].first = 0; }, nullptr, nullptr, false, F,
         "DummyBlk shouldn't be programmed!"},
        {"image_past_device", [](Config& c) { c.code[1].count = 0xFFFFFFF0u; }, nullptr, nullptr, false, F,
         "IM File Error."},
        {"image_past_programmed_blocks", [](Config& c) { c.code[4].first = 56; }, nullptr, nullptr, false, F,
         "IM File Error."},
        {"block_order_beyond_device", [](Config& c) { c.phy[7] = 64; }, nullptr, nullptr, false, F, "IM File Error."},
        {"block_order_too_long", [](Config& c) { c.phy.resize(65, 1); }, nullptr, nullptr, false, F,
         "IM File Error."},
        {"group_num_0", nullptr, region(1, 0), nullptr, false, F, "IM File Error."},
        {"group_num_9", nullptr, region(1, 9), nullptr, false, F, "IM File Error."},
        {"table_size_below_16", nullptr, region(7, 15), nullptr, false, F, "IM File Error."},
        {"region_past_image", nullptr, region(3, 9), nullptr, false, F, "IM File Error."},
        {"region_span_wraps", nullptr, region(0, 0xFFFFFFFFu), nullptr, false, F, "IM File Error."},
        {"entry_beyond_device", nullptr, region(12 + 2, 64u << 8), nullptr, false, F, "IM File Error."},
        {"entry_group_beyond", nullptr, region(12 + 2, 50u << 8 | 2), nullptr, false, F, "IM File Error."},
        {"data_beyond_entries", nullptr, region(3, 10), nullptr, false, F, "IM File Error."},
        {"pattern_bi_too_wide", nullptr, nullptr, [](SimHost& h) { h.SetOption("MTK: Rmark pattern BI", 0x10000); },
         false, F, "'MTK: Rmark pattern BI' 0x10000 is no re-mark indicator (0 to 0xFFFE)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Config c = Standard(Geo(k.x16));
        if (k.config) k.config(c);
        SchemeFixture& fx = Prepare(c, k.x16, [&](Bytes& img) {
            if (k.image) k.image(img, geo_);
        });
        if (k.options) k.options(fx.host());
        EXPECT_HOST_ERROR(fx.Build(232), k.cls, k.msg);
    }
}

TEST_F(MtkV310Test, RefusesPagesThatFormNoSectors) {
    geo_ = SchemeGeometry{"odd", 64, 40, 8, 8, 2048, 128, 8};
    SchemeFixture& fx = Make(geo_);
    EXPECT_HOST_ERROR(fx.Build(232), ERR_ALGO_FAIL, "Pages of 2048 main and 128 spare bytes do not form 528-byte sectors");
}

TEST_F(MtkV310Test, RefusesEachHostAllocation) {
    u32 ours = 0;
    for (u32 n = 1; n < 60; ++n) {
        SchemeFixture& fx = Prepare(Standard(Geo(false)), false);
        fx.host().FailHostMemAfter(n);
        try {
            fx.Build(232);
            fx.PowerUp(kBad);
            fx.ProgramAll();
            break;  // every allocation granted from here on
        } catch (const HostError& e) {
            EXPECT_EQ(e.errClass, ERR_ALGO_FAIL) << n << " " << e.msg;
            ours += e.msg == "Malloc is not successful.";
        }
    }
    EXPECT_GT(ours, 10u);
}

TEST_F(MtkV310Test, ReMarkTextIsBoundAndTheIndicatorFollows) {
    for (bool x16 : {false, true}) {
        SchemeFixture& fx = Prepare(Standard(Geo(x16)), x16);
        const std::string longText(600, 'A');
        fx.host().SetTextOption("MTK: Rmark pattern", longText);
        fx.host().SetOption("MTK: Rmark pattern BI", 0xA55A);
        Built(fx);
        EXPECT_FALSE(fx.PowerUp(kBad));
        EXPECT_EQ(fx.DeliveredPages(0, 0)[0], DummyPage(geo_, std::string(512, 'A'), 0xA55A));
        // Another scheme object without the options: the defaults.
        fx.host().ClearOption("MTK: Rmark pattern");
        fx.host().ClearOption("MTK: Rmark pattern BI");
        SchemeFixture& fx2 = Prepare(Standard(Geo(x16)), x16);
        Built(fx2);
        EXPECT_FALSE(fx2.PowerUp(kBad));
        EXPECT_EQ(fx2.DeliveredPages(0, 0)[0], DummyPage(geo_));
    }
}

// The indicator checks as the algorithm drives them, with the compare
// results of each block given directly.
TEST_F(MtkV310Test, IndicatorChecksFindTheDummyBlock) {
    for (bool x16 : {false, true}) {
        SchemeFixture& fx = Prepare(Standard(Geo(x16)), x16);
        BadBlockMgr* s = Built(fx);
        SetActiveDuts(fx.host(), 0x0F);
        const u32 units = geo_.page_size + geo_.spare_size;
        std::vector<u16> data(units, 0), mask(units, 0), res(units, 0);
        int page = -1;
        s->BB_MarkQueryPage(1, 5, page, data.data(), mask.data());
        EXPECT_EQ(page, 0);
        if (x16) {
            EXPECT_EQ(data[256], 0x1234);
            EXPECT_EQ(mask[256], 0);
        } else {
            EXPECT_EQ(data[512], 0x34);
            EXPECT_EQ(data[513], 0x12);
            EXPECT_EQ(mask[512], 0xFF00);
            EXPECT_EQ(mask[513], 0xFF00);
        }
        EXPECT_HOST_ERROR(s->BB_MarkAnalyzePageResult(0, 64, res.data()), ERR_ALGO_FAIL, "Parament Error");

        // Per block the DUTs whose indicator differs from 0xFFFF (check 0)
        // and from the re-mark (check 1).
        struct Case {
            const char* name;
            std::map<u32, std::pair<u8, u8>> diff;  // block: (check 0, check 1)
            std::pair<u8, u8> rest;                 // every other block
            bool ok;
            std::vector<u8> want;                   // blocks 60 .. 63 of the answer
        };
        const std::pair<u8, u8> good = {0, 0xF};
        const Case cases[] = {
            // DUTs 1, 2: dummy at 63; DUT 3 bad 63, dummy 62; DUT 4 bad 62, 63, dummy 61, bad 60.
            {"found", {{63, {0xF, 0xC}}, {62, {0xC, 0x8}}, {61, {0x8, 0x0}}, {60, {0x8, 0xF}}}, good, true,
             {0x8, 0, 0x8, 0xC}},
            {"erased_top", {{63, {0xE, 0xF}}}, good, false, {}},
            {"no_re_mark", {}, {0xF, 0xF}, false, {}},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            s->BB_InitialHandleBBMark();
            for (u32 b = 0; b < 64; ++b) {
                auto it = k.diff.find(b);
                const std::pair<u8, u8> v = it == k.diff.end() ? k.rest : it->second;
                const u8 r[2] = {v.first, v.second};
                for (int i = 0; i < 2; ++i) {
                    std::fill(res.begin(), res.end(), 0);
                    res[x16 ? 256 : 512] = r[i];
                    if (!x16) res[513] = r[i];
                    s->BB_MarkAnalyzePageResult(i, (int)b, res.data());
                }
            }
            std::vector<u8> info(64, 0xAA);
            EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()) != 0, k.ok);
            if (k.ok) {
                EXPECT_EQ(std::vector<u8>(info.begin() + 60, info.end()), k.want);
            }
        }
        EXPECT_TRUE(LogHas(fx.host(),
                                    "BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket 4\n"));
    }
}

// Damaged IM images: each run either refuses the image with the IM file's
// texts (or class 552) before any socket is touched, or places every
// programmed block of every sound socket on a good block of the device.
TEST_F(MtkV310Test, DamagedImFilesEndInAnErrorOrASoundLayout) {
    const char* const allowed[] = {"IM File Error.", "Invalid parameter for GetImageData.", "Size unmatch.",
                                   "IM File is not supported", "IM File is unmatch with device",
                                   "B-Image is not the last code image", "U-Image is not the last code image",
                                   "DummyBlk shouldn't be programmed!"};
    std::mt19937 rng(232);
    u32 accepted = 0, refused = 0;
    for (u32 run = 0; run < 300; ++run) {
        SCOPED_TRACE(run);
        const bool x16 = run & 1;
        const SchemeGeometry g = Geo(x16);
        // The places the reader trusts: header words, table entries, the
        // block order, region headers and entry tables.
        const u64 raw = g.PageBytes();
        const std::vector<std::pair<u64, u32>> spots = {
            {0, 12}, {kBootTableAt, 8}, {kImageTableAt, 24}, {raw, 49}, {BlockRaw(g, 16), 21}, {BlockRaw(g, 21), 17}};
        SchemeFixture& fx = Prepare(Standard(g), x16, [&](Bytes& img) {
            const u32 n = 1 + rng() % 3;
            for (u32 i = 0; i < n; ++i) {
                const auto& s = spots[rng() % spots.size()];
                const u64 at = s.first + 4 * (rng() % s.second);
                const u32 old = Get32(Target(Bytes(img.begin() + at, img.begin() + at + 4), g), 0);
                const u32 kinds[5] = {old ^ (1u << (rng() % 32)), old + 1, old - 1, (u32)rng(), (u32)(rng() % 70)};
                Put32(img, g, at, kinds[rng() % 5]);
            }
        });
        try {
            fx.Build(232);
            BadLists bad = kBad;
            fx.PowerUp(bad);
            const auto got = fx.TranslateAll();
            for (int d = 0; d < 4; ++d) {
                if (fx.host().failures.size() && std::any_of(fx.host().failures.begin(), fx.host().failures.end(),
                                                              [&](const auto& f) { return f.dutMask & (1 << d); }))
                    continue;
                for (u32 l = 0; l < got[d].size(); ++l) {
                    if (!fx.host().BlockEnabled(1, l)) continue;
                    ASSERT_LT(got[d][l], g.dev_blocks) << run;
                    EXPECT_EQ(std::count(bad[d].begin(), bad[d].end(), got[d][l]), 0) << run << " " << l;
                }
            }
            fx.ProgramAll();
            ++accepted;
        } catch (const HostError& e) {
            ++refused;
            if (e.errClass == ERR_ALGO_UNSUPPORTED) continue;
            EXPECT_EQ(e.errClass, ERR_ALGO_FAIL) << run << " " << e.msg;
            EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), e.msg), std::end(allowed)) << run << " " << e.msg;
        }
    }
    EXPECT_GT(accepted, 20u);
    EXPECT_GT(refused, 20u);
}

}  // namespace
