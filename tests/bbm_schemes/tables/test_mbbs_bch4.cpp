// Scheme 249 "Multi bad block scheme multi partition style" (the BCH-4
// table) through the scheme interface: boot groups in place, skipped
// partitions and the two table copies per socket, the physical page read
// back to its logical page here (signature, version, BCH-4 codes from an
// independent generator), the read-back that keeps the entries and raises
// the version, damaged pages, and the option refusals.
#include <map>
#include <random>
#include <set>

#include "bbm_schemes/tables/BBMgr_MBBS_MPF_BCH4.h"
#include "tests/bbm_schemes/tables/MbbsTablePage.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;
using namespace mbbs_test;

namespace {

constexpr u32 kId = 249;
constexpr u32 D = 32;

struct Part {
    u32 start, length, size;
};
void SetMbbs(SimHost& host, const std::vector<Part>& parts) {
    for (u32 i = 0; i < 16; ++i) {
        const std::string base = "ALG_MBBS: Partition " + std::to_string(i) + " ";
        for (const char* f : {"Start", "Length", "Size"}) host.ClearOption(base + f);
        if (i >= parts.size()) continue;
        host.SetOption(base + "Start", parts[i].start);
        host.SetOption(base + "Length", parts[i].length);
        host.SetOption(base + "Size", parts[i].size);
    }
}
// Boot partition 0 .. 5 (groups of three), then 6 .. 23 skipped.
const std::vector<Part> kParts = {{0, 3, 6}, {6, 12, 18}};
// DUT 1 a boot block and one of partition 1, DUT 2 the top two, DUT 3
// none, DUT 4 a boot block and a reserved block.
const BadLists kBad = {{{1, 9}, {30, 31}, {}, {4, 29}}};

std::vector<u32> TableBlocks(const std::vector<u32>& bad, u32 location = D - 1, u32 reserved = 4) {
    const std::set<u32> s(bad.begin(), bad.end());
    std::vector<u32> out;
    for (u32 i = 0; i < reserved && out.size() < 2; ++i)
        if (!s.count(location - i)) out.push_back(location - i);
    return out;
}

std::vector<SchemeGeometry> Geos() {
    return {SchemeGeometries::Large8(D, D, 6), SchemeGeometries::X16(D, D, 6)};
}

class Mbbs : public LmTestEnv, public ::testing::WithParamInterface<SchemeGeometry> {
protected:
    void SetUp() override {
        LmTestEnv::SetUp();
        SetMbbs(host, kParts);
    }
};
class MbbsCases : public Mbbs {};

}  // namespace

TEST(MbbsBch4Registry, Row) {
    ExpectRegistryRow(249, "Multi bad block scheme multi partition style", "..\\BBMgr_MBBS_MPF_BCH4",
                      &BBMgr_MBBS_MPF_BCH4::Construct);
}

// The boot partition's good blocks in place (a bad one parks its socket),
// partition 1 skipped, the copies on the highest good blocks at or below
// the location, written from the lists with version 0; pages 1 and up of
// the table blocks are not programmed.
TEST_P(Mbbs, LayoutAndEachSocketsTables) {
    const SchemeGeometry g = GetParam();
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    EXPECT_TRUE(host.failures.empty());
    std::set<u32> selected, want = {0, 1, 2, 30, 31};
    for (u32 b = 6; b < 18; ++b) want.insert(b);
    selected = ProgramSelection(host, D);
    EXPECT_EQ(want, selected);

    auto sockets = fx.ProgramAll();
    const bool x16 = g.data_width == 16;
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const std::set<u32> bad(kBad[d].begin(), kBad[d].end());
        std::map<u32, u32> model;
        for (u32 b = 0; b < 3; ++b)
            if (!bad.count(b)) model[b] = b;
        for (u32 b = 6, i = 0; i < 12; ++b)
            if (!bad.count(b)) model[6 + i++] = b;
        const auto& s = sockets[d];
        for (const auto& lp : model)
            for (u32 p = 0; p < g.pages_per_block; ++p) {
                auto it = s.pages.find({lp.second, p});
                ASSERT_NE(it, s.pages.end()) << "logical " << lp.first;
                EXPECT_EQ(fx.ImagePage(lp.first, p), it->second.data) << "logical " << lp.first;
            }
        const auto tb = TableBlocks(kBad[d]);
        for (u32 copy = 0; copy < 2; ++copy) {
            const LogicalTable t = Decode(s.pages.at({tb[copy], 0}).data, x16, D);
            EXPECT_EQ(copy ? "1tbB" : "Bbt0", t.signature);
            EXPECT_EQ(0, t.version);
            EXPECT_EQ(bad, t.bad);
            EXPECT_TRUE(t.codesOk);
            EXPECT_TRUE(t.restFF);
        }
        EXPECT_EQ(model.size() * g.pages_per_block + 2, s.pages.size());
    }
    // DUT 1's bad boot block has no physical block: no page there.
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(1, phys);
    EXPECT_EQ(0xFFFFFFFFu, phys[0]);
    EXPECT_EQ(1u, phys[1]);
}

// The next detection reads page 0 from the location down until every
// socket has a copy, keeps the entries read, and the next programming
// raises the version; a forced version is written as given. Damaged pages
// count as no table (the next copy is taken), and a socket with none
// makes the detection answer no table.
TEST_P(Mbbs, ReadBackKeepsTheEntriesAndRaisesTheVersion) {
    const SchemeGeometry g = GetParam();
    const bool x16 = g.data_width == 16;
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    auto sockets = fx.ProgramAll();
    const std::vector<u8> expected = fx.BadBlockInfo();
    std::vector<u8> info;
    std::vector<std::pair<int, int>> asked;
    ASSERT_EQ(1, RunTableDetection(fx.scheme(), sockets, g, info, &asked));
    EXPECT_EQ(expected, info);
    // DUT 2's main copy lies on 29: the search stops there.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{31, 0}, {30, 0}, {29, 0}}), asked);

    // The entries read stay, even where the new list differs.
    const BadLists later = {{{1, 9, 20}, {30, 31}, {}, {4, 29}}};
    ASSERT_FALSE(fx.PowerUp(later));
    auto again = fx.ProgramAll();
    for (int d = 0; d < 4; ++d) {
        const LogicalTable t = Decode(again[d].pages.at({TableBlocks(kBad[d])[0], 0}).data, x16, D);
        EXPECT_EQ(1, t.version) << d;
        EXPECT_EQ(std::set<u32>(kBad[d].begin(), kBad[d].end()), t.bad) << d;
        EXPECT_TRUE(t.codesOk);
    }

    // Damaged copies on DUT 1 (blocks 31 and 30), a seeded set.
    std::mt19937 rng(249);
    const std::vector<u8> sound = sockets[0].pages.at({31, 0}).data;
    struct Case {
        std::string name;
        std::vector<u8> main;   // block 31
        bool mirrorToo;         // the mirror damaged the same way
    };
    std::vector<Case> cases;
    auto flip = [&](u32 at, u8 x) {
        std::vector<u8> p = sound;
        p[at] ^= x;
        return p;
    };
    const u32 sig = x16 ? 2105 : 2104, version = x16 ? 2109 : 2108;
    cases.push_back({"an entry byte", flip(0, 0x30), false});
    // The version has no code: it is taken as read (see below).
    cases.push_back({"the version byte", flip(version, 0x80), false});
    // Soundly coded, every block past the device's 32 listed bad.
    {
        std::vector<u8> log = ToLogical(sound, x16);
        std::fill(log.begin() + D / 4, log.begin() + 2048, 0x00);
        SealLogical(log);
        cases.push_back({"entries past the device", ToPhysical(log, x16), false});
    }
    cases.push_back({"a code byte", flip(512, 0x01), false});
    cases.push_back({"the signature", flip(sig, 0x20), false});
    cases.push_back({"both copies' signatures", flip(sig, 0x20), true});
    cases.push_back({"an image page", fx.ImagePage(3, 0), true});
    cases.push_back({"another socket's table", sockets[3].pages.at({31, 0}).data, false});
    for (int i = 0; i < 4; ++i) {
        std::vector<u8> p(sound.size());
        for (auto& b : p) b = (u8)rng();
        cases.push_back({"random page " + std::to_string(i), p, i % 2 == 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto damaged = sockets;
        damaged[0].pages.at({31, 0}).data = c.main;
        if (c.mirrorToo) damaged[0].pages.at({30, 0}).data = c.main;
        const bool foreign = c.name == "another socket's table";
        const int got = RunTableDetection(fx.scheme(), damaged, g, info);
        if (c.mirrorToo && !foreign) {
            EXPECT_EQ(0, got);  // DUT 1 has no table: none for anyone
            continue;
        }
        ASSERT_EQ(1, got);
        for (u32 b = 0; b < D; ++b) EXPECT_EQ(expected[b] & 0xE, info[b] & 0xE) << b;
        if (foreign)
            for (u32 b = 0; b < D; ++b) EXPECT_EQ(b == 4 || b == 29, (info[b] & 1) != 0) << b;
        else
            EXPECT_EQ(expected, info);  // the mirror's entries, or the page's own
        if (c.name == "the version byte") {
            // The next programming raises the version read.
            ASSERT_FALSE(fx.PowerUp(kBad));
            auto next = fx.ProgramAll();
            EXPECT_EQ(0x81, Decode(next[0].pages.at({31, 0}).data, x16, D).version);
        }
    }
    EXPECT_TRUE(host.failures.empty());

    // "MBBS BCH4: BB-Table Init Version" 5: every programming writes 5.
    fx.Destroy();
    host.SetOption("MBBS BCH4: BB-Table Init Version", 5);
    SchemeFixture fx5(host, g);
    fx5.Build(kId);
    ASSERT_EQ(1, RunTableDetection(fx5.scheme(), sockets, g, info));
    ASSERT_FALSE(fx5.PowerUp(kBad));
    auto five = fx5.ProgramAll();
    EXPECT_EQ(5, Decode(five[2].pages.at({31, 0}).data, x16, D).version);
}

INSTANTIATE_TEST_SUITE_P(Geometries, Mbbs, ::testing::ValuesIn(Geos()), GeometryTestName);

// "BB-Table location" 27 with three reserved blocks: each socket's copies
// on its two highest good blocks from 27 down, nothing above 27 written,
// and the next detection reads from 27 down until every socket has a copy.
TEST_F(MbbsCases, TablesBelowANonDefaultLocation) {
    host.SetOption("BB-Table location", 27);
    host.SetOption("BB-Table reserved block number", 3);
    const SchemeGeometry g = SchemeGeometries::Large8(D, D, 6);
    const BadLists bad = {{{27}, {}, {26, 31}, {1, 25}}};
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(bad));
    EXPECT_TRUE(host.failures.empty());
    auto sockets = fx.ProgramAll();
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const std::vector<u32> tb = TableBlocks(bad[d], 27, 3);
        ASSERT_EQ(2u, tb.size());
        for (u32 copy = 0; copy < 2; ++copy) {
            const LogicalTable t = Decode(sockets[d].pages.at({tb[copy], 0}).data, false, D);
            EXPECT_EQ(copy ? "1tbB" : "Bbt0", t.signature);
            EXPECT_EQ(std::set<u32>(bad[d].begin(), bad[d].end()), t.bad);
            EXPECT_TRUE(t.codesOk);
        }
        for (const auto& pg : sockets[d].pages) EXPECT_LE(pg.first.first, 27u) << "block " << pg.first.first;
    }
    std::vector<u8> info;
    std::vector<std::pair<int, int>> asked;
    ASSERT_EQ(1, RunTableDetection(fx.scheme(), sockets, g, info, &asked));
    EXPECT_EQ(fx.BadBlockInfo(), info);
    // DUT 1's main copy is on 26.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{27, 0}, {26, 0}}), asked);
    host.ClearOption("BB-Table location");
    host.ClearOption("BB-Table reserved block number");
}

// Sockets that cannot be served fail alone: a boot group with no good
// block, a reserved area with no good block.
TEST_F(MbbsCases, SocketsWithoutRoomFailAlone) {
    const SchemeGeometry g = SchemeGeometries::Large8(D, D, 6);
    SchemeFixture fx(host, g);
    fx.Build(kId);
    fx.PowerUp(BadLists{{{}, {3, 4, 5}, {28, 29, 30, 31}, {}}});
    ASSERT_EQ(2u, host.failures.size());
    EXPECT_EQ(0x2, host.failures[0].dutMask);
    EXPECT_EQ(0x4, host.failures[1].dutMask);
    EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 0 on SKT 3 \n"));
    EXPECT_TRUE(LogHas(host, "Not enough blocks to store BBTable on SKT 2 \n"));
    fx.Destroy();
    // One good reserved block: the mirror's socket gets no page there.
    host.failures.clear();
    SchemeFixture one(host, g);
    one.Build(kId);
    ASSERT_FALSE(one.PowerUp(BadLists{{{29, 30, 31}, {}, {}, {}}}));
    EXPECT_TRUE(host.failures.empty());
    auto sockets = one.ProgramAll();
    EXPECT_TRUE(sockets[0].pages.count({28, 0}));
    EXPECT_TRUE(sockets[0].rewrites.empty());
    u32 phys[4];
    one.scheme()->BlockNumTranslate(D - 2, phys);
    EXPECT_EQ(0xFFFFFFFFu, phys[0]);
}

// A page read back without a table leaves nothing behind: the table
// written next holds the socket's own bad blocks and erased spare bytes.
TEST_F(MbbsCases, ForeignPagesReadBackLeaveNothingInTheNextTable) {
    const SchemeGeometry g = SchemeGeometries::Large8(D, D, 6);
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    auto sockets = fx.ProgramAll();
    // DUT 1's four reserved blocks hold image pages (all bytes but the
    // signature's), so no copy is found there.
    for (u32 b = 28; b < 32; ++b) {
        std::vector<u8> p = fx.ImagePage(b, 0);
        std::fill(p.begin() + 2048, p.end(), 0x00);
        sockets[0].pages[{b, 0}].data = p;
    }
    std::vector<u8> info;
    EXPECT_EQ(0, RunTableDetection(fx.scheme(), sockets, g, info));
    ASSERT_FALSE(fx.PowerUp(kBad));
    auto again = fx.ProgramAll();
    const LogicalTable t = Decode(again[0].pages.at({31, 0}).data, false, D);
    EXPECT_EQ("Bbt0", t.signature);
    EXPECT_EQ(0, t.version);
    EXPECT_EQ(std::set<u32>(kBad[0].begin(), kBad[0].end()), t.bad);
    EXPECT_TRUE(t.restFF);
    EXPECT_TRUE(t.codesOk);
}

// Bits set by an earlier set of devices do not stay: a block bad on the
// first set is good on the next.
TEST_F(MbbsCases, NextSetOfDevicesStartsFromItsOwnList) {
    const SchemeGeometry g = SchemeGeometries::Large8(D, D, 6);
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(BadLists{{{10}, {}, {}, {}}}));
    fx.ProgramAll();
    std::array<SchemeFixture::Socket, 4> fresh;
    std::vector<u8> info;
    EXPECT_EQ(0, RunTableDetection(fx.scheme(), fresh, g, info));
    ASSERT_FALSE(fx.PowerUp(BadLists{}));
    auto sockets = fx.ProgramAll();
    EXPECT_TRUE(Decode(sockets[0].pages.at({31, 0}).data, false, D).bad.empty());
    EXPECT_EQ(fx.ImagePage(10, 0), sockets[0].pages.at({10, 0}).data);  // logical 10 in place
}

TEST_F(MbbsCases, Refusals) {
    struct Case {
        const char* name;
        SchemeGeometry geo;
        std::vector<Part> parts;
        std::vector<std::pair<const char*, u32>> options;
        const char* msg;
    };
    const SchemeGeometry l8 = SchemeGeometries::Large8(D);
    const Case cases[] = {
        {"512-byte pages", SchemeGeometries::Small8(D), kParts, {}, "This BBM only support large page device."},
        {"more than 8192 blocks", SchemeGeometries::Large8(8193, 24), kParts, {}, "BBTable format is wrong."},
        {"length above size", l8, {{0, 7, 6}}, {}, "Partition size too small for data."},
        {"partition 2 overlapping 1", l8, {{0, 3, 6}, {6, 6, 8}, {13, 2, 4}}, {}, "Partition overlap."},
        {"boot index above 15", l8, kParts, {{"ALG_MBBS: BBS 0 partition", 16}},
         "'ALG_MBBS: BBS 0 partition' 16 lies beyond partition 15."},
        {"group size 0", l8, kParts, {{"MBBS BCH4: Blocks Group for U-Boot", 0}},
         "'MBBS BCH4: Blocks Group for U-Boot' 0: a group holds at least one block."},
        {"boot length no multiple of the group", l8, kParts, {{"MBBS BCH4: Blocks Group for U-Boot", 2}},
         "U-Boot Size must be multiple of Blocks Group."},
        {"location at the device's end", l8, kParts, {{"BB-Table location", D}},
         "BB-Table location or reserved block number error."},
        {"location below the reserve", l8, kParts, {{"BB-Table location", 2}, {"BB-Table reserved block number", 4}},
         "BB-Table location or reserved block number error."},
        {"one reserved block", l8, kParts, {{"BB-Table reserved block number", 1}},
         "BB-Table location or reserved block number error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMbbs(host, c.parts);
        for (const auto& o : c.options) host.SetOption(o.first, o.second);
        const size_t mem = host.HostMemOutstanding();
        {
            SchemeFixture fx(host, c.geo);
            EXPECT_HOST_ERROR(fx.Build(kId), ERR_ALGO_FAIL, c.msg);
        }
        EXPECT_EQ(mem, host.HostMemOutstanding());
        for (const auto& o : c.options) host.ClearOption(o.first);
    }
    // Partition 1 may overlap partition 0; its data on the last two blocks
    // is warned of.
    SetMbbs(host, {{0, 3, 6}, {4, 28, 28}});
    SchemeFixture fx(host, l8);
    EXPECT_NO_THROW(fx.Build(kId));
    EXPECT_TRUE(LogHas(host, "Warning: BBT reserved block 31 may be replaced with BBT information!\n"));
    EXPECT_TRUE(LogHas(host, "Warning: BBT reserved block 30 may be replaced with BBT information!\n"));
}

// Every buffer refused in turn (maps, flags, both pages of each socket):
// the scheme's class 553 text, nothing kept.
TEST_F(MbbsCases, RefusedHostMemory) {
    for (u64 n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        SchemeFixture fx(host, SchemeGeometries::Large8(D));
        host.FailHostMemAfter(host.CallCount("HostMemAlloc") + n);
        EXPECT_HOST_ERROR(fx.Build(kId), ERR_ALGO_FAIL, "Malloc is not successful.");
        fx.Destroy();
        EXPECT_EQ(0u, host.HostMemOutstanding());
    }
    host.FailHostMemAfter(0);
}
