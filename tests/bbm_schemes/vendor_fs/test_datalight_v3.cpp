// FlashFX Pro 3.0 scheme (id 76) driven through the scheme interface on four
// sockets, with the block-map pages read back by the tests' own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v3.h"
#include "bbm_schemes/vendor_fs/FlashFxBmp.h"
#include "sim/SimHost.h"
#include "tests/bbm_schemes/vendor_fs/FlashFxBmpReader.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/LmTestEnv.h"
#include "tests/support/SchemeFixture.h"

namespace {

const u32 kFree = 0xFFFFFFFFu, kBad = 0x7FFFFFFEu, kCopy = 0x7FFFFFFFu, kRepl = 0x80000000u;

// 256 blocks: a reserve of 6 (blocks 250 to 255); an image of 24 blocks puts
// the BMP copies at logical blocks 18 and 19. Four pages per block keep the
// devices small.
SchemeGeometry Geo(const char* name, u32 mainWords, u32 spareWords, u8 width, u32 blocks = 256,
                   u32 imgBlocks = 24) {
    return {name, blocks, imgBlocks, 4, 8, mainWords, spareWords, width};
}
const SchemeGeometry kX16 = Geo("x16_1024+32", 1024, 32, 16);
const SchemeGeometry kLarge8 = Geo("x8_2048+64", 2048, 64, 8);
const SchemeGeometry kSmall8 = Geo("x8_512+16", 512, 16, 8);
const u32 kTop = 255, kReserve = 6, kBmpStart = 18;

typedef std::map<u32, u32> Repl;  // bad block -> reserve block
struct SocketCase {
    std::vector<u32> bad;
    u32 bmpPhy;                   // block of copy 0
    std::map<u32, u32> entries;   // non-free map entries
    Repl repl;
};
// DUT 1 no bad block; DUT 2 the top block bad; DUT 3 the block below the top
// bad (the top block then replaces); DUT 4 as many bad blocks as the reserve
// serves, one of them in the reserve, so the replacements pass over it.
const SocketCase kSockets[4] = {
    {{}, 254, {{0, kCopy}, {1, kCopy}}, {}},
    {{3, 255}, 253, {{0, kBad}, {1, kCopy}, {2, kCopy}, {3, kRepl | 3}}, {{3, 252}}},
    {{5, 9, 254}, 252, {{0, kRepl | 5}, {1, kBad}, {2, kCopy}, {3, kCopy}, {4, kRepl | 9}}, {{5, 255}, {9, 251}}},
    {{2, 7, 17, 251},
     254,
     {{0, kCopy}, {1, kCopy}, {2, kRepl | 2}, {3, kRepl | 7}, {4, kBad}, {5, kRepl | 17}},
     {{2, 253}, {7, 252}, {17, 250}}},
};
BadLists Lists() {
    BadLists l;
    for (int d = 0; d < 4; d++) l[d] = kSockets[d].bad;
    return l;
}

std::vector<u32> ExpectedEntries(const SocketCase& s, u32 mainBytes) {
    std::vector<u32> e((mainBytes - 32) / 4, kFree);
    for (auto& kv : s.entries) e[kv.first] = kv.second;
    return e;
}

class DatalightV3Test : public VendorFsTest {
protected:
    BBMgrDatalight_v3* Scheme() { return static_cast<BBMgrDatalight_v3*>(fx_->scheme()); }
};

class DatalightV3GeoTest : public DatalightV3Test, public ::testing::WithParamInterface<SchemeGeometry> {};

// Every socket: the image one to one, each bad block's data in the reserve
// block its map names, both map copies with the same records and correct
// parity, the rest of the BMP blocks erased.
TEST_P(DatalightV3GeoTest, BadBlocksGoWhereTheMapSaysOnEverySocket) {
    const SchemeGeometry& g = GetParam();
    SchemeFixture& fx = Make(g);
    fx.Build(76);
    EXPECT_EQ(fx.scheme()->NumBlocksProgGet(), kBmpStart + 2);
    EXPECT_EQ(fx.scheme()->NumBlocksReadGet(), kBmpStart);
    ASSERT_FALSE(fx.PowerUp(Lists()));
    EXPECT_TRUE(host.failures.empty());
    EXPECT_TRUE(host.errors.empty());
    const Sockets got = fx.ProgramAll();
    const u32 mainBytes = g.MainBytes();
    const u32 blockBytes = g.page_size * g.pages_per_block * g.data_width / 8;

    for (int d = 0; d < 4; d++) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const SocketCase& s = kSockets[d];
        EXPECT_TRUE(got[d].rewrites.empty());
        EXPECT_TRUE(got[d].out_of_range.empty());
        for (u32 l = 0; l < kBmpStart; l++) {
            const auto r = s.repl.find(l);
            const u32 dest = r == s.repl.end() ? l : r->second;
            for (u32 p = 0; p < g.pages_per_block; p++) {
                ASSERT_EQ(At(got, d, dest, p), fx.ImagePage(l, p)) << "logical " << l << " page " << p;
                if (dest != l) {
                    ASSERT_TRUE(At(got, d, l, p).empty());
                }
            }
        }
        BmpView copies[2];
        for (u32 c = 0; c < 2; c++) {
            const std::vector<u8> page0 = At(got, d, s.bmpPhy + c, 0);
            ASSERT_EQ(page0.size(), g.PageBytes()) << "copy " << c;
            const BmpView v = ReadBmp(page0, mainBytes, g.data_width == 16);
            EXPECT_TRUE(v.signature);
            EXPECT_TRUE(v.parity);
            EXPECT_TRUE(v.fillers);
            EXPECT_TRUE(v.spareErased);
            EXPECT_EQ(v.copyFlag, c ? 0xFFFF : 0x0000);
            EXPECT_EQ(v.A(), 256u - kReserve);
            EXPECT_EQ(v.B(), blockBytes);  // below 32 KB: the byte count
            EXPECT_EQ(v.D(), kReserve);
            EXPECT_EQ(v.pageCode, mainBytes <= 512 ? 512 : 2048);
            EXPECT_EQ(v.entries, ExpectedEntries(s, mainBytes));
            // The map's own entries lead back to the replacement blocks.
            for (u32 i = 0; i < v.entries.size(); i++)
                if (v.entries[i] != kFree && (v.entries[i] & kRepl)) {
                    const u32 bad = v.entries[i] & 0x7FFFFFFF;
                    EXPECT_EQ(At(got, d, kTop - i, 1), fx.ImagePage(bad, 1)) << "entry " << i;
                }
            for (u32 p = 1; p < g.pages_per_block; p++) {
                const std::vector<u8> rest = At(got, d, s.bmpPhy + c, p);
                EXPECT_TRUE(!rest.empty() && std::all_of(rest.begin(), rest.end(), [](u8 x) { return x == 0xFF; }))
                    << "copy " << c << " page " << p;
            }
            copies[c] = v;
        }
        EXPECT_TRUE(copies[0].SameRecords(copies[1]));
    }
    // The bad reserve blocks, by socket index and map entry.
    EXPECT_TRUE(LogHas(host, "RBA area bad blocks - Skt:1 Index:0"));
    EXPECT_TRUE(LogHas(host, "RBA area bad blocks - Skt:2 Index:1"));
    EXPECT_TRUE(LogHas(host, "RBA area bad blocks - Skt:3 Index:4"));
}

INSTANTIATE_TEST_SUITE_P(Geometries, DatalightV3GeoTest, ::testing::Values(kX16, kLarge8, kSmall8),
                         [](const ::testing::TestParamInfo<SchemeGeometry>& i) {
                             std::string n = i.param.name;
                             std::replace(n.begin(), n.end(), '+', '_');
                             return n;
                         });

// Header of a 4096-block x16 part with 2048-byte pages: R = 96, A = 4000,
// B = 17 (128 KB blocks), D = 96, in the page image and pair-exchanged in
// the buffer the programmer gets.
TEST_F(DatalightV3Test, HeaderOfTheFourThousandBlockPart) {
    SchemeFixture& fx = Make({"x16_4096", 4096, 4096, 64, 8, 1024, 32, 16}, false);
    fx.Build(76);
    ASSERT_FALSE(fx.PowerUp({}));
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
    ImagePageInfo slice{};
    fx.scheme()->PageDataGet(4000, 0, mode, data, slice);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    ASSERT_NE(data[0], nullptr);
    EXPECT_EQ(std::vector<u8>(data[0] + 8, data[0] + 16), (std::vector<u8>{0x0F, 0xA0, 0x80, 0x00, 0x80, 0x11, 0x00, 0x00}));
    const BmpView v = ReadBmp(std::vector<u8>(data[0], data[0] + 2112), 2048, true);
    EXPECT_EQ(v.a, 0x80000FA0u);
    EXPECT_EQ(v.b, 0x8011);
    EXPECT_EQ(v.d, 0x8060);
    EXPECT_EQ(v.pageCode, 2048);
    EXPECT_EQ(v.entries.size(), 504u);
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(4001, phys);
    for (int d = 0; d < 4; d++) EXPECT_EQ(phys[d], 4095u);
    EXPECT_TRUE(LogHas(host, "Max user data size = " + std::to_string(2112ull * 4000 * 64) + " bytes"));
}

// Initialize: the program list gets the two BMP blocks, a 16-bit device the
// special mark program, an 8-bit device none.
TEST_F(DatalightV3Test, InitializeSelectsTheBmpBlocksAndTheMarkProgram) {
    SchemeFixture& fx = Make(kX16);
    for (u32 b = 0; b < 256; b++) host.SetBlockEnabled(BLK_LIST_PROGRAM, b, false);
    const size_t outstanding = host.HostMemOutstanding();
    fx.Build(76);
    for (u32 b = 0; b < 24; b++) EXPECT_EQ(host.BlockEnabled(BLK_LIST_PROGRAM, b), b == 18 || b == 19) << b;
    EXPECT_EQ(host.commits, 1);
    ASSERT_TRUE(fx.scheme()->HasSpecialBBmark());
    const u16* m = fx.scheme()->GetSpecialBBmark();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::vector<u16>(m, m + 7), (std::vector<u16>{3, 0, 3, 0, 0, 0, 15}));
    EXPECT_TRUE(LogHas(host, "Max user data size = " + std::to_string(2112 * 18 * 4) + " bytes"));
    fx.Destroy();
    EXPECT_EQ(host.HostMemOutstanding(), outstanding);

    SchemeFixture& fx8 = Make(kLarge8);
    fx8.Build(76);
    EXPECT_FALSE(fx8.scheme()->HasSpecialBBmark());
    EXPECT_EQ(fx8.scheme()->GetSpecialBBmark(), nullptr);
}

// A socket with more bad blocks than the reserve serves beside the two
// copies (R - 1 = 5 here) is failed alone, with the reserve text naming its
// count and DUT number; it gets no BMP page and no replacement, while the
// other sockets are built. With R - 2 a socket is still served.
TEST_F(DatalightV3Test, ReserveTooSmallFailsOnlyThatSocket) {
    SchemeFixture& fx = Make(kLarge8);
    fx.Build(76);
    BadLists bad = Lists();
    bad[1] = {1, 3, 5, 7, 9};        // R - 1
    bad[3] = {1, 3, 5, 7};           // R - 2
    ASSERT_FALSE(fx.PowerUp(bad));
    EXPECT_TRUE(host.errors.empty());
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host.failures[0].dutMask, 0x2);
    EXPECT_EQ(host.failures[0].address, 0u);
    EXPECT_EQ(host.failures[0].expected, 1);
    EXPECT_TRUE(LogHas(host, "Reserved block array too small, need:5 blocks on DUT2 \n"));

    const auto phys = fx.TranslateAll();
    for (u32 b : bad[1]) EXPECT_EQ(phys[1][b], 0xFFFFFFFFu) << b;
    EXPECT_EQ(phys[1][18], 0xFFFFFFFFu);
    EXPECT_EQ(phys[1][19], 0xFFFFFFFFu);
    EXPECT_EQ(phys[1][2], 2u);
    EXPECT_EQ(phys[3][1], 253u);
    EXPECT_EQ(phys[3][7], 250u);
    const Sockets got = fx.ProgramAll();
    for (u32 b = 250; b <= kTop; b++) EXPECT_TRUE(At(got, 1, b, 0).empty()) << b;
    EXPECT_EQ(ReadBmp(At(got, 0, 254, 0), 2048, false).entries, ExpectedEntries(kSockets[0], 2048));
    EXPECT_EQ(ReadBmp(At(got, 2, 252, 0), 2048, false).entries, ExpectedEntries(kSockets[2], 2048));
    std::vector<u32> full(504, kFree);
    full[0] = full[1] = kCopy;
    full[2] = kRepl | 1, full[3] = kRepl | 3, full[4] = kRepl | 5, full[5] = kRepl | 7;
    EXPECT_EQ(ReadBmp(At(got, 3, 254, 0), 2048, false).entries, full);

    // The host stops the job at the failure.
    host.SetDutFailAnswer(0);
    EXPECT_TRUE(fx.PowerUp(bad));
}

// More bad blocks than the lists hold: the base's text, then the reserve
// text with the count the list keeps (R); still no class-553 report.
TEST_F(DatalightV3Test, MoreBadBlocksThanTheListHolds) {
    SchemeFixture& fx = Make(kSmall8);
    fx.Build(76);
    BadLists bad;
    for (u32 b = 1; b < 12; b++) bad[2].push_back(b);
    ASSERT_FALSE(fx.PowerUp(bad));
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(LogHas(host, "To many bad blocks on Skt2, need:8 blocks"));
    EXPECT_TRUE(LogHas(host, "Reserved block array too small, need:6 blocks on DUT3 \n"));
    for (const auto& f : host.failures) EXPECT_EQ(f.dutMask, 0x4);
    EXPECT_FALSE(host.failures.empty());
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(18, phys);
    EXPECT_EQ(phys[2], 0xFFFFFFFFu);
    EXPECT_EQ(phys[0], 254u);
}

// Bad blocks inside the reserve: each one's entry and log line; when they
// leave no two adjacent free blocks for the copies, that socket is failed
// with the no-room text instead of having its copies written over them.
TEST_F(DatalightV3Test, BadReserveBlocksAndNoRoomForTheCopies) {
    SchemeFixture& fx = Make(kX16);
    fx.Build(76);
    BadLists bad = Lists();
    bad[0] = {255, 253, 251};  // free 254, 252, 250: no adjacent pair
    bad[2] = {4, 252, 253};    // pair 255/254, replacement 251
    ASSERT_FALSE(fx.PowerUp(bad));
    EXPECT_TRUE(host.errors.empty());
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].dutMask, 0x1);
    EXPECT_TRUE(LogHas(host, "Reserved block array has no room for BMP copies on DUT1 \n"));
    for (const char* l : {"RBA area bad blocks - Skt:0 Index:0", "RBA area bad blocks - Skt:0 Index:2",
                          "RBA area bad blocks - Skt:0 Index:4", "RBA area bad blocks - Skt:2 Index:2",
                          "RBA area bad blocks - Skt:2 Index:3"})
        EXPECT_TRUE(LogHas(host, l)) << l;
    const Sockets got = fx.ProgramAll();
    for (u32 b = 250; b <= kTop; b++)
        for (u32 p = 0; p < 4; p++) EXPECT_TRUE(At(got, 0, b, p).empty()) << b;
    const BmpView v = ReadBmp(At(got, 2, 254, 0), 2048, true);
    EXPECT_EQ(v.entries[0], kCopy);
    EXPECT_EQ(v.entries[1], kCopy);
    EXPECT_EQ(v.entries[2], kBad);
    EXPECT_EQ(v.entries[3], kBad);
    EXPECT_EQ(v.entries[4], kRepl | 4);
    EXPECT_EQ(At(got, 2, 251, 2), fx.ImagePage(4, 2));
    // The other sockets as usual.
    EXPECT_EQ(ReadBmp(At(got, 1, 253, 0), 2048, true).entries, ExpectedEntries(kSockets[1], 2048));
}

// Out of the reserve on the way to the replacements (reachable only through
// the allocation itself): that socket's answer is "no block", with the log
// line, never a report that ends every socket.
TEST_F(DatalightV3Test, ReserveExhaustedInTheAllocation) {
    SchemeFixture& fx = Make(kLarge8);
    fx.Build(76);
    fx.scheme()->NewDevicesNotify();
    for (u32 b = 1; b <= 5; b++) fx.scheme()->ReportBadBlock(0x1, b);  // R - 1, past the count check
    std::vector<u32> map(504, 0);
    EXPECT_EQ(Scheme()->BlockMapGenerate(0, map.data(), true), BBMgrDatalight_v3::kNoBlock);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(LogHas(host, "BlockMapGenerate found too many blocks!\n"));
    // Four fit: the upper copy block is the top one.
    fx.scheme()->NewDevicesNotify();
    for (u32 b = 1; b <= 4; b++) fx.scheme()->ReportBadBlock(0x1, b);
    EXPECT_EQ(Scheme()->BlockMapGenerate(0, map.data(), true), kTop);
    EXPECT_EQ(map[5], kRepl | 4);
}

// Configurations refused at Initialize, each with class 553 and its text.
struct InitCase {
    const char* name;
    SchemeGeometry geo;
    const char* msg;
};
class DatalightV3InitTest : public DatalightV3Test, public ::testing::WithParamInterface<InitCase> {};

TEST_P(DatalightV3InitTest, RefusedWithItsText) {
    SchemeFixture& fx = Make(GetParam().geo);
    const size_t outstanding = host.HostMemOutstanding();
    HostError e = Raised([&] { fx.Build(76); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    EXPECT_EQ(e.msg, GetParam().msg);
    EXPECT_EQ(fx.scheme(), nullptr);
    EXPECT_EQ(host.HostMemOutstanding(), outstanding);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatalightV3InitTest,
    ::testing::Values(
        InitCase{"ImageLargerThanDevice", Geo("x8", 2048, 64, 8, 256, 257), "Image blks exceed device blks"},
        InitCase{"ImageSmallerThanReserve", Geo("x8", 2048, 64, 8, 256, 5), "Image blks (5) fewer than reserved blks (6)"},
        InitCase{"NoReserveOnSmallDevice", Geo("x8", 2048, 64, 8, 64, 32),
                 "Device of 64 blocks has 1 reserved blocks, at least 3 needed for the BMP copies"},
        InitCase{"ReserveBeyondTheMap", Geo("x8", 512, 16, 8, 5200, 100),
                 "Reserved area of 121 blocks exceeds the 120 entries of the block map"}),
    [](const ::testing::TestParamInfo<InitCase>& i) { return std::string(i.param.name); });

// An image larger than the area below the reserve: its top R blocks make
// way for the copies; the image equal to the reserve has only the copies.
TEST_F(DatalightV3Test, ImageSizesAroundTheReserve) {
    SchemeFixture& fx = Make(Geo("x8", 2048, 64, 8, 256, 256));
    fx.Build(76);
    EXPECT_EQ(fx.scheme()->NumBlocksProgGet(), 252u);
    ASSERT_FALSE(fx.PowerUp(Lists()));
    const auto phys = fx.TranslateAll();
    EXPECT_EQ(phys[3][249], 249u);
    EXPECT_EQ(phys[3][250], 254u);
    EXPECT_EQ(phys[3][17], 250u);
    fx.Destroy();

    SchemeFixture& fx2 = Make(Geo("x8", 2048, 64, 8, 256, 6));
    fx2.Build(76);
    EXPECT_EQ(fx2.scheme()->NumBlocksProgGet(), 2u);
    ASSERT_FALSE(fx2.PowerUp({}));
    const Sockets got = fx2.ProgramAll();
    EXPECT_TRUE(ReadBmp(At(got, 0, 254, 0), 2048, false).signature);
    EXPECT_TRUE(ReadBmp(At(got, 0, 255, 0), 2048, false).signature);
    EXPECT_EQ(got[0].pages.size(), 8u);
}

// BMP blocks outside the two copies, and the host out of memory for the map.
TEST_F(DatalightV3Test, PageOutsideTheCopiesAndNoMemoryForTheMap) {
    SchemeFixture& fx = Make(kLarge8);
    fx.Build(76);
    ASSERT_FALSE(fx.PowerUp({}));
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
    ImagePageInfo slice = fx.WholeSlice();
    fx.scheme()->PageDataGet(19, 3, mode, data, slice);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    ASSERT_NE(data[0], nullptr);
    EXPECT_TRUE(std::all_of(data[0], data[0] + 2112, [](u8 x) { return x == 0xFF; }));
    HostError e = Raised([&] { fx.scheme()->PageDataGet(20, 0, mode, data, slice); });
    EXPECT_EQ(e.errClass, ERR_ASSERT);
    EXPECT_EQ(e.msg, "assert failed: bmp_copy<2 && bmp_copy>=0");

    const size_t outstanding = host.HostMemOutstanding();
    host.FailHostMemAfter(host.CallCount("HostMemAlloc") + 1);
    e = Raised([&] { fx.PowerUp({}); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    EXPECT_EQ(e.msg, "Malloc is not successful.");
    host.FailHostMemAfter(0);
    EXPECT_EQ(host.HostMemOutstanding(), outstanding);
}

// Parity bits, size codes and the page builder of the shared BMP piece.
TEST_F(DatalightV3Test, ParityBitsAndSizeCodes) {
    EXPECT_EQ(FlashFxBmp::InsertParityBit((u32)4000, 31), 0x80000FA0u);
    EXPECT_EQ(FlashFxBmp::InsertParityBit((u32)3839, 31), 3839u);  // eleven one bits
    EXPECT_EQ(FlashFxBmp::InsertParityBit((u16)0xFFFF, 15), 0x7FFF);
    EXPECT_EQ(FlashFxBmp::InsertParityBit((u16)0, 15), 0x8000);
    EXPECT_EQ(FlashFxBmp::InsertParityBit((u16)0, 15, false), 0x0000);
    EXPECT_EQ(FlashFxBmp::InsertParityBit((u16)1, 0, false), 0x0000);
    EXPECT_EQ(FlashFxBmp::InsertParityBit((u16)2, 0, false), 0x0003);
    for (u32 bit : {16u, 40u}) {
        HostError e = Raised([&] { FlashFxBmp::InsertParityBit((u16)1, bit); });
        EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
        EXPECT_EQ(e.msg, "parity bit location invalid");
    }
    HostError e = Raised([&] { FlashFxBmp::InsertParityBit((u32)1, 32); });
    EXPECT_EQ(e.msg, "parity bit location invalid");

    const std::pair<u32, u32> codes[] = {{16384, 16384}, {32768, 15},   {65536, 16},     {131072, 17},
                                         {262144, 18},   {524288, 19},  {1048576, 20},   {2097152, 21},
                                         {49152, 49152}, {4194304, 4194304}};
    for (auto& c : codes) EXPECT_EQ(FlashFxBmp::BlockSizeCode(c.first), c.second) << c.first;
    EXPECT_EQ(FlashFxBmp::PageSizeCode(512), 512);
    EXPECT_EQ(FlashFxBmp::PageSizeCode(4096), 2048);
    EXPECT_EQ(FlashFxBmp::MapEntries(512), 120u);
    EXPECT_EQ(FlashFxBmp::MapEntries(4096), 1016u);
    EXPECT_EQ(FlashFxBmp::ReserveBlocks(4096), 96u);

    // A block size above 32 KB that is no power of two: its upper bits are
    // not stored but count for the parity (three of them: bit 15 stays clear).
    const FlashFxBmp::Header h = FlashFxBmp::StandardHeader(1024, 24, 0x70000, 2048);
    EXPECT_EQ(h.b, 0x0000);
}

TEST_F(DatalightV3Test, RegistryRow) {
    ExpectRegistryRow(76, "Datalight FlashFX Pro 3.0", "..\\BBMgr_Datalight_v3",
                      &BBMgrDatalight_v3::Construct);
}

}  // namespace
