// Scheme 247 "Skip BBT" through the scheme interface: the plain skip, and
// block 0 of each DUT holding its map pages, read back by an independent
// reader: 16-bit entries most significant byte first from page 0, the first
// n - L entries written and 0xFF at every later entry position.
#include "bbm_schemes/tables/BBMgr_Skip_BBT.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;

namespace {

typedef std::vector<u8> Bytes;

class SkipBbt : public LmTestEnv {
protected:
    void TearDown() override {
        host.ClearOption("Special partition end block");
        LmTestEnv::TearDown();
    }
};

// Plain skip from block 0.
u32 Skip(const std::vector<u32>& bad, u32 logical) {
    std::set<u32> s(bad.begin(), bad.end());
    u32 b = 0;
    for (u32 n = 0; n < logical || s.count(b); ++b)
        if (!s.count(b)) ++n;
    return b;
}

// Entries of a map block as the target reads it: per page, main-area pairs
// high byte first; 0xFFFF where nothing was written. False in *spareFf when
// a spare byte is not 0xFF.
std::vector<u32> ReadMap(const SchemeFixture::Socket& s, const SchemeGeometry& g, bool* spareFf) {
    std::vector<u32> e;
    *spareFf = true;
    for (u32 p = 0; p < g.pages_per_block; ++p) {
        const Bytes& pg = s.pages.at({0, p}).data;
        for (u32 i = 0; i + 1 < g.MainBytes(); i += 2) e.push_back((u32)pg[i] << 8 | pg[i + 1]);
        for (u32 i = g.MainBytes(); i < pg.size(); ++i)
            if (pg[i] != 0xFF) *spareFf = false;
    }
    return e;
}

}  // namespace

TEST_F(SkipBbt, Registration) {
    ExpectRegistryRow(247, "Skip BBT", "..\\BBMgr_Skip_BBT", &BBMgr_Skip_BBT::Construct);
}

// Four DUTs with different bad blocks on three layouts: one map page, a map
// over three pages, and one whose dropped entries reach back into page 1
// (n = 512 = 2 K, L = 3). Every other block holds the skipped image.
TEST_F(SkipBbt, MapPagesAndSkippedImage) {
    const BadLists bad = {{{}, {5}, {3, 100, 300}, {7, 8, 9, 10, 11, 12, 13, 14}}};
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(64, 48, 8), SchemeGeometries::X16(64, 48, 8),
                                    SchemeGeometries::Small8(600, 48, 8), SchemeGeometries::Small8(520, 48, 8)}) {
        SCOPED_TRACE(g.name + " " + std::to_string(g.dev_blocks));
        SchemeFixture f(host, g);
        f.Build(247);
        f.MakeImage();
        BadLists inDevice;
        for (int d = 0; d < 4; ++d)
            for (u32 b : bad[d])
                if (b < g.dev_blocks) inDevice[d].push_back(b);
        ASSERT_FALSE(f.PowerUp(inDevice));
        const auto sockets = f.ProgramAll();
        const u32 n = g.dev_blocks - g.blk_bad_max;
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(d + 1);
            bool spareFf = false;
            const std::vector<u32> e = ReadMap(sockets[d], g, &spareFf);
            EXPECT_TRUE(spareFf);
            const u32 live = n - (u32)inDevice[d].size();
            for (u32 i = 0; i < e.size(); ++i) {
                ASSERT_EQ(i < live ? Skip(inDevice[d], i) : 0xFFFFu, e[i]) << "entry " << i;
            }
            for (u32 L = 1; L < 48; ++L)
                EXPECT_EQ(f.ImagePage(L, 1), sockets[d].pages.at({Skip(inDevice[d], L), 1}).data) << L;
        }
    }
}

// Blocks from "Special partition end block" on are not programmed; the map
// still covers n entries.
TEST_F(SkipBbt, SpecialPartitionEnd) {
    host.SetOption("Special partition end block", 40);
    const SchemeGeometry g = SchemeGeometries::Large8(64, 48, 8);
    SchemeFixture f(host, g);
    f.Build(247);
    f.MakeImage();
    for (u32 b = 0; b < 64; ++b) EXPECT_EQ(b < 40, host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
    ASSERT_FALSE(f.PowerUp({{{}, {}, {}, {}}}));
    const auto sockets = f.ProgramAll();
    bool spareFf = false;
    const std::vector<u32> e = ReadMap(sockets[0], g, &spareFf);
    EXPECT_EQ(55u, e[55]);
    EXPECT_EQ(0xFFFFu, e[56]);
}

// Devices whose map cannot be written: more than 65536 blocks, or a map
// longer than block 0.
TEST_F(SkipBbt, UnsupportedGeometries) {
    const std::pair<SchemeGeometry, const char*> rows[] = {
        {SchemeGeometries::Small8(65540, 48, 4), "65540 device blocks do not fit the 16-bit map entries (at most 65536)."},
        {SchemeGeometries::Small8(8300, 48, 8), "The map of 8292 entries does not fit the 32 pages of block 0."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.first.dev_blocks);
        SchemeFixture f(host, r.first);
        EXPECT_HOST_ERROR(f.Build(247), ERR_ALGO_UNSUPPORTED, r.second);
    }
    SchemeFixture fits(host, SchemeGeometries::Small8(8200, 48, 8));  // 8192 entries, 32 pages
    fits.Build(247);
}

// A refused host allocation of any of the boot-area schemes is their
// class-553 text, and nothing is kept.
TEST_F(SkipBbt, BootAreaSchemesRefusedMemory) {
    PartModel::SetQmp(host, {{0, 9, 5}});
    for (u32 n = 1; n <= 16; ++n) host.SetOption("QMP Partition " + std::to_string(n) + " Attribute", 0);
    for (u32 id : {237u, 240u, 247u, 261u}) {
        bool refused = false;
        for (u64 n = 1; n < 20; ++n) {
            SCOPED_TRACE(std::to_string(id) + " allocation " + std::to_string(n));
            SchemeFixture f(host, SchemeGeometries::Large8(64, 48, 8));
            host.FailHostMemAfter(host.CallCount("HostMemAlloc") + n);
            const HostError e = Raised([&] { f.Build(id); });
            host.FailHostMemAfter(0);
            f.Destroy();
            EXPECT_EQ(0u, host.HostMemOutstanding());
            if (e.errClass == 0) break;
            refused = true;
            EXPECT_EQ((u32)ERR_ALGO_FAIL, e.errClass);
            EXPECT_EQ("Malloc is not successful.", e.msg);
        }
        EXPECT_TRUE(refused) << id;
    }
}
