// Schemes 108 "Monahans BBM" and 201 "Monahans with AtmelECC" through the
// scheme interface: the NR table of each socket, the replacements, the
// spare codes of the table page, the reserve, and the option checks.
#include <cstring>

#include "ecc/Hamming.h"
#include "tests/bbm_schemes/tables/relocation/RelocTestUtil.h"

using namespace reloc_test;

namespace {

constexpr u32 kMon = 108;
constexpr u32 kAtmel = 201;

class Monahans : public LmTestEnv {
protected:
    // The table page (last page of block 0) each socket receives.
    std::array<Bytes, 4> TablePages(SchemeFixture& f) {
        ImagePageInfo slice = f.WholeSlice();
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        const u32 last = f.geometry().pages_per_block - 1;
        f.scheme()->PageDataGet(0, last, mode, data, slice);
        EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
        std::array<Bytes, 4> out;
        for (int d = 0; d < 4; ++d)
            if (data[d]) out[d].assign(data[d], data[d] + f.geometry().PageBytes());
        return out;
    }
};

struct NrCase {
    const char* name;
    std::vector<u32> bad;
    std::vector<std::pair<u32, u32>> moves;  // logical -> physical
    Bytes head;                              // table bytes as an 8-bit device holds them
};

}  // namespace

// Known lists: 16 reserved blocks on a 4096-block device, on the
// 8-bit part and (each 16-bit word's bytes exchanged) on the x16 part.
TEST_F(Monahans, KnownListsGiveTheirTablesAndReplacements) {
    const std::vector<NrCase> cases = {
        {"no bad blocks", {}, {{5, 5}, {4079, 4079}}, {0x4E, 0x52, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"blocks 5 and 300",
         {5, 300},
         {{5, 4095}, {300, 4094}, {6, 6}},
         {0x4E, 0x52, 0x02, 0x00, 0x05, 0x00, 0xFF, 0x0F, 0x2C, 0x01, 0xFE, 0x0F, 0xFF, 0xFF}},
        {"blocks 5, 300 and 4095",
         {5, 300, 4095},
         {{5, 4094}, {300, 4093}},
         {0x4E, 0x52, 0x03, 0x00, 0x05, 0x00, 0xFE, 0x0F, 0x2C, 0x01, 0xFD, 0x0F, 0xFF, 0x0F, 0xFF, 0xFF}},
    };
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(4096, 8, 80), SchemeGeometries::X16(4096, 8, 80)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(g.name + " / " + c.name);
            host.SetOption("MON: Number of Reserved blocks", 16);
            SchemeFixture f(host, g);
            f.Build(kMon);
            f.MakeImage();
            ASSERT_FALSE(f.PowerUp({{c.bad, c.bad, {}, c.bad}}));
            for (const auto& m : c.moves) {
                u32 phys[4];
                f.scheme()->BlockNumTranslate(m.first, phys);
                EXPECT_EQ(m.second, phys[0]) << "logical " << m.first;
                EXPECT_EQ(m.first, phys[2]) << "DUT 3 has no bad blocks";
            }
            const auto pages = TablePages(f);
            const bool x16 = g.data_width == 16;
            const Bytes expect = x16 ? BytePairsSwapped(c.head) : c.head;
            ASSERT_EQ(g.PageBytes(), pages[0].size());
            EXPECT_EQ(expect, Bytes(pages[0].begin(), pages[0].begin() + (long)expect.size()));
            const NrTable t = DecodeNr(pages[0], x16, 16);
            EXPECT_TRUE(t.signature);
            EXPECT_EQ(c.bad.size(), t.count);
            EXPECT_TRUE(t.padErased);
            // From byte 4 + 4 x 16 on, the page is the image's own.
            const Bytes img = f.ImagePage(0, g.pages_per_block - 1);
            EXPECT_TRUE(std::equal(img.begin() + 68, img.end(), pages[0].begin() + 68));
            EXPECT_EQ(0, DecodeNr(pages[2], x16, 16).count);
        }
    }
}

// More bad blocks than the reserve on one socket: that socket fails with
// the scheme's text and keeps the logical numbers; the others get their
// tables and replacements. A host that stops makes the detection fail.
TEST_F(Monahans, TooManyBadBlocksFailOnlyThatSocket) {
    host.SetOption("MON: Number of Reserved blocks", 3);
    SchemeFixture f(host, SchemeGeometries::Large8(32, 24, 4));
    f.Build(kMon);
    f.MakeImage();
    const BadLists bad = {{{4}, {3, 5, 9, 12}, {}, {2, 30}}};
    EXPECT_FALSE(f.PowerUp(bad));
    EXPECT_TRUE(LogHas(host, "Found too many bad blocks: 4, on DUT3, max allowed is 3 \n"));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
    EXPECT_EQ(0x02, host.failures[0].dutMask);
    EXPECT_EQ(0u, host.failures[0].address);
    EXPECT_EQ(1, host.failures[0].expected);

    SetActiveDuts(host, 0xD);  // the host parks the failed socket
    u32 phys[4];
    f.scheme()->BlockNumTranslate(5, phys);
    EXPECT_EQ(5u, phys[1]);
    f.scheme()->BlockNumTranslate(4, phys);
    EXPECT_EQ(31u, phys[0]);
    EXPECT_EQ(4u, phys[1]);
    f.scheme()->BlockNumTranslate(2, phys);
    EXPECT_EQ(31u, phys[3]);  // 30 is bad: the lowest bad block takes 31
    const auto pages = TablePages(f);
    EXPECT_TRUE(pages[1].empty()) << "no table page for the failed socket";
    const NrTable t4 = DecodeNr(pages[3], false, 3);
    EXPECT_EQ((std::vector<std::pair<u32, u32>>{{2, 31}, {30, 0xFFFF}}), t4.entries);

    // Stop answer: no replacements of the earlier devices survive.
    host.SetDutFailAnswer(0);
    host.failures.clear();
    EXPECT_TRUE(f.PowerUp(bad));
    EXPECT_TRUE(f.PowerUp({{{0, 4}, {}, {}, {}}}));  // the base's block-0 check stops
    f.scheme()->BlockNumTranslate(0, phys);
    EXPECT_EQ(0u, phys[0]) << "the replacement of the earlier list's record 0";
}

// The top reserved blocks are taken out of program, verify and blank check.
TEST_F(Monahans, ReserveIsDeselected) {
    host.SetOption("MON: Number of Reserved blocks", 5);
    SchemeFixture f(host, SchemeGeometries::X16(32, 32, 4));
    f.Build(kMon);
    EXPECT_EQ(27u, f.scheme()->NumBlocksProgGet());
    EXPECT_EQ(27u, f.scheme()->NumBlocksReadGet());
    for (u32 b = 0; b < 32; ++b) EXPECT_EQ(b < 27, host.BlockEnabled(BLK_LIST_PROGRAM, b) != 0) << b;
}

// Options and geometry that the scheme refuses, each with its text.
TEST_F(Monahans, RefusesOptionsAndGeometry) {
    struct Case {
        const char* name;
        SchemeGeometry geo;
        std::vector<std::pair<std::string, u32>> options;
        const char* msg;
    };
    const std::vector<Case> cases = {
        {"16-byte spare", SchemeGeometries::Small8(32, 24, 4), {{"MON: Number of Reserved blocks", 4}},
         "Only Large page devices supportted by this BBM now"},
        {"no reserve option", SchemeGeometries::Large8(32, 24, 4), {},
         "Missed Special Feature 'MON: Number of Reserved blocks'"},
        {"reserve above the device", SchemeGeometries::Large8(32, 24, 4), {{"MON: Number of Reserved blocks", 33}},
         "the value of 'MON: Number of Reserved blocks' is over range!"},
        {"table beyond the page", SchemeGeometries::Large8(4096, 8, 4), {{"MON: Number of Reserved blocks", 511}},
         "No Enough space for the BB table\n"},
        // The reserve below the next block would overlap image blocks.
        {"reserve over the image", SchemeGeometries::Large8(32, 24, 4),
         {{"MON: Number of Reserved blocks", 6}, {"MON: Next Block of Reserved Area", 29}},
         "the value of 'MON: Next Block of Reserved Area' is over range!"},
        {"next block beyond the device", SchemeGeometries::Large8(32, 24, 4),
         {{"MON: Number of Reserved blocks", 6}, {"MON: Next Block of Reserved Area", 33}},
         "the value of 'MON: Next Block of Reserved Area' is over range!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.ClearOption("MON: Number of Reserved blocks");
        host.ClearOption("MON: Next Block of Reserved Area");
        for (const auto& o : c.options) host.SetOption(o.first, o.second);
        SchemeFixture f(host, c.geo);
        EXPECT_HOST_ERROR(f.Build(kMon), ERR_ALGO_FAIL, c.msg);
    }
}

// A reserve that ends below the device end: replacements come from below
// that block, and a reserve that starts exactly at the image end passes.
TEST_F(Monahans, NextBlockOfReservedAreaMovesTheReserve) {
    host.SetOption("MON: Number of Reserved blocks", 4);
    host.SetOption("MON: Next Block of Reserved Area", 28);
    SchemeFixture f(host, SchemeGeometries::Large8(32, 24, 4));
    f.Build(kMon);
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp({{{3, 26}, {}, {}, {}}}));
    u32 phys[4];
    f.scheme()->BlockNumTranslate(3, phys);
    EXPECT_EQ(27u, phys[0]);
    const NrTable t = DecodeNr(TablePages(f)[0], false, 4);
    // 26 lies in the reserve 24..27: its entry has no replacement.
    EXPECT_EQ((std::vector<std::pair<u32, u32>>{{3, 27}, {26, 0xFFFF}}), t.entries);
}

// The 6-byte code of each sector at spare bytes 40-63, in the byte order
// of the bus; without "Spare area" the image's spare bytes stay.
TEST_F(Monahans, TablePageSpareCodes) {
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(32, 24, 4), SchemeGeometries::X16(32, 24, 4)}) {
        for (u32 spare : {0u, 1u}) {
            SCOPED_TRACE(g.name + (spare ? " with codes" : " without codes"));
            host.SetOption("MON: Number of Reserved blocks", 4);
            host.SetOption("Spare area", spare);
            SchemeFixture f(host, g);
            f.Build(kMon);
            f.MakeImage();
            ASSERT_FALSE(f.PowerUp({{{7}, {}, {}, {}}}));
            const Bytes page = TablePages(f)[0];
            const Bytes img = f.ImagePage(0, 63);
            const bool x16 = g.data_width == 16;
            for (u32 s = 0; s < 4; ++s) {
                u8 e[6];
                ECC_Monahans_6BYTE(page.data() + 512 * s, e, x16 ? 2 : 1);
                for (u32 i = 0; i < 6; ++i) {
                    const u32 at = 2048 + 40 + 6 * s + i;
                    const u8 want = spare ? e[x16 ? (i ^ 1) : i] : img[at];
                    EXPECT_EQ(want, page[at]) << "sector " << s << " byte " << i;
                }
            }
            EXPECT_TRUE(std::equal(img.begin() + 2048, img.begin() + 2088, page.begin() + 2048));
        }
    }
}

// Force fill: pages 40-62 of block 0 are not programmed; page 39 and the
// other blocks are. Page and block ranges are class 40.
TEST_F(Monahans, ForceFillAndPageRanges) {
    host.SetOption("MON: Number of Reserved blocks", 4);
    host.SetOption("MON: Force filling FF to reserved bad block tables", 1);
    SchemeFixture f(host, SchemeGeometries::Large8(32, 24, 4));
    f.Build(kMon);
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp({}));
    const auto sockets = f.ProgramAll();
    for (u32 p = 0; p < 64; ++p)
        EXPECT_EQ(p < 40 || p == 63, sockets[0].pages.count({0, p}) == 1) << "page " << p;
    EXPECT_EQ(64u, [&] {
        u32 n = 0;
        for (u32 p = 0; p < 64; ++p) n += (u32)sockets[0].pages.count({1, p});
        return n;
    }());
    ImagePageInfo slice = f.WholeSlice();
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4];
    EXPECT_HOST_ERROR(f.scheme()->PageDataGet(24, 0, mode, data, slice), ERR_OUT_OF_RANGE, nullptr);
    EXPECT_HOST_ERROR(f.scheme()->PageDataGet(0, 64, mode, data, slice), ERR_OUT_OF_RANGE, nullptr);
    f.Destroy();
    EXPECT_NE(std::string::npos, RamlogText().find("BBMgr_Monahans: dtor\n"));
}

// Scheme 201: two 3-byte codes per sector; on the x16 part the option
// "ECC Byte Swap Enable" keeps the code bytes in order instead of
// exchanging each pair. Erased sectors give erased code bytes.
TEST_F(Monahans, AtmelCodeAndItsByteOrder) {
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(32, 24, 4), SchemeGeometries::X16(32, 24, 4)}) {
        std::array<Bytes, 2> spares;
        for (u32 swap : {0u, 1u}) {
            SCOPED_TRACE(g.name + " swap " + std::to_string(swap));
            host.SetOption("MON: Number of Reserved blocks", 4);
            host.SetOption("Spare area", 1);
            host.SetOption("ECC Byte Swap Enable", swap);
            SchemeFixture f(host, g);
            f.Build(kAtmel);
            // An image whose table page is erased past the table.
            Bytes image((size_t)24 * 64 * g.PageBytes(), 0xFF);
            host.SetImage(image);
            ImagePageInfo slice{};
            slice.beg_data_p = image.data();
            slice.end_data_p = image.data() + image.size() - 1;
            slice.num_blks = 24;
            slice.kind = IMAGE_PAGE_KIND_BUFFER;
            slice.stream_addr = ~0ull;
            ASSERT_FALSE(f.PowerUp({}));
            BadBlockMgr::DATA_MODE_E mode;
            u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
            f.scheme()->PageDataGet(0, 63, mode, data, slice);
            ASSERT_NE(nullptr, data[0]);
            const Bytes page(data[0], data[0] + g.PageBytes());
            u8 e[6];
            ECC_Monahans_2_3BByte(page.data(), e);
            const bool pairSwap = g.data_width == 16 && !swap;
            for (u32 i = 0; i < 6; ++i) EXPECT_EQ(e[pairSwap ? (i ^ 1) : i], page[2048 + 40 + i]) << i;
            for (u32 i = 46; i < 64; ++i) EXPECT_EQ(0xFF, page[2048 + i]) << "erased sectors, byte " << i;
            spares[swap].assign(page.begin() + 2048 + 40, page.end());
            f.Destroy();
            EXPECT_NE(std::string::npos, RamlogText().find("BBMgr_Monahans_AtmelECC: dtor\n"));
        }
        if (g.data_width == 16)
            EXPECT_EQ(BytePairsSwapped(spares[0]), spares[1]);
        else
            EXPECT_EQ(spares[0], spares[1]);
    }
}
