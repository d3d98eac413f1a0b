// Scheme 174 "Motorola NAND" through the scheme interface: the replacement
// area, the five table blocks with their markers, two-bit tables,
// replacement entries and sector codes, the special mark array and the
// refusals.
#include "bbm_schemes/tables/BBMgr_Motorola_NAND.h"
#include "tests/bbm_schemes/tables/MotorolaTables.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;

namespace {

typedef std::vector<u8> Bytes;

class MotorolaNand : public LmTestEnv {
protected:
    // The pages of table block `logical` for DUT d, from page 0 on.
    static std::vector<Bytes> TablePages(SchemeFixture& f, u32 logical, int d, u32 pages) {
        std::vector<Bytes> r;
        ImagePageInfo none{};
        for (u32 p = 0; p < pages; ++p) {
            BadBlockMgr::DATA_MODE_E mode;
            u8* data[4] = {};
            f.scheme()->PageDataGet(logical, p, mode, data, none);
            EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
            r.push_back(Bytes(data[d], data[d] + f.geometry().PageBytes()));
        }
        return r;
    }
};

}  // namespace

TEST_F(MotorolaNand, Registration) {
    ExpectRegistryRow(174, "Motorola NAND", "..\\BBMgr_Motorola_NAND", &BBMgr_Motorola_NAND::Construct);
}

// 4096 blocks, limit 80: bad blocks 10 and 20 take the area's first blocks
// 4011 and 4012 (entries 0 and 1); with 4011 bad as well they take 4012 and
// 4013, and 4011 gets none.
TEST_F(MotorolaNand, ReplacementsOnTheWholeDevice) {
    struct Row {
        std::vector<u32> bad;
        std::map<u32, u32> phys, entries;
    } rows[] = {
        {{10, 20}, {{10, 4011}, {20, 4012}}, {{10, 0}, {20, 1}}},
        {{10, 20, 4011}, {{10, 4012}, {20, 4013}}, {{10, 1}, {20, 2}}},
    };
    const SchemeGeometry g = SchemeGeometries::Large8(4096, 4096, 80);
    for (const Row& r : rows) {
        SchemeFixture f(host, g);
        f.Build(174);
        ASSERT_FALSE(f.PowerUp({{r.bad, {}, {}, {}}}));
        EXPECT_EQ(4016u, f.scheme()->NumBlocksProgGet());
        for (const auto& e : r.phys) {
            u32 phys[4];
            f.scheme()->BlockNumTranslate(e.first, phys);
            EXPECT_EQ(e.second, phys[0]) << e.first;
            EXPECT_EQ(e.first, phys[1]);
        }
        auto* s = static_cast<BBMgr_Motorola_NAND*>(f.scheme());
        EXPECT_EQ(5u, s->m_BBMPages);
        EXPECT_EQ(1u, s->m_BBTPages);
        EXPECT_EQ(r.entries, MotorolaBbmEntries(TablePages(f, 4015, 0, 5), 2048, false, 4096));
        const std::set<u32> bad(r.bad.begin(), r.bad.end());
        EXPECT_EQ(bad, MotorolaBbtBad(TablePages(f, 4011, 0, 1), 2048, false, 4096));
    }
}

// Every DUT's five table blocks on both layouts: markers on page 0 with
// spare byte 1 cleared, the two-bit table in the three BBT copies, the
// entries in the two BBM copies, the codes of every table page; pages past
// a table are blank. The image blocks at their places, the table blocks
// on the highest good blocks (the top block bad moves them down).
TEST_F(MotorolaNand, TableBlocksPerDut) {
    const BadLists bad = {{{}, {31}, {3, 9, 24}, {0x14, 30, 29}}};
    const char* const markers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(32, 32, 4), SchemeGeometries::X16(32, 32, 4)}) {
        SCOPED_TRACE(g.name);
        const bool x16 = g.data_width == 16;
        const u32 main = g.MainBytes();
        SchemeFixture f(host, g);
        f.Build(174);
        f.MakeImage();
        ASSERT_FALSE(f.PowerUp(bad));
        for (u32 b = 28; b < 32; ++b) {
            EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
        }
        const auto sockets = f.ProgramAll();
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(d + 1);
            const MotorolaModel m = MotorolaPlace(bad[d], 32, 4);
            for (u32 L = 0; L < 23; ++L) {
                const u32 P = m.replacement.count(L) ? m.replacement.at(L) : L;
                EXPECT_EQ(f.ImagePage(L, 2), sockets[d].pages.at({P, 2}).data) << L;
            }
            const std::set<u32> badSet(bad[d].begin(), bad[d].end());
            std::map<u32, u32> entries;
            for (const auto& e : m.replacement) entries[e.first] = e.second - 23;
            for (u32 t = 0; t < 5; ++t) {
                SCOPED_TRACE(markers[t]);
                const u32 P = m.tableBlocks[t];
                const Bytes& p0 = sockets[d].pages.at({P, 0}).data;
                const MotorolaPage dp = DecodeMotorolaPage(p0, main, x16);
                EXPECT_EQ(markers[t], dp.marker);
                EXPECT_EQ(0, dp.spare1);
                EXPECT_TRUE(dp.codesOk);
                const std::vector<Bytes> pages = {p0};
                if (t < 3) {
                    EXPECT_EQ(badSet, MotorolaBbtBad(pages, main, x16, 32));
                } else {
                    EXPECT_EQ(entries, MotorolaBbmEntries(pages, main, x16, 32));
                }
                // One page per table here; the rest of the block is blank.
                EXPECT_EQ(Bytes(g.PageBytes(), 0xFF), sockets[d].pages.at({P, 1}).data);
                EXPECT_EQ(t + 23, sockets[d].pages.at({P, 1}).logical_block);
            }
            EXPECT_TRUE(sockets[d].rewrites.empty());
        }
    }
    // DUT 2's top block is bad: "fN0i" on block 30, "m1Bb" on block 26.
    SchemeFixture f(host, SchemeGeometries::Large8(32, 32, 4));
    f.Build(174);
    ASSERT_FALSE(f.PowerUp(bad));
    u32 phys[4];
    f.scheme()->BlockNumTranslate(23, phys);
    EXPECT_EQ((std::vector<u32>{31, 30, 31, 31}), std::vector<u32>(phys, phys + 4));
    f.scheme()->BlockNumTranslate(27, phys);
    EXPECT_EQ((std::vector<u32>{27, 26, 27, 25}), std::vector<u32>(phys, phys + 4));
}

// The sector code from its definition on a sector with a few bits set, in
// both types.
TEST_F(MotorolaNand, SectorCode) {
    const Bytes sector = oracle::RandomBytes(512, 11);
    for (int type : {1, 2}) {
        u8 out[3];
        BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(sector.data(), out, type);
        EXPECT_EQ(MotorolaSectorCode(sector.data(), type == 2), Bytes(out, out + 3)) << type;
    }
    Bytes one(512, 0);
    one[0] = 0x01;  // address 0: every E parity set
    u8 out[3];
    BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(one.data(), out, 1);
    EXPECT_EQ((Bytes{0xFF, 0x00, 0x0F}), Bytes(out, out + 3));
    BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(one.data(), out, 2);
    EXPECT_EQ((Bytes{0xF7, 0x08, 0x0F}), Bytes(out, out + 3));
}

// The special mark array by width and mark options.
TEST_F(MotorolaNand, SpecialMarkArray) {
    struct Row {
        const char* name;
        SchemeGeometry g;
        u32 valid, offset, masks;
        std::map<u32, u16> entries;  // the nonzero entries below 63
    } rows[] = {
        {"8-bit", SchemeGeometries::Large8(32, 32, 4), 0, 0, 0, {{0, 3}}},
        {"8-bit offset 4", SchemeGeometries::Large8(32, 32, 4), 1, 4, 0, {{0, 3}, {4, 3}}},
        {"x16", SchemeGeometries::X16(32, 32, 4), 0, 7, 1, {{0, 1}}},
        {"x16 offset 3", SchemeGeometries::X16(32, 32, 4), 1, 3, 0, {{0, 1}, {3, 1}}},
        {"x16 low bytes", SchemeGeometries::X16(32, 32, 4), 1, 3, 1, {{0, 3}, {3, 3}}},
        {"x16 high byte", SchemeGeometries::X16(32, 32, 4), 1, 0, 2, {{0, 5}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.SetOption("Special BB Mark Valid", r.valid);
        host.SetOption("Bad Block Marker Offset", r.offset);
        host.SetOption("Bad Block Mark Masks", r.masks);
        SchemeFixture f(host, r.g);
        f.Build(174);
        ASSERT_TRUE(f.scheme()->HasSpecialBBmark());
        const u16* a = f.scheme()->GetSpecialBBmark();
        std::map<u32, u16> got;
        for (u32 i = 0; i < 63; ++i)
            if (a[i]) got[i] = a[i];
        EXPECT_EQ(r.entries, got);
        EXPECT_EQ(15, a[63]);
    }
}

// More bad blocks than the limit on one socket fails it alone.
TEST_F(MotorolaNand, TooManyBadBlocksFailsThatSocket) {
    SchemeFixture f(host, SchemeGeometries::Large8(32, 32, 4));
    f.Build(174);
    EXPECT_FALSE(f.PowerUp({{{3}, {}, {4, 5, 6, 7, 8}, {}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(0x4, host.failures[0].dutMask);
    u32 phys[4];
    f.scheme()->BlockNumTranslate(3, phys);
    EXPECT_EQ(23u, phys[0]);
}

// Geometries and options the scheme refuses, the device of 8193 blocks at
// power-up.
TEST_F(MotorolaNand, Refusals) {
    struct Row {
        const char* name;
        SchemeGeometry g;
        u32 offset;  // "Bad Block Marker Offset" with the mark valid (none: ~0)
        u32 errClass;
        const char* msg;
    } rows[] = {
        {"image below the device", SchemeGeometries::Large8(32, 31, 4), ~0u, ERR_ALGO_UNSUPPORTED, nullptr},
        {"512+16 pages", SchemeGeometries::Small8(32, 32, 4), ~0u, ERR_ALGO_UNSUPPORTED, nullptr},
        {"offset 63 of 64 units", SchemeGeometries::Large8(32, 32, 4), 63, ERR_ALGO_FAIL,
         "the value of 'Bad Block Marker Offset' is over range!"},
        {"offset 62 of 64 units", SchemeGeometries::Large8(32, 32, 4), 62, 0, nullptr},
        {"offset 32 of 32 units", SchemeGeometries::X16(32, 32, 4), 32, ERR_ALGO_FAIL,
         "the value of 'Bad Block Marker Offset' is over range!"},
        {"offset 31 of 32 units", SchemeGeometries::X16(32, 32, 4), 31, 0, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.ClearOption("Special BB Mark Valid");
        host.ClearOption("Bad Block Marker Offset");
        if (r.offset != ~0u) {
            host.SetOption("Special BB Mark Valid", 1);
            host.SetOption("Bad Block Marker Offset", r.offset);
        }
        SchemeFixture f(host, r.g);
        const HostError e = Raised([&] { f.Build(174); });
        EXPECT_EQ(r.errClass, e.errClass) << e.msg;
        if (r.msg) {
            EXPECT_EQ(r.msg, e.msg);
        }
    }
    host.ClearOption("Special BB Mark Valid");
    host.ClearOption("Bad Block Marker Offset");
    {
        SchemeFixture f(host, SchemeGeometries::Large8(32, 32, 4));
        f.MutableParams().img_blocks = 33;
        EXPECT_HOST_ERROR(f.Build(174), ERR_ALGO_FAIL, "Image blks exceed device blks");
    }
    SchemeFixture f(host, SchemeGeometries::Large8(8193, 8193, 4));
    f.Build(174);
    EXPECT_HOST_ERROR(f.PowerUp({}), ERR_ALGO_FAIL, "BBM table is larger than one block");
    SchemeFixture g(host, SchemeGeometries::Large8(8192, 8192, 4));
    g.Build(174);
    EXPECT_FALSE(g.PowerUp({}));
}
