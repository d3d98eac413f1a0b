// Scheme 160 "Multi-Partition w NFC an BBT" through the scheme interface:
// the partition layout per socket, the linear table page in page 0 of
// every block of the last partition, and the refusals.
#include <set>

#include "bbm_schemes/tables/BBMgr_NFC_GMPF_LinBBT.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;

namespace {

constexpr u32 kId = 160;
constexpr u32 D = 32;
const PartitionList kParts = {{0, 11, 9}, {12, 23, 10}, {24, 31, 4}};
// DUT 1 inside a partition, DUT 2 none, DUT 3 the top of the last
// partition, DUT 4 two of the last four blocks.
const BadLists kBad = {{{3, 5}, {}, {31}, {28, 29}}};

// Independent model: logical block k of a partition goes to its k-th good
// block from the partition's start.
u32 ModelPhys(const PartitionList& parts, const std::vector<u32>& bad, u32 logical) {
    for (const auto& part : parts) {
        u32 s, e, l;
        std::tie(s, e, l) = part;
        if (logical >= s && logical <= e) return RefSkip(bad, logical, s);
    }
    return 0xFFFFFFFFu;
}

class LinBbt : public PartitionedSchemeTest<kParts> {};
class LinBbtX16 : public LinBbt {};

}  // namespace

TEST(LinBbtRegistry, Row) {
    ExpectRegistryRow(160, "Multi-Partition w NFC an BBT", "..\\BBMgr_NFC_GMPF_LinBBT",
                      &BBMgr_NFC_GMPF_LinBBT::Construct);
}

// Every selected block where the model puts it; page 0 of every block of
// the last partition carries the socket's table (the 16-bit part's
// signature words swapped), the other pages the image.
TEST_P(LinBbt, LayoutAndTheTableInEveryBlockOfTheLastPartition) {
    const SchemeGeometry g = GetParam();
    const bool x16 = g.data_width == 16;
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    EXPECT_TRUE(host.failures.empty());
    std::set<u32> selected, want;
    selected = ProgramSelection(host, D);
    for (u32 b = 0; b < 9; ++b) want.insert(b);
    for (u32 b = 12; b < 22; ++b) want.insert(b);
    for (u32 b = 24; b < 28; ++b) want.insert(b);
    EXPECT_EQ(want, selected);
    auto sockets = fx.ProgramAll();
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const auto& s = sockets[d];
        EXPECT_TRUE(s.rewrites.empty());
        EXPECT_EQ(selected.size() * g.pages_per_block, s.pages.size());
        for (u32 L : selected)
            for (u32 p = 0; p < g.pages_per_block; ++p) {
                auto it = s.pages.find({ModelPhys(kParts, kBad[d], L), p});
                ASSERT_NE(it, s.pages.end()) << "block " << L << " page " << p;
                if (L < 24 || p > 0) {
                    EXPECT_EQ(fx.ImagePage(L, p), it->second.data) << "block " << L << " page " << p;
                    continue;
                }
                const DecodedNfcBbt t = DecodeNfcBbtPage(it->second.data, D, false, x16);
                EXPECT_EQ("Bbt0", t.signature);
                EXPECT_EQ(1, t.version);
                EXPECT_EQ(std::set<u32>(kBad[d].begin(), kBad[d].end()), t.bad);
                EXPECT_TRUE(t.parityOk.at(0));
                EXPECT_TRUE(t.restErased);
                if (x16) {
                    const std::vector<u8> sig = {'b', 'B', '0', 't', 0xFF, 0x01, 0xFF};
                    EXPECT_EQ(sig, std::vector<u8>(it->second.data.begin() + 512, it->second.data.begin() + 519));
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Geometries, LinBbt, ::testing::ValuesIn(SchemeGeometries::All(D, D, 6)),
                         GeometryTestName);

// Bad blocks 0, 5 and 2047 of a 2048-block part: bytes 0 = FC, 1 = F3 and
// 511 = 3F; a socket without bad blocks gets bytes 0-511 0xFF and the
// signature's template parity.
TEST_F(LinBbtX16, TableBytesOfTheLargestPart) {
    const SchemeGeometry g = SchemeGeometries::Large8(2048, 24, 6);
    SetPartitions(host, {{0, 11, 9}, {2040, 2047, 4}});
    SchemeFixture fx(host, g);
    fx.Build(kId);
    fx.PowerUp(BadLists{{{0, 5, 2047}, {}, {}, {}}});  // block 0 bad fails DUT 1
    ImagePageInfo slice = fx.WholeSlice();
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
    fx.scheme()->PageDataGet(0, 0, mode, data, slice);
    EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
    auto* s = static_cast<BBMgr_NFC_GMPF_LinBBT*>(fx.scheme());
    EXPECT_EQ(2040u, s->m_TableBlock);
    const std::vector<u8> t0(s->m_TablePage[0], s->m_TablePage[0] + g.PageBytes());
    const std::vector<u8> t1(s->m_TablePage[1], s->m_TablePage[1] + g.PageBytes());
    EXPECT_EQ(0xFC, t0[0]);
    EXPECT_EQ(0xF3, t0[1]);
    EXPECT_EQ(0x3F, t0[511]);
    EXPECT_EQ(std::vector<u8>(512, 0xFF), std::vector<u8>(t1.begin(), t1.begin() + 512));
    EXPECT_EQ((std::vector<u8>{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}),
              std::vector<u8>(t1.begin() + 519, t1.begin() + 528));
    EXPECT_EQ((std::set<u32>{0, 5, 2047}), DecodeNfcBbtPage(t0, 2048, false).bad);
}

// No table with a single partition, nor when the last used partition
// starts where the first does; a block outside every partition is refused.
TEST_F(LinBbtX16, NoTablePartitionAndBlocksOutsideThePartitions) {
    const SchemeGeometry g = SchemeGeometries::X16(D, D, 6);
    for (const PartitionList& parts : {PartitionList{{0, 23, 20}},
                                       PartitionList{{0, 23, 20}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}}) {
        SetPartitions(host, parts);
        SchemeFixture fx(host, g);
        fx.Build(kId);
        ASSERT_FALSE(fx.PowerUp(kBad));
        auto sockets = fx.ProgramAll();
        for (int d = 0; d < 4; ++d)
            for (const auto& pg : sockets[d].pages)
                EXPECT_EQ(fx.ImagePage(pg.second.logical_block, pg.second.page), pg.second.data);
    }
    SetPartitions(host, {{0, 7, 6}, {12, 23, 10}, {24, 31, 4}});
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    u32 phys[4];
    EXPECT_HOST_ERROR(fx.scheme()->BlockNumTranslate(9, phys), ERR_OUT_OF_RANGE, nullptr);
    EXPECT_HOST_ERROR(fx.scheme()->BlockNumTranslate(D, phys), ERR_OUT_OF_RANGE, nullptr);
    ImagePageInfo slice = fx.WholeSlice();
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_HOST_ERROR(fx.scheme()->PageDataGet(3, g.pages_per_block, mode, data, slice), ERR_OUT_OF_RANGE, nullptr);
}

// A socket with more bad blocks than allowed is failed by the base checks;
// a partition short of good blocks fails its socket, mapping goes on.
TEST_F(LinBbtX16, SocketFailures) {
    const SchemeGeometry g = SchemeGeometries::X16(D, D, 3);
    SchemeFixture fx(host, g);
    fx.Build(kId);
    fx.PowerUp(BadLists{{{1, 2, 3, 4}, {}, {13, 14, 15}, {}}});
    EXPECT_TRUE(LogHas(host, "To many bad blocks on Skt4, need:5 blocks"));
    EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 1 on DUT2 \n"));
    ASSERT_EQ(2u, host.failures.size());
    EXPECT_EQ(0x1, host.failures[0].dutMask);
    EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
    EXPECT_EQ(1, host.failures[0].expected);
    EXPECT_EQ(0x4, host.failures[1].dutMask);
}

TEST_F(LinBbtX16, Refusals) {
    struct Case {
        const char* name;
        SchemeGeometry geo;
        PartitionList parts;
        u32 cls;
        const char* msg;
    };
    const Case cases[] = {
        {"end at the device's block count", SchemeGeometries::X16(D), {{0, 11, 9}, {12, 32, 10}},
         ERR_ALGO_FAIL, "Partition End Address exceeds device size."},
        {"data past the device", SchemeGeometries::X16(D), {{0, 11, 9}, {28, 31, 10}}, ERR_ALGO_FAIL,
         "Partition Length is invalid value."},
        {"more blocks than the table holds", SchemeGeometries::X16(2049, 24), {{0, 11, 9}, {2040, 2048, 4}},
         ERR_ALGO_UNSUPPORTED, "The BB-table of this device does not fit in the first sector of the page."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPartitions(host, c.parts);
        const size_t mem = host.HostMemOutstanding();
        {
            SchemeFixture fx(host, c.geo);
            EXPECT_HOST_ERROR(fx.Build(kId), c.cls, c.msg);
        }
        EXPECT_EQ(mem, host.HostMemOutstanding());
    }
}

// The host refusing the maps or the table pages: class 553 with the
// scheme's text, and every block given back.
TEST_F(LinBbtX16, RefusedHostMemory) {
    bool own = false;
    for (u64 n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        {
            SchemeFixture fx(host, SchemeGeometries::X16(D, D, 6));
            host.FailHostMemAfter(host.CallCount("HostMemAlloc") + n);
            const HostError e = Raised([&] { fx.Build(kId); });
            host.FailHostMemAfter(0);
            if (e.errClass == 0) break;
            EXPECT_EQ((u32)ERR_ALGO_FAIL, e.errClass);
            if (e.msg == "No Enough memory allocated\n") own = true;
        }
        EXPECT_EQ(0u, host.HostMemOutstanding());
    }
    EXPECT_TRUE(own);
}
