// The dBBM reserved-area schemes (ids 206, 208, 263) driven through the
// scheme interface on four sockets; header pages decoded by the tests' own
// reader and placements checked against the tests' own model.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/vendor_fs/BBMgr_Datalight_FlashFX_Tera.h"
#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v33.h"
#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v33_BCM5892.h"
#include "sim/SimHost.h"
#include "tests/bbm_schemes/vendor_fs/DbbmModel.h"
#include "tests/bbm_schemes/vendor_fs/DbbmReader.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/support/SchemeFixture.h"

namespace {

const u32 kKind1 = 0x10000000u;

// 256 blocks of four pages, an image of 24 blocks.
SchemeGeometry Geo(const char* name, u32 mainWords, u32 spareWords, u8 width, u32 blocks = 256,
                   u32 imgBlocks = 24) {
    return {name, blocks, imgBlocks, 4, 8, mainWords, spareWords, width};
}
const SchemeGeometry kX16 = Geo("x16_1024_32", 1024, 32, 16);
const SchemeGeometry kLarge8 = Geo("x8_2048_64", 2048, 64, 8);
const SchemeGeometry kSmall8 = Geo("x8_512_16", 512, 16, 8);

// The schemes' roles as the target sees them.
enum Spare { SPARE_IMAGE, SPARE_BCM, SPARE_TERA };
struct Scheme {
    const char* name;
    u32 id;
    u32 per1024;
    u32 headerFromEnd;
    bool upperReceives;
    Spare spare;
};
const Scheme k206 = {"v33", 206, 24, 2, false, SPARE_IMAGE};
const Scheme k208 = {"bcm5892", 208, 24, 2, false, SPARE_BCM};
const Scheme k263 = {"tera", 263, 20, 1, true, SPARE_TERA};

// DUT 1 no bad block; DUT 2 the top block bad; DUT 3 user-area bad blocks;
// DUT 4 bad blocks inside and just below the top R.
BadLists Lists() { return {{{}, {3, 255}, {5, 9}, {7, 249, 251}}}; }

typedef VendorFsTest DbbmTest;

// The header as the socket holds it: main areas of its header pages, in
// page-image order.
std::vector<u8> HeaderBytes(const Sockets& got, int d, u32 block, const SchemeGeometry& g, u32 pages) {
    std::vector<u8> h;
    for (u32 p = 0; p < pages; p++) {
        const std::vector<u8> page = PageImage(At(got, d, block, p), g.data_width == 16);
        if (page.size() < g.MainBytes()) return {};
        h.insert(h.end(), page.begin(), page.begin() + g.MainBytes());
    }
    return h;
}

// The spare area a header page must carry: the image's, with the variant's
// bytes over it (page-image order).
std::vector<u8> ExpectedSpare(const Scheme& s, const std::vector<u8>& page, u32 mainBytes, u32 eccFrom) {
    std::vector<u8> spare(page.begin() + mainBytes, page.end());
    const u32 sectors = mainBytes / 512;
    const bool small = mainBytes == 512;
    if (s.spare == SPARE_IMAGE) return spare;
    if (s.spare == SPARE_BCM) {
        const std::vector<u8> sig = small ? std::vector<u8>{0x42, 0x64, 0xD9, 0x12, 0x0F}
                                          : std::vector<u8>{spare[0], 0x0F, 0x42, 0x64, 0xD9, 0x12};
        std::copy(sig.begin(), sig.end(), spare.begin());
    } else {
        const std::vector<u8> sig = small ? std::vector<u8>{0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF}
                                          : std::vector<u8>{0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
        std::copy(sig.begin(), sig.end(), spare.begin());
        spare[small ? 11 : 44] = spare[small ? 12 : 45] = 0xC2;
    }
    for (u32 k = 0; k < sectors; k++) {
        const std::vector<u8> c = InvertedSectorCode(page.data() + 512 * k);
        std::copy(c.begin(), c.end(), spare.begin() + eccFrom + 3 * k);
    }
    if (s.spare == SPARE_BCM) {
        std::vector<u8> work(528, 0xFF);
        std::copy(spare.begin(), spare.begin() + (small ? 8 : 32), work.begin());
        const std::vector<u8> c = InvertedSectorCode(work.data());
        spare[eccFrom + 3 * sectors] = c[0];
        spare[eccFrom + 3 * sectors + 1] = (u8)((c[1] >> 4) | ((c[2] << 4) & 0xF0));
    }
    return spare;
}

struct Case {
    Scheme scheme;
    SchemeGeometry geo;
    int hostSwap;  // host setting 8
};
class DbbmLayoutTest : public DbbmTest, public ::testing::WithParamInterface<Case> {};

// Every socket: the image one to one, each bad block's data where the model
// puts it, the header in the receiving header block with its fields,
// entries and CRC, the header pages' spare area as the variant writes it,
// and nothing in the blocks that hold nothing.
TEST_P(DbbmLayoutTest, EverySocketAsTheTargetReadsIt) {
    const Scheme& s = GetParam().scheme;
    const SchemeGeometry& g = GetParam().geo;
    host.SetHostFlag(8, GetParam().hostSwap);
    if (s.spare == SPARE_TERA) host.SetOption("ECC store from", g.MainBytes() == 512 ? 8 : 20);
    host.SetOption("Serial Number", 0x12345678);
    SchemeFixture& fx = Make(g);
    fx.Build(s.id);
    const u32 R = (256 * s.per1024) >> 10;
    const u32 headerLogical = 24 - s.headerFromEnd;
    EXPECT_EQ(fx.scheme()->NumBlocksProgGet(), 24u);
    EXPECT_EQ(fx.scheme()->NumBlocksReadGet(), 24u);
    ASSERT_FALSE(fx.PowerUp(Lists()));
    EXPECT_TRUE(host.failures.empty());
    EXPECT_TRUE(host.errors.empty());
    const Sockets got = fx.ProgramAll();
    const u32 eccFrom = s.spare == SPARE_TERA ? (g.MainBytes() == 512 ? 8 : 20) : (g.MainBytes() == 512 ? 8 : 32);

    for (int d = 0; d < 4; d++) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const DbbmPlace m = PlaceDbbm(256, R, Lists()[d], d);
        ASSERT_TRUE(m.ok) << m.why;
        const u32 headerBlock = s.upperReceives ? m.upper : m.lower;
        const u32 named = s.upperReceives ? m.lower : m.upper;
        EXPECT_TRUE(got[d].rewrites.empty());
        EXPECT_TRUE(got[d].out_of_range.empty());
        for (u32 l = 0; l < 24; l++) {
            if (l == headerLogical) continue;
            const auto r = m.repl.find(l);
            const u32 dest = r == m.repl.end() ? l : r->second;
            for (u32 p = 0; p < 4; p++) ASSERT_EQ(At(got, d, dest, p), fx.ImagePage(l, p)) << l << "/" << p;
        }
        const DbbmView v = ReadDbbm(HeaderBytes(got, d, headerBlock, g, 1));
        EXPECT_TRUE(v.signature);
        EXPECT_TRUE(v.crcOk);
        EXPECT_EQ(v.serial, 0x12345678u);
        EXPECT_EQ(v.twelve, 12u);
        EXPECT_EQ(v.pagesPerBlock, 4);
        EXPECT_EQ(1u << v.log2Page, g.MainBytes());
        EXPECT_EQ(v.zero19, 0);
        EXPECT_EQ(v.area16, R + 2);
        EXPECT_EQ(v.zero22, 0);
        EXPECT_EQ(v.userBlocks, 256 - (R + 2));
        EXPECT_EQ(v.area, R + 2);
        EXPECT_EQ(v.one, 1u);
        EXPECT_EQ(v.next, named);
        EXPECT_EQ(v.zero39, 0);
        EXPECT_EQ(v.zero40, 0u);
        EXPECT_EQ(v.entries, m.entries);
        // Past the header, the page is erased main area; the spare area and
        // the block's other pages are the image's header-block pages.
        const std::vector<u8> page0 = PageImage(At(got, d, headerBlock, 0), g.data_width == 16);
        ASSERT_EQ(page0.size(), g.PageBytes());
        const u32 hdrBytes = 48 + 4 * (R + 2);
        EXPECT_TRUE(std::all_of(page0.begin() + hdrBytes, page0.begin() + g.MainBytes(), [](u8 x) { return x == 0xFF; }));
        const std::vector<u8> image0 = PageImage(fx.ImagePage(headerLogical, 0), g.data_width == 16);
        std::vector<u8> withHeader(page0.begin(), page0.begin() + g.MainBytes());
        withHeader.insert(withHeader.end(), image0.begin() + g.MainBytes(), image0.end());
        EXPECT_EQ(std::vector<u8>(page0.begin() + g.MainBytes(), page0.end()),
                  ExpectedSpare(s, withHeader, g.MainBytes(), eccFrom));
        for (u32 p = 1; p < 4; p++) EXPECT_EQ(At(got, d, headerBlock, p), fx.ImagePage(headerLogical, p)) << p;
        // The reserved blocks that hold nothing get nothing.
        for (u32 i = 0; i < R + 2; i++)
            if (m.entries[i] == 0xFFFFFFFFu || (m.entries[i] == (kKind1 | named))) {
                EXPECT_TRUE(At(got, d, 255 - i, 0).empty()) << 255 - i;
            }
    }
}

std::vector<Case> Cases() {
    std::vector<Case> c;
    for (const Scheme& s : {k206, k208, k263}) {
        c.push_back({s, kX16, 0});
        c.push_back({s, kX16, 1});
        c.push_back({s, kLarge8, 0});
        c.push_back({s, kSmall8, 0});
    }
    return c;
}
INSTANTIATE_TEST_SUITE_P(Schemes, DbbmLayoutTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.scheme.name) + "_" + i.param.geo.name + "_swap" +
                                    std::to_string(i.param.hostSwap);
                         });

// The spare bytes on the x16 part sit at their page-image offsets, so the
// buffer handed over holds them pair-exchanged: on 208 spare byte 1 (0x0F)
// is buffer byte 0 of the spare area, byte 2 (0x42) buffer byte 3.
TEST_F(DbbmTest, SpareBytesOfTheX16PartArePairExchanged) {
    SchemeFixture& fx = Make(kX16);
    fx.Build(208);
    ASSERT_FALSE(fx.PowerUp({}));
    const Sockets got = fx.ProgramAll();
    const std::vector<u8> raw = At(got, 0, 254, 0);
    ASSERT_EQ(raw.size(), 2112u);
    EXPECT_EQ(raw[2048], 0x0F);
    EXPECT_EQ(raw[2051], 0x42);
    EXPECT_EQ(raw[2050], 0x64);
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 8), "BdMB.500");
}

// A header longer than one page ("BB: max allowed" 200 on 512-byte pages:
// 856 bytes) continues on page 1; the rest of page 1 is erased.
TEST_F(DbbmTest, HeaderAcrossTwoPages) {
    host.SetOption("BB: max allowed", 200);
    SchemeFixture& fx = Make(kSmall8);
    fx.Build(206);
    ASSERT_FALSE(fx.PowerUp({{{}, {3}, {}, {}}}));
    const Sockets got = fx.ProgramAll();
    const DbbmView v = ReadDbbm(HeaderBytes(got, 1, 254, kSmall8, 2));
    EXPECT_TRUE(v.crcOk);
    EXPECT_EQ(v.area, 202u);
    EXPECT_EQ(v.entries, PlaceDbbm(256, 200, {3}, 1).entries);
    EXPECT_EQ(v.entries[2], 3u);
    const std::vector<u8> page1 = At(got, 1, 254, 1);
    EXPECT_TRUE(std::all_of(page1.begin() + (856 - 512), page1.begin() + 512, [](u8 x) { return x == 0xFF; }));
    EXPECT_EQ(At(got, 1, 254, 2), fx.ImagePage(22, 2));
}

// Sockets the reserved area cannot serve fail alone, with their texts, and
// get nothing of the area; the others are built. DUT 1: the bad blocks
// inside and just below the area use it up, so a replacement would fall
// below the blocks the header describes. DUT 2: no upper header block above
// the top R's lowest block. DUT 3: no lower one at or above it.
TEST_F(DbbmTest, SocketsTheAreaCannotServeFailAlone) {
    SchemeFixture& fx = Make(kLarge8);
    fx.Build(206);
    const BadLists bad = {{{1, 2, 3, 248, 249}, {251, 252, 253, 254, 255}, {250, 251, 252, 253, 254}, {4, 250}}};
    ASSERT_FALSE(fx.PowerUp(bad));
    EXPECT_TRUE(host.errors.empty());
    ASSERT_EQ(host.failures.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(host.failures[i].op, AlgorithmTypes::READ);
        EXPECT_EQ(host.failures[i].dutMask, 1 << i);
        EXPECT_EQ(host.failures[i].address, 0u);
        EXPECT_EQ(host.failures[i].expected, 1);
        EXPECT_TRUE(LogHas(host, PlaceDbbm(256, 6, bad[i], i).why)) << PlaceDbbm(256, 6, bad[i], i).why;
    }
    EXPECT_TRUE(LogHas(host, "Reserved block array too small, need:5 blocks on DUT1 \n"));
    EXPECT_TRUE(LogHas(host, "FAILED to found m_HeaderPhyBlockNext at dut1"));
    EXPECT_TRUE(LogHas(host, "FAILED to found m_HeaderPhyBlock at dut2"));
    const Sockets got = fx.ProgramAll();
    for (int d = 0; d < 3; d++)
        for (u32 b = 240; b < 256; b++) EXPECT_TRUE(At(got, d, b, 0).empty()) << d << " " << b;
    const DbbmPlace m = PlaceDbbm(256, 6, bad[3], 3);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(ReadDbbm(HeaderBytes(got, 3, m.lower, kLarge8, 1)).entries, m.entries);
    EXPECT_EQ(At(got, 3, m.repl.at(4), 1), fx.ImagePage(4, 1));
    EXPECT_EQ(At(got, 3, m.repl.at(250), 1), std::vector<u8>());  // logical 250 is past the image

    // The host stops the job at the first failure.
    host.SetDutFailAnswer(0);
    EXPECT_TRUE(fx.PowerUp(bad));
}

// Tera with its top block bad: the header goes to device blocks - 2 and
// names device blocks - 3 as the next location.
TEST_F(DbbmTest, TeraWithTheTopBlockBad) {
    host.SetOption("ECC store from", 20);
    SchemeFixture& fx = Make(kLarge8);
    fx.Build(263);
    ASSERT_FALSE(fx.PowerUp({{{255}, {}, {}, {}}}));
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(23, phys);
    EXPECT_EQ(phys[0], 254u);
    EXPECT_EQ(phys[1], 255u);
    const Sockets got = fx.ProgramAll();
    const DbbmView v = ReadDbbm(HeaderBytes(got, 0, 254, kLarge8, 1));
    EXPECT_EQ(v.next, 253u);
    EXPECT_EQ(v.entries[0], 255u);
    EXPECT_EQ(v.entries[1], kKind1 | 254);
    EXPECT_EQ(v.entries[2], kKind1 | 253);
}

// An image as large as the device: the reserved area is left out of the
// program selection but for the header's logical block.
TEST_F(DbbmTest, WholeDeviceImageLeavesTheAreaOut) {
    SchemeFixture& fx = Make(Geo("x8", 2048, 64, 8, 256, 256));
    for (u32 b = 0; b < 256; b++) host.SetBlockEnabled(BLK_LIST_PROGRAM, b, true);
    fx.Build(206);
    for (u32 b = 240; b < 256; b++) EXPECT_EQ(host.BlockEnabled(BLK_LIST_PROGRAM, b), b < 248 || b == 254) << b;
    EXPECT_TRUE(LogHas(host, "Please note the blocks from #248 to #255 of data file will be truncated as this is bad "
                             "block reserved area!\n"));
    EXPECT_TRUE(LogHas(host, "Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n"));
    ASSERT_FALSE(fx.PowerUp(Lists()));
    const Sockets got = fx.ProgramAll();
    for (int d = 0; d < 4; d++) EXPECT_TRUE(got[d].rewrites.empty()) << d;
    EXPECT_TRUE(ReadDbbm(HeaderBytes(got, 3, 254, kLarge8, 1)).crcOk);

    SchemeFixture& small = Make(kLarge8);
    small.Build(206);
    EXPECT_TRUE(LogHas(host, "WARNNING!!!!Only #24 blocks had been supported by the algo while this chips has #256 "
                             "blocks, Please note the block#22th within your data file have to be empty, otherwise "
                             "this BBM CANNOT work properly!\n"));
}

// Configurations refused at Initialize, before any block is selected.
struct Refusal {
    const char* name;
    u32 id;
    SchemeGeometry geo;
    std::vector<std::pair<const char*, u32>> options;
    u32 errClass;
    const char* msg;  // null: no message
};
class DbbmRefusalTest : public DbbmTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DbbmRefusalTest, RefusedWithItsText) {
    const Refusal& r = GetParam();
    for (auto& o : r.options) host.SetOption(o.first, o.second);
    SchemeFixture& fx = Make(r.geo);
    const size_t outstanding = host.HostMemOutstanding();
    const int commits = host.commits;
    EXPECT_HOST_ERROR(fx.Build(r.id), r.errClass, r.msg);
    EXPECT_EQ(fx.scheme(), nullptr);
    EXPECT_EQ(host.commits, commits);
    EXPECT_EQ(host.HostMemOutstanding(), outstanding);
}

const std::pair<const char*, u32> kTeraEcc = {"ECC store from", 20};
INSTANTIATE_TEST_SUITE_P(
    Cases, DbbmRefusalTest,
    ::testing::Values(
        Refusal{"AreaBeyondTheDevice", 206, kLarge8, {{"BB: max allowed", 255}}, ERR_ALGO_FAIL,
                "Reserved area of 257 blocks exceeds the 256 blocks of the device"},
        Refusal{"NoRoomForTheHeaderBlocks", 206, kLarge8, {{"BB: max allowed", 1}}, ERR_ALGO_FAIL,
                "Reserve of 1 blocks has no room for the two header blocks"},
        Refusal{"ImageAboveTheDevice", 206, Geo("x8", 2048, 64, 8, 256, 257), {}, ERR_ALGO_FAIL,
                "Image blks exceed device blks"},
        Refusal{"ImageWithoutHeaderBlock", 206, Geo("x8", 2048, 64, 8, 256, 1), {}, ERR_ALGO_FAIL,
                "Image of 1 blocks has no header block (at least 2 blocks needed)"},
        Refusal{"TeraImageWithoutHeaderBlock", 263, Geo("x8", 2048, 64, 8, 256, 0), {kTeraEcc}, ERR_ALGO_FAIL,
                "Image of 0 blocks has no header block (at least 1 blocks needed)"},
        Refusal{"HeaderBeyondTheBlock", 206, Geo("x8", 512, 16, 8, 1024, 24), {{"BB: max allowed", 600}}, ERR_ALGO_FAIL,
                "Header of 2456 bytes exceeds the 4 pages of a block"},
        Refusal{"Bcm5892PageSize", 208, Geo("x8", 1024, 32, 8), {}, ERR_ALGO_FAIL, "Page size note supported yet!\n"},
        Refusal{"TeraPageSize", 263, Geo("x8", 1024, 32, 8), {kTeraEcc}, ERR_CHECK_DATABASE, nullptr},
        Refusal{"TeraWithoutEccStart", 263, kLarge8, {}, ERR_CHECK_DATABASE, "<<ECC store from>> missed, check Database !!!"},
        Refusal{"TeraEccPastTheSpare", 263, kLarge8, {{"ECC store from", 53}}, ERR_CHECK_DATABASE,
                "<<ECC store from>> = 53 puts 12 code bytes past the 64 spare bytes, check Database !!!"},
        Refusal{"TeraEccPastTheSmallSpare", 263, kSmall8, {{"ECC store from", 14}}, ERR_CHECK_DATABASE,
                "<<ECC store from>> = 14 puts 3 code bytes past the 16 spare bytes, check Database !!!"}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// "ECC store from": accepted up to the largest value that keeps the codes
// and the BCM5892's signature code in the spare area, refused past it with
// the warning (the default stays); Tera takes it up to its own limit.
TEST_F(DbbmTest, EccStoreFromLimits) {
    struct Row {
        u32 id;
        SchemeGeometry geo;
        u32 value;
        u32 used;
        const char* warning;  // null: accepted
    };
    const Row rows[] = {
        {208, kLarge8, 50, 50, nullptr},
        {208, kLarge8, 51, 32, "WARNNING! The value 51 of [ECC store from] is invalid, max #50 allowed\n"},
        {208, kLarge8, 60, 32, "WARNNING! The value 60 of [ECC store from] is invalid, max #50 allowed\n"},
        {208, kSmall8, 11, 11, nullptr},
        {208, kSmall8, 12, 8, "WARNNING! The value 12 of [ECC store from] is invalid, max #11 allowed\n"},
        {208, kX16, 0, 0, nullptr},
        {263, kLarge8, 52, 52, nullptr},
        {263, kSmall8, 13, 13, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.id) + " " + r.geo.name + " " + std::to_string(r.value));
        host.eventLog.clear();
        host.SetOption("ECC store from", r.value);
        SchemeFixture& fx = Make(r.geo);
        fx.Build(r.id);
        if (r.warning) {
            EXPECT_TRUE(LogHas(host, r.warning));
        } else {
            for (const auto& l : host.eventLog) EXPECT_EQ(l.find("[ECC store from]"), std::string::npos) << l;
        }
        if (r.id == 208) {
            EXPECT_TRUE(LogHas(host, "ECC result store from #" + std::to_string(r.used) + " byte of spare area, 0 based.\n"));
        }
        ASSERT_FALSE(fx.PowerUp({}));
        const Sockets got = fx.ProgramAll();
        const Scheme& s = r.id == 208 ? k208 : k263;
        const u32 block = r.id == 208 ? 254 : 255;
        const std::vector<u8> page = PageImage(At(got, 0, block, 0), r.geo.data_width == 16);
        ASSERT_EQ(page.size(), r.geo.PageBytes());
        std::vector<u8> main(page.begin(), page.begin() + r.geo.MainBytes());
        const std::vector<u8> image = PageImage(fx.ImagePage(24 - s.headerFromEnd, 0), r.geo.data_width == 16);
        main.insert(main.end(), image.begin() + r.geo.MainBytes(), image.end());
        EXPECT_EQ(std::vector<u8>(page.begin() + r.geo.MainBytes(), page.end()),
                  ExpectedSpare(s, main, r.geo.MainBytes(), r.used));
    }
}

// "BB: max allowed" and "Serial Number": the reserve follows the option
// while it is below the device; absent, the serial number is 0.
TEST_F(DbbmTest, ReserveAndSerialNumberOptions) {
    const std::pair<u32, u32> rows[] = {{4, 4}, {256, 6}, {300, 6}};
    for (const auto& r : rows) {
        host.eventLog.clear();
        host.SetOption("BB: max allowed", r.first);
        SchemeFixture& fx = Make(kLarge8);
        fx.Build(206);
        ASSERT_FALSE(fx.PowerUp({}));
        const Sockets got = fx.ProgramAll();
        const DbbmView v = ReadDbbm(HeaderBytes(got, 2, 254, kLarge8, 1));
        EXPECT_EQ(v.area, r.second + 2) << r.first;
        EXPECT_EQ(v.serial, 0u);
        EXPECT_TRUE(v.crcOk);
    }
}

TEST_F(DbbmTest, RegistryRows) {
    ExpectRegistryRow(206, "Datalight FlashFX Pro 3.3", "..\\BBMgr_Datalight_v33", &BBMgrDatalight_v33::Construct);
    ExpectRegistryRow(208, "FlashFX Pro 3.3 with BCM5892", "..\\BBMgr_Datalight_v33_BCM5892",
                      &BBMgrDatalight_v33_BCM5892::Construct);
    ExpectRegistryRow(263, "Datalight FlashFX Tera", "..\\BBMgr_Datalight_FlashFX_Tera",
                      &BBMgr_Datalight_FlashFX_Tera::Construct);
}

}  // namespace
