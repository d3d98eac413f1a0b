// FlashFX Pro 4.1 schemes (210, 212) through the scheme interface: the BMP
// pages of the 3.0 layout with the spare content of each variant, decoded by
// the tests' own reader; the driver's software code against its rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v41.h"
#include "sim/SimHost.h"
#include "tests/bbm_schemes/vendor_fs/DbbmReader.h"
#include "tests/bbm_schemes/vendor_fs/FlashFx41Spare.h"
#include "tests/bbm_schemes/vendor_fs/FlashFxBmpReader.h"
#include "tests/ecc/EccOracle.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/support/SchemeFixture.h"

namespace {

SchemeGeometry Geo(const char* name, u32 mainWords, u32 spareWords, u8 width) {
    return {name, 256, 24, 4, 8, mainWords, spareWords, width};
}
const SchemeGeometry kX16 = Geo("x16_1024_32", 1024, 32, 16);
const SchemeGeometry kLarge8 = Geo("x8_2048_64", 2048, 64, 8);
const SchemeGeometry kSmall8 = Geo("x8_512_16", 512, 16, 8);
// 256 blocks: reserve of 6, BMP copies at logical 18 and 19.
const u32 kBmpStart = 18;

class DatalightV41Test : public VendorFsTest {
protected:
    // Page 0 of both BMP copies on every socket, as programmed.
    std::array<std::array<std::vector<u8>, 2>, 4> BmpPages(SchemeFixture& fx, const BadLists& bad) {
        EXPECT_FALSE(fx.PowerUp(bad));
        const Sockets got = fx.ProgramAll();
        std::array<std::array<std::vector<u8>, 2>, 4> r;
        u32 phys[4];
        for (u32 c = 0; c < 2; c++) {
            fx.scheme()->BlockNumTranslate(kBmpStart + c, phys);
            for (int d = 0; d < 4; d++) r[d][c] = At(got, d, phys[d], 0);
        }
        return r;
    }
};

// The code word against the driver's own steps: erased, zero, single bits
// and random sectors; its stored bytes are the line/column code without
// byte-index bit 8.
TEST_F(DatalightV41Test, DriverCodeFollowsItsRule) {
    std::vector<std::vector<u8>> sectors = {std::vector<u8>(512, 0xFF), std::vector<u8>(512, 0)};
    for (u32 bit : {0u, 7u, 8u * 255 + 3, 8u * 256, 8u * 511 + 7}) {
        std::vector<u8> s(512, 0);
        s[bit / 8] = (u8)(1u << (bit % 8));
        sectors.push_back(s);
    }
    for (unsigned seed = 1; seed <= 4; seed++) sectors.push_back(oracle::RandomBytes(512, seed));
    for (size_t i = 0; i < sectors.size(); i++) {
        EXPECT_EQ(BBMgrDatalight_v3::DclEccGenerate(sectors[i].data(), 512), DclCode(sectors[i].data(), 512)) << i;
        u8 got[3];
        BBMgrDatalight_v41::CodeBytes(BBMgrDatalight_v3::DclEccGenerate(sectors[i].data(), 512), got);
        EXPECT_EQ(std::vector<u8>(got, got + 3), DclCodeBytes(sectors[i].data())) << i;
    }
    // Byte-index bit 8 does not show in the stored bytes: a bit of byte 3 and
    // the same bit of byte 259 give the same bytes.
    std::vector<u8> a(512, 0), b(512, 0);
    a[3] = b[259] = 0x10;
    EXPECT_EQ(DclCodeBytes(a.data()), DclCodeBytes(b.data()));
    const std::vector<u8> r = oracle::RandomBytes(100, 9);
    EXPECT_EQ(BBMgrDatalight_v3::DclEccGenerate(r.data(), 100), DclCode(r.data(), 100));
}

// Options of 210 and the spare content they give, on every socket and both
// copies; the main area stays the 3.0 BMP page.
struct OptionCase {
    const char* name;
    SchemeGeometry geo;
    std::vector<std::pair<const char*, u32>> options;
    V41Spare spare;
    std::vector<std::string> lines;
    int hostSwap = 0;
};
class DatalightV41OptionTest : public DatalightV41Test, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(DatalightV41OptionTest, SpareAreaOfTheBmpPages) {
    const OptionCase& c = GetParam();
    host.SetHostFlag(8, c.hostSwap);
    for (auto& o : c.options) host.SetOption(o.first, o.second);
    SchemeFixture& fx = Make(c.geo);
    fx.Build(210);
    for (const std::string& l : c.lines) EXPECT_TRUE(LogHas(host, l)) << l;
    const bool wide = c.geo.data_width == 16;
    const auto pages = BmpPages(fx, {{{}, {3, 255}, {5}, {}}});
    EXPECT_TRUE(host.failures.empty());
    for (int d = 0; d < 4; d++)
        for (u32 copy = 0; copy < 2; copy++) {
            SCOPED_TRACE("DUT" + std::to_string(d + 1) + " copy " + std::to_string(copy));
            ASSERT_EQ(pages[d][copy].size(), c.geo.PageBytes());
            const BmpView v = ReadBmp(pages[d][copy], c.geo.MainBytes(), wide);
            EXPECT_TRUE(v.signature);
            EXPECT_TRUE(v.parity);
            EXPECT_EQ(v.copyFlag, copy ? 0xFFFF : 0);
            const std::vector<u8> image = PageImage(pages[d][copy], wide);
            EXPECT_EQ(std::vector<u8>(image.begin() + c.geo.MainBytes(), image.end()),
                      V41SpareOf(image, c.geo.MainBytes(), wide, c.spare));
        }
    // Asked again, the page is the same.
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    ImagePageInfo slice = fx.WholeSlice();
    fx.scheme()->PageDataGet(kBmpStart, 0, mode, data, slice);
    EXPECT_EQ(std::vector<u8>(data[0], data[0] + c.geo.PageBytes()), pages[0][0]);
}

V41Spare Spare(u32 e1, u32 e2, u32 st, bool hw = false, bool hdr = true) {
    V41Spare s;
    s.ecc1 = e1, s.ecc2 = e2, s.status = st, s.hwEcc = hw, s.headerEcc = hdr;
    return s;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DatalightV41OptionTest,
    ::testing::Values(
        OptionCase{"Defaults",
                   kLarge8,
                   {},
                   Spare(12, 8, 7),
                   {"Two copies of ECC result stored from #12 and #8 of spare area, 0 based.",
                    "Block Status is stored at #7th byte of spare area, 0 based. will be updated"}},
        OptionCase{"FourSectorsBetweenTheCopies",
                   kLarge8,
                   {{"ECC1 store from", 16}, {"ECC2 store from", 4}},
                   Spare(16, 4, 3),
                   {"Two copies of ECC result stored from #16 and #4 of spare area, 0 based."}},
        OptionCase{"CopyAtTheSpareEnd", kLarge8, {{"ECC1 store from", 61}}, Spare(61, 8, 7), {}},
        OptionCase{"CopyPastTheSpareIgnored",
                   kLarge8,
                   {{"ECC1 store from", 62}, {"ECC2 store from", 100}},
                   Spare(12, 8, 7),
                   {"Two copies of ECC result stored from #12 and #8 of spare area, 0 based."}},
        OptionCase{"HardwareEcc",
                   kLarge8,
                   {{"Hardware ECC", 1}},
                   Spare(12, 8, 3, true),
                   {"HW ECC will be used for the header.",
                    "Block Status is stored at #3th byte of spare area, 0 based. will be updated"}},
        OptionCase{"StatusPosition", kLarge8, {{"Block Status Position", 40}}, Spare(12, 8, 40), {}},
        OptionCase{"StatusPastTheSpare", kSmall8, {{"Block Status Position", 16}}, Spare(12, 8, 16), {}},
        OptionCase{"NoHeaderEcc", kLarge8, {{"FlashFX: Header ECC", 0}}, Spare(12, 8, 7, false, false), {}},
        OptionCase{"SmallPage", kSmall8, {}, Spare(12, 8, 7), {}},
        OptionCase{"X16", kX16, {{"ECC1 store from", 16}, {"ECC2 store from", 4}}, Spare(16, 4, 3), {}, 0},
        OptionCase{"X16HostSwap", kX16, {}, Spare(12, 8, 7), {}, 1}),
    [](const ::testing::TestParamInfo<OptionCase>& i) { return std::string(i.param.name); });

// The status byte past the spare area has no line.
TEST_F(DatalightV41Test, StatusPastTheSpareHasNoLine) {
    host.SetOption("Block Status Position", 64);
    SchemeFixture& fx = Make(kLarge8);
    fx.Build(210);
    for (const auto& l : host.eventLog) EXPECT_EQ(l.find("Block Status is stored"), std::string::npos) << l;
}

// 212: spare byte 3 cleared in the page image, the rest erased; the on-chip
// ECC answer by block; "ECC store from" below its limit or refused.
TEST_F(DatalightV41Test, OmapSpareAndOnChipEcc) {
    for (const SchemeGeometry& g : {kX16, kLarge8, kSmall8}) {
        SCOPED_TRACE(g.name);
        SchemeFixture& fx = Make(g);
        fx.Build(212);
        const bool wide = g.data_width == 16;
        const auto pages = BmpPages(fx, {{{}, {7}, {}, {254}}});
        for (int d = 0; d < 4; d++)
            for (u32 copy = 0; copy < 2; copy++) {
                const std::vector<u8> image = PageImage(pages[d][copy], wide);
                ASSERT_EQ(image.size(), g.PageBytes());
                std::vector<u8> want(g.PageBytes() - g.MainBytes(), 0xFF);
                want[3] = 0;
                EXPECT_EQ(std::vector<u8>(image.begin() + g.MainBytes(), image.end()), want) << d << " " << copy;
                EXPECT_TRUE(ReadBmp(pages[d][copy], g.MainBytes(), wide).parity);
            }
        for (int b : {0, 3}) EXPECT_EQ(fx.scheme()->QueryExpOnChipECCState(b), 0u) << b;
        for (int b : {4, 17, 255}) EXPECT_EQ(fx.scheme()->QueryExpOnChipECCState(b), 15u) << b;
    }
    host.SetOption("OMAP ECC Block Cnt", 10);
    SchemeFixture& fx = Make(kLarge8);
    fx.Build(212);
    EXPECT_EQ(fx.scheme()->QueryExpOnChipECCState(9), 0u);
    EXPECT_EQ(fx.scheme()->QueryExpOnChipECCState(10), 15u);
    EXPECT_TRUE(LogHas(host, "OMAP ECC result store from #2 byte of spare area, 0 based.\n"));

    struct Row {
        SchemeGeometry geo;
        u32 value;
        const char* line;
    };
    const Row rows[] = {
        {kLarge8, 51, "OMAP ECC result store from #51 byte of spare area, 0 based.\n"},
        {kLarge8, 52, "WARNNING! The value 52 of [ECC store from] is invalid, max #51 allowed\n"},
        {kSmall8, 12, "OMAP ECC result store from #12 byte of spare area, 0 based.\n"},
        {kSmall8, 13, "WARNNING! The value 13 of [ECC store from] is invalid, max #12 allowed\n"},
    };
    for (const Row& r : rows) {
        host.eventLog.clear();
        host.SetOption("ECC store from", r.value);
        SchemeFixture& f = Make(r.geo);
        f.Build(212);
        EXPECT_TRUE(LogHas(host, r.line)) << r.line;
        if (r.line[0] == 'W') {
            EXPECT_TRUE(LogHas(host, "OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
        }
    }
}

// The 3.0 layout's socket failures hold for 210 and 212: R - 1 bad blocks
// fail that socket alone, which then gets no BMP page.
TEST_F(DatalightV41Test, ReserveTooSmallFailsOnlyThatSocket) {
    for (u32 id : {210u, 212u}) {
        host.failures.clear();
        SchemeFixture& fx = Make(kLarge8);
        fx.Build(id);
        const auto pages = BmpPages(fx, {{{}, {1, 3, 5, 7, 9}, {}, {}}});
        ASSERT_EQ(host.failures.size(), 1u) << id;
        EXPECT_EQ(host.failures[0].dutMask, 0x2);
        EXPECT_TRUE(LogHas(host, "Reserved block array too small, need:5 blocks on DUT2 \n"));
        EXPECT_TRUE(pages[1][0].empty());
        EXPECT_TRUE(ReadBmp(pages[2][0], 2048, false).signature);
    }
}

// 210 built through the registry from a record with a smaller device and
// image than the host's, as a scheme that holds it builds it.
TEST_F(DatalightV41Test, BuiltFromAReducedRecord) {
    SchemeFixture& fx = Make(kLarge8);
    fx.MutableParams().dev_blocks = 128;  // reserve 3
    fx.MutableParams().img_blocks = 20;
    fx.Build(210);
    EXPECT_EQ(fx.scheme()->NumBlocksProgGet(), 19u);
    ASSERT_FALSE(fx.PowerUp({{{}, {4}, {}, {}}}));
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(17, phys);
    EXPECT_EQ(phys[0], 126u);
    fx.scheme()->BlockNumTranslate(4, phys);
    EXPECT_EQ(phys[1], 125u);
    EXPECT_EQ(phys[0], 4u);
    const Sockets got = fx.ProgramAll();
    const BmpView v = ReadBmp(At(got, 1, 126, 0), 2048, false);
    EXPECT_EQ(v.A(), 125u);
    EXPECT_EQ(v.D(), 3u);
    EXPECT_EQ(v.entries[2], 0x80000004u);
    for (int d = 0; d < 4; d++)
        for (const auto& p : got[d].pages) EXPECT_LT(p.first.first, 128u);
}

TEST_F(DatalightV41Test, RegistryRows) {
    ExpectRegistryRow(210, "Datalight FlashFX Pro 4.1", "..\\BBMgr_Datalight_v41", &BBMgrDatalight_v41::Construct);
    ExpectRegistryRow(212, "FlashFX Pro 4.1 with OMAP", "..\\BBMgr_Datalight_v41_OMAP",
                      &BBMgrDatalight_v41_OMAP::Construct);
}

}  // namespace
