// Scheme 261 "Skip ECC BL" through the scheme interface: the 3-byte code,
// the boot-loader page of block 0 decoded per DUT (map bytes and codes), the
// partition walk and selection, and the option and geometry limits.
#include "bbm_schemes/tables/BBMgr_Skip_ECC_BL.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/bbm_schemes/tables/BootAreaPages.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"
#include "tests/ecc/EccOracle.h"

using namespace tables_test;
using PartModel::Part;

namespace {

typedef std::vector<u8> Bytes;

class SkipEccBl : public LmTestEnv {};

}  // namespace

TEST_F(SkipEccBl, RegistrationAndCode) {
    ExpectRegistryRow(261, "Skip ECC BL", "..\\BBMgr_Skip_ECC_BL", &BBMgr_Skip_ECC_BL::Construct);
    struct Row {
        Bytes data;
        std::array<u8, 3> want;
    } rows[] = {{Bytes(256, 0x00), {0xFF, 0xFF, 0xFF}}, {Bytes(256, 0xFF), {0xFF, 0xFF, 0xFF}}};
    Bytes one(256, 0);
    one[0] = 0x01;
    for (const Row& r : rows) {
        std::array<u8, 3> c;
        BBMgr_Skip_ECC_BL::SmartMediaEcc21(r.data.data(), &c[0], &c[1], &c[2]);
        EXPECT_EQ(r.want, c);
    }
    std::array<u8, 3> c;
    BBMgr_Skip_ECC_BL::SmartMediaEcc21(one.data(), &c[0], &c[1], &c[2]);
    EXPECT_EQ((std::array<u8, 3>{0xAA, 0xAA, 0xAB}), c);
    for (unsigned seed = 1; seed < 6; ++seed) {
        const Bytes r = oracle::RandomBytes(256, seed);
        BBMgr_Skip_ECC_BL::SmartMediaEcc21(r.data(), &c[0], &c[1], &c[2]);
        EXPECT_EQ(RefSmCode(r.data()), c) << seed;
    }
}

// Four DUTs with different bad blocks on three layouts: page 0 of block 0
// is the image page with the DUT's map of logical blocks 1-32 at bytes
// 8-39 and one code triple per 256 main bytes (at most eight) in the
// spare area; every data block lands at its partition's skip place, blocks
// outside the data ranges get nothing.
TEST_F(SkipEccBl, BootPageAndPartitions) {
    const std::vector<Part> parts = {{0, 19, 16}, {20, 60, 26}};
    const BadLists bad = {{{}, {2}, {5, 21, 22}, {10, 11, 12, 30, 33}}};
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(64, 48, 8), SchemeGeometries::X16(64, 48, 8),
                                    SchemeGeometries::Small8(64, 48, 8)}) {
        SCOPED_TRACE(g.name);
        PartModel::SetQmp(host, parts);
        SchemeFixture f(host, g);
        f.Build(261);
        f.MakeImage();
        const std::set<u32> sel = PartModel::DataBlocks(parts);
        PartModel::ExpectSelection(host, 64, sel);
        ASSERT_FALSE(f.PowerUp(bad));
        const auto sockets = f.ProgramAll();
        const u32 main = g.MainBytes(), codes = std::min(8u, main / 256);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(d + 1);
            const std::vector<u32> map = PartModel::Map(64, parts, bad[d]);
            const Bytes& pg = sockets[d].pages.at({0, 0}).data;
            const Bytes img = f.ImagePage(0, 0);
            EXPECT_TRUE(std::equal(img.begin(), img.begin() + 8, pg.begin()));
            for (u32 i = 0; i < 32; ++i) EXPECT_EQ((u8)map[i + 1], pg[8 + i]) << "logical " << i + 1;
            EXPECT_TRUE(std::equal(img.begin() + 40, img.begin() + main, pg.begin() + 40));
            for (u32 s = 0; s < g.PageBytes() - main; ++s) {
                const u32 j = s / 4;
                if (j < codes && s % 4 < 3) {
                    const auto c = RefSmCode(&pg[256 * j]);
                    EXPECT_EQ(s % 4 == 0 ? c[1] : s % 4 == 1 ? c[0] : c[2], pg[main + s]) << "spare " << s;
                } else {
                    EXPECT_EQ(0xFF, pg[main + s]) << "spare " << s;
                }
            }
            for (u32 L : sel) {
                if (L == 0) continue;
                ASSERT_EQ(f.ImagePage(L, 1), sockets[d].pages.at({map[L], 1}).data) << "logical " << L;
                EXPECT_EQ(f.ImagePage(L, 0), sockets[d].pages.at({map[L], 0}).data) << "logical " << L;
            }
            EXPECT_EQ(f.ImagePage(0, 1), sockets[d].pages.at({0, 1}).data);
            EXPECT_EQ(g.pages_per_block * sel.size(), sockets[d].pages.size());
        }
    }
}

// A partition that does not start at 0 leaves block 0 unprogrammed; a
// partition short of good blocks fails its DUT alone.
TEST_F(SkipEccBl, NoBlock0AndShortPartition) {
    PartModel::SetQmp(host, {{2, 30, 20}});
    SchemeFixture f(host, SchemeGeometries::Large8(64, 48, 12));
    f.Build(261);
    f.MakeImage();
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 0));
    EXPECT_FALSE(f.PowerUp({{{}, {}, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}}}));
    EXPECT_EQ(std::vector<u8>{0x4}, PartModel::ReadFailMasks(host));
    EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 0 on SKT 2 \n"));
    const auto sockets = f.ProgramAll();
    EXPECT_EQ(0u, sockets[0].pages.count({0, 0}));
    EXPECT_EQ(f.ImagePage(2, 0), sockets[0].pages.at({2, 0}).data);
}

// Partition tables refused at Initialize by both QMP boot-area schemes
// (237 with its attributes), and 261's geometries.
TEST_F(SkipEccBl, Refusals) {
    struct Row {
        const char* name;
        std::vector<Part> parts;
        SchemeGeometry g;
        u32 errClass;
        const char* msg;
    } rows[] = {
        {"overlap", {{0, 20, 10}, {15, 40, 10}}, SchemeGeometries::Large8(64, 48, 8), ERR_ALGO_FAIL,
         "Partition overlap."},
        {"end = device", {{0, 64, 10}}, SchemeGeometries::Large8(64, 48, 8), ERR_ALGO_FAIL,
         "Partition End Address exceeds device size."},
        {"end beyond the device", {{0, 70, 10}}, SchemeGeometries::Large8(64, 48, 8), ERR_ALGO_FAIL,
         "Partition End Address exceeds device size."},
        {"length above size", {{0, 9, 11}}, SchemeGeometries::Large8(64, 48, 8), ERR_ALGO_FAIL,
         "Partition length exceeds partition size."},
        {"unused with garbage", {{0, 9, 5}, {PartModel::kNone, 1000, 2000}, {10, 40, 20}},
         SchemeGeometries::Large8(64, 48, 8), 0, nullptr},
    };
    for (u32 n = 1; n <= 16; ++n) host.SetOption("QMP Partition " + std::to_string(n) + " Attribute", 0);
    for (const Row& r : rows)
        for (u32 id : {237u, 261u}) {
            SCOPED_TRACE(std::string(r.name) + " " + std::to_string(id));
            PartModel::SetQmp(host, r.parts);
            SchemeFixture f(host, r.g);
            const HostError e = Raised([&] { f.Build(id); });
            EXPECT_EQ(r.errClass, e.errClass) << e.msg;
            if (r.msg) {
                EXPECT_EQ(r.msg, e.msg);
            }
        }
    // Two code triples need 7 spare bytes: a 512-byte page with 4 is refused.
    PartModel::SetQmp(host, {{0, 9, 5}});
    SchemeGeometry tiny = SchemeGeometries::Small8(64, 48, 8);
    tiny.spare_size = 4;
    SchemeFixture f(host, tiny);
    EXPECT_HOST_ERROR(f.Build(261), ERR_ALGO_UNSUPPORTED,
                      "Pages of 512 + 4 bytes: the boot-loader page needs 40 main bytes and 7 spare bytes.");
}

// A detection the host stops (a DUT with more bad blocks than allowed) maps
// nothing: every logical block reads unmapped on every DUT, 237 keeps its
// table block 0 at physical 0, and 261's boot-loader map bytes are erased.
TEST_F(SkipEccBl, StoppedDetectionLeavesTheMapsUnmapped) {
    for (u32 n = 1; n <= 16; ++n) host.SetOption("QMP Partition " + std::to_string(n) + " Attribute", 0);
    PartModel::SetQmp(host, {{0, 19, 16}, {20, 47, 24}});
    host.SetDutFailAnswer(0);
    const BadLists bad = {{{3}, {5, 6, 7, 8, 9, 10, 11, 12, 13}, {}, {21}}};
    for (u32 id : {237u, 261u}) {
        SCOPED_TRACE(id);
        host.failures.clear();
        SchemeFixture f(host, SchemeGeometries::Large8(64, 48, 8));
        f.Build(id);
        ASSERT_TRUE(f.PowerUp(bad));
        ASSERT_EQ(1u, host.failures.size());
        EXPECT_EQ(0x2, host.failures[0].dutMask);
        EXPECT_TRUE(LogHas(host, "To many bad blocks on Skt3, need:10 blocks"));
        const auto map = f.TranslateAll();
        for (int d = 0; d < 4; ++d)
            for (u32 L = 0; L < map[d].size(); ++L)
                EXPECT_EQ(id == 237 && L == 0 ? 0u : 0xFFFFFFFFu, map[d][L]) << "DUT " << d + 1 << " logical " << L;
        if (id != 261) continue;
        auto* s = static_cast<BBMgr_Skip_ECC_BL*>(f.scheme());
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(Bytes(BBMgr_Skip_ECC_BL::kBootMapBytes, 0xFF),
                      Bytes(s->m_BootMap_p[d], s->m_BootMap_p[d] + BBMgr_Skip_ECC_BL::kBootMapBytes))
                << "DUT " << d + 1;
    }
}
