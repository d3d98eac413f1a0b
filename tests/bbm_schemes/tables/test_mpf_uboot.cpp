// Scheme 184 "Multiple Partition Uboot" through the scheme interface: the
// generic partition layout with the two table blocks at the device end,
// each socket's main and mirror table pages, the page check of detection
// on both bus widths, and the refusals.
#include <set>

#include "bbm_schemes/tables/BBMgr_MPF_Uboot.h"
#include "platform/heap.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;

namespace {

constexpr u32 kId = 184;
constexpr u32 D = 32;
const PartitionList kParts = {{0, 11, 9}, {12, 27, 12}};
// DUT 1 inside the partitions, DUT 2 none, DUT 3 the top of the last
// partition, DUT 4 one of the last four blocks.
const BadLists kBad = {{{3, 15}, {}, {27}, {29}}};
const std::vector<u8> kMainParity = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
const std::vector<u8> kMirrorParity = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

// Independent model: each partition's Length blocks on its good blocks in
// order; the last two blocks are themselves.
u32 ModelPhys(const std::vector<u32>& bad, u32 logical, u32 devBlocks = D) {
    if (logical + 2 >= devBlocks) return logical;
    for (const auto& part : kParts) {
        u32 s, e, l;
        std::tie(s, e, l) = part;
        if (logical >= s && logical < s + l) return RefSkip(bad, logical, s);
    }
    return 0xFFFFFFFFu;
}

std::vector<u8> Parity(const std::vector<u8>& raw, u32 sector) {
    return std::vector<u8>(raw.begin() + 528 * sector + 519, raw.begin() + 528 * sector + 528);
}

class Uboot : public PartitionedSchemeTest<kParts> {};
class UbootX16 : public Uboot {};

}  // namespace

TEST(UbootRegistry, Row) {
    ExpectRegistryRow(184, "Multiple Partition Uboot", "..\\BBMgr_MPF_Uboot", &BBMgr_MPF_Uboot::Construct);
}

// Every selected block where the model puts it; page 0 of the last block
// holds the socket's main table and of the block before its mirror, the
// other pages of both erased; a listed bad block in the last four blocks
// fails that socket with the bad-block operation.
TEST_P(Uboot, LayoutTablesAndTheTableAreaCheck) {
    const SchemeGeometry g = GetParam();
    SchemeFixture fx(host, g);
    fx.Build(kId);
    fx.PowerUp(kBad);
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(AlgorithmTypes::BADBLOCK, host.failures[0].op);
    EXPECT_EQ(0x8, host.failures[0].dutMask);
    EXPECT_EQ(0u, host.failures[0].address);
    EXPECT_EQ(0, host.failures[0].expected);
    EXPECT_TRUE(LogHas(host, "Device failed due to bad block in table area: skt:3 blkNum:29"));

    std::set<u32> selected, want;
    selected = ProgramSelection(host, D);
    for (u32 b = 0; b < 9; ++b) want.insert(b);
    for (u32 b = 12; b < 24; ++b) want.insert(b);
    want.insert(30);
    want.insert(31);
    EXPECT_EQ(want, selected);

    auto sockets = fx.ProgramAll();
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const auto& s = sockets[d];
        EXPECT_TRUE(s.rewrites.empty());
        EXPECT_EQ(selected.size() * g.pages_per_block, s.pages.size());
        for (u32 L : selected)
            for (u32 p = 0; p < g.pages_per_block; ++p) {
                auto it = s.pages.find({ModelPhys(kBad[d], L), p});
                ASSERT_NE(it, s.pages.end()) << "block " << L << " page " << p;
                if (L < D - 2) {
                    EXPECT_EQ(fx.ImagePage(L, p), it->second.data) << "block " << L << " page " << p;
                } else if (p > 0) {
                    EXPECT_EQ(std::vector<u8>(g.PageBytes(), 0xFF), it->second.data) << "block " << L << " page " << p;
                }
            }
        for (u32 copy = 0; copy < 2; ++copy) {
            const std::vector<u8>& raw = s.pages.at({D - 1 - copy, 0}).data;
            const DecodedNfcBbt t = DecodeNfcBbtPage(raw, D, false);
            EXPECT_EQ(copy ? "1tbB" : "Bbt0", t.signature);
            EXPECT_EQ(1, t.version);
            EXPECT_EQ(std::set<u32>(kBad[d].begin(), kBad[d].end()), t.bad);
            EXPECT_EQ(std::vector<bool>(4, true), t.parityOk);
            EXPECT_TRUE(t.restErased);
            if (kBad[d].empty()) {
                EXPECT_EQ(copy ? kMirrorParity : kMainParity, Parity(raw, 0));
                EXPECT_EQ(std::vector<u8>(9, 0xFF), Parity(raw, 3));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Geometries, Uboot,
                         ::testing::Values(SchemeGeometries::X16(D, D, 6), SchemeGeometries::Large8(D, D, 6)),
                         GeometryTestName);

// The compiled part: bad block 2048 at byte 528 bits 0-1, 4095 at byte 1039
// bits 6-7 of the main copy; the erased sectors carry nine 0xFF; a bad
// block at D-3 fails its socket although the tables use the last two.
TEST_F(UbootX16, CompiledPartTablePositions) {
    constexpr u32 N = 4096;
    const SchemeGeometry g = SchemeGeometries::X16(N, 24, 8);
    SetPartitions(host, {{0, 11, 9}, {12, 23, 10}});
    SchemeFixture fx(host, g);
    fx.Build(kId);
    const BadLists bad = {{{2048, 4095}, {}, {4093}, {7}}};
    fx.PowerUp(bad);
    ASSERT_EQ(2u, host.failures.size());
    EXPECT_EQ(0x1, host.failures[0].dutMask);
    EXPECT_EQ(0x4, host.failures[1].dutMask);
    EXPECT_TRUE(LogHas(host, "Device failed due to bad block in table area: skt:2 blkNum:4093"));
    ImagePageInfo slice = fx.WholeSlice();
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
    fx.scheme()->PageDataGet(N - 1, 0, mode, data, slice);
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
    const std::vector<u8> raw0(data[0], data[0] + g.PageBytes()), raw1(data[1], data[1] + g.PageBytes());
    EXPECT_EQ(0xFC, raw0[528]);
    EXPECT_EQ(0x3F, raw0[1039]);
    const DecodedNfcBbt t = DecodeNfcBbtPage(raw0, N, false);
    EXPECT_EQ((std::set<u32>{2048, 4095}), t.bad);
    EXPECT_EQ(std::vector<bool>(4, true), t.parityOk);
    EXPECT_TRUE(t.restErased);
    EXPECT_EQ(kMainParity, Parity(raw1, 0));
    for (u32 s : {2u, 3u}) EXPECT_EQ(std::vector<u8>(9, 0xFF), Parity(raw0, s));
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(N - 2, phys);
    EXPECT_EQ((std::vector<u32>(4, N - 2)), std::vector<u32>(phys, phys + 4));
}

// The page check: each socket's page 0 compared as the algorithm does
// (units against the expected words outside the mask); a block is bad on a
// socket only when bytes 512, 517 and 2048 all differ from 0xFF.
TEST_P(Uboot, PageCheckFindsBlocksWithAllThreeBytesWritten) {
    const SchemeGeometry g = GetParam();
    const bool wide = g.data_width == 16;
    SchemeFixture fx(host, g);
    fx.Build(kId);
    BadBlockMgr* s = fx.scheme();
    EXPECT_EQ(BBMARK_PAGECHECK, s->BB_QueryStyle());
    EXPECT_EQ(1, s->BB_MarkGetNumPages(5));
    const u32 W = g.page_size + g.spare_size;
    std::vector<u16> exp(W), mask(W);
    int page = -1;
    ASSERT_EQ(1, s->BB_MarkQueryPage(0, 5, page, exp.data(), mask.data()));
    EXPECT_EQ(0, page);
    // Pages per DUT: a factory bad block written all 0; the three bytes
    // only; byte 2048 only (a mark at the first spare byte); erased.
    std::array<std::vector<u8>, 4> pages;
    pages[0].assign(g.PageBytes(), 0x00);
    pages[1].assign(g.PageBytes(), 0xFF);
    for (u32 b : {512u, 517u, 2048u}) pages[1][b] = 0x5A;
    pages[2].assign(g.PageBytes(), 0xFF);
    pages[2][2048] = 0x00;
    pages[3].assign(g.PageBytes(), 0xFF);
    std::vector<u16> result(W, 0);
    for (u32 w = 0; w < W; ++w)
        for (int d = 0; d < 4; ++d) {
            const u16 unit = wide ? (u16)((pages[d][2 * w] << 8) | pages[d][2 * w + 1]) : pages[d][w];
            if ((unit ^ exp[w]) & (u16)~mask[w]) result[w] |= (u16)(1u << d);
        }
    EXPECT_EQ(1, s->BB_InitialHandleBBMark());
    EXPECT_EQ(0, s->BB_MarkAnalyzePageResult(0, 5, result.data()));
    std::vector<u8> info(D, 0xAA);
    ASSERT_EQ(1, s->BB_GetBadBlockInfo(info.data()));
    std::vector<u8> want(D, 0);
    want[5] = 0x3;
    EXPECT_EQ(want, info);
    // A new detection starts clean.
    s->BB_InitialHandleBBMark();
    s->BB_GetBadBlockInfo(info.data());
    EXPECT_EQ(std::vector<u8>(D, 0), info);
}

TEST_F(UbootX16, Refusals) {
    struct Case {
        const char* name;
        SchemeGeometry geo;
        PartitionList parts;
        u32 cls;
        const char* msg;
    };
    const Case cases[] = {
        {"512-byte pages", SchemeGeometries::Small8(D), kParts, ERR_ALGO_UNSUPPORTED,
         "The BB-table needs pages of 2112 bytes."},
        {"a table larger than the main area", SchemeGeometries::Large8(8196, 24), kParts, ERR_ALGO_FAIL,
         "Bad block manager does not support creating tables larger than 1 page."},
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
    SchemeFixture fx(host, SchemeGeometries::Large8(8192, 24));
    EXPECT_NO_THROW(fx.Build(kId));
}

// A heap that refuses the scheme's buffers: class 553 with its text, and
// nothing is kept.
TEST_F(UbootX16, RefusedMemory) {
    bool own = false;
    for (u64 n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const size_t mem = host.HostMemOutstanding();
        {
            SchemeFixture fx(host, SchemeGeometries::X16(D, D, 6));
            HeapRefuseFrom(n);
            const HostError e = Raised([&] { fx.Build(kId); });
            HeapRefuseFrom(0);
            if (e.errClass == 0) break;  // every allocation fit
            EXPECT_EQ((u32)ERR_ALGO_FAIL, e.errClass);
            if (e.msg == "Not Enough Available memory.") own = true;
        }
        EXPECT_EQ(mem, host.HostMemOutstanding());
    }
    EXPECT_TRUE(own);
}
