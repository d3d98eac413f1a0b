// Scheme 166 "Skip HCC EFFS" through the scheme interface: the skip layout,
// each DUT's list page in the last page of block 0, its CRC and bit-address
// code, and the geometries it refuses.
#include "bbm_schemes/tables/BBMgr_Skip_HCC_EFFS.h"
#include "tests/bbm_schemes/tables/HccListPage.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;

namespace {
class HccEffs : public LmTestEnv {};
typedef std::vector<u8> Bytes;
}  // namespace

TEST_F(HccEffs, Registration) {
    ExpectRegistryRow(166, "Skip HCC EFFS", "..\\BBMgr_Skip_HCC_EFFS", &BBMgr_Skip_HCC_EFFS::Construct);
}

// The code of single set bits, and of a page the reader computes bit by bit.
TEST_F(HccEffs, BitAddressCode) {
    struct Row {
        u32 byte, bit, code;
    } rows[] = {{0, 0, 0x0000FFFFu}, {1, 1, 0x0009FFF6u}, {2047, 7, 0x3FFFC000u}};
    for (const Row& r : rows) {
        Bytes pg(2048, 0);
        pg[r.byte] = (u8)(1u << r.bit);
        u8 out[4];
        BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(out, pg.data(), 2048);
        EXPECT_EQ(r.code, GetLE32(out)) << r.byte << "/" << r.bit;
    }
    Bytes pg = oracle::RandomBytes(2048, 3);
    u8 out[4];
    BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(out, pg.data(), 2047);  // the part word is ignored
    EXPECT_EQ(HccBitAddressCode(pg.data(), 2044), GetLE32(out));
    BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(out, nullptr, 5);
    EXPECT_EQ(1u, GetLE32(out));
}

// Every DUT's image goes to its next good blocks; the last page of block 0
// is each DUT's list page, the same bytes on the 8-bit and the x16 part (no
// pair exchange).
TEST_F(HccEffs, ListPagePerDutAndSkipLayout) {
    const BadLists bad = {{{9, 3}, {}, {5, 6, 7}, {31}}};
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(), SchemeGeometries::X16()}) {
        SCOPED_TRACE(g.name);
        SchemeFixture f(host, g);
        f.Build(166);
        f.MakeImage();
        ASSERT_FALSE(f.PowerUp(bad));
        const auto sockets = f.ProgramAll();
        const u32 last = g.pages_per_block - 1;
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(d + 1);
            std::vector<u32> sorted = bad[d];
            std::sort(sorted.begin(), sorted.end());
            const HccListPage t = DecodeHccListPage(sockets[d].pages.at({0, last}).data);
            EXPECT_TRUE(t.head);
            EXPECT_TRUE(t.tail);
            EXPECT_TRUE(t.crcOk);
            EXPECT_TRUE(t.codeOk);
            EXPECT_TRUE(t.restErased);
            EXPECT_EQ(sorted, t.entries);
            for (u32 L = 0; L < f.scheme()->NumBlocksProgGet(); ++L) {
                const u32 P = RefSkip(bad[d], L);
                EXPECT_EQ(L, sockets[d].pages.at({P, 1}).logical_block);
                if (L != 0) {
                    EXPECT_EQ(f.ImagePage(L, last), sockets[d].pages.at({P, last}).data) << L;
                }
            }
            EXPECT_TRUE(sockets[d].rewrites.empty());
        }
        const Bytes dut1 = sockets[0].pages.at({0, last}).data;
        EXPECT_EQ((Bytes{0x42, 0x23, 0x1A, 0xBB}), Bytes(dut1.begin(), dut1.begin() + 4));
        EXPECT_EQ((Bytes{0x02, 0x00, 0x03, 0x00, 0x09, 0x00, 0xFF}), Bytes(dut1.begin() + 8, dut1.begin() + 15));
        const Bytes dut2 = sockets[1].pages.at({0, last}).data;
        EXPECT_EQ(0, dut2[8] | dut2[9]);
        EXPECT_TRUE(std::all_of(dut2.begin() + 10, dut2.begin() + 2048, [](u8 b) { return b == 0xFF; }));
    }
}

// A DUT the base checks fail (block 0 bad) fails alone; the others still get
// their list pages.
TEST_F(HccEffs, BlockZeroBadFailsThatDut) {
    SchemeFixture f(host, SchemeGeometries::Large8());
    f.Build(166);
    f.MakeImage();
    EXPECT_FALSE(f.PowerUp({{{}, {0}, {}, {}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(0x2, host.failures[0].dutMask);
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    ImagePageInfo slice = f.WholeSlice();
    f.scheme()->PageDataGet(0, 63, mode, data, slice);
    EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
    EXPECT_TRUE(DecodeHccListPage(Bytes(data[0], data[0] + 2112)).crcOk);
}

// Pages too short for the fixed offsets, and a bad-block limit whose list
// would pass byte 2047.
TEST_F(HccEffs, RefusedGeometries) {
    struct Row {
        const char* name;
        SchemeGeometry g;
        u32 errClass;
    } rows[] = {
        {"512+16 page", SchemeGeometries::Small8(), ERR_ALGO_UNSUPPORTED},
        {"limit 1020", SchemeGeometries::Large8(2048, 24, 1020), ERR_ALGO_FAIL},
        {"limit 1019", SchemeGeometries::Large8(2048, 24, 1019), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeFixture f(host, r.g);
        const HostError e = Raised([&] { f.Build(166); });
        EXPECT_EQ(r.errClass, e.errClass) << e.msg;
    }
}
