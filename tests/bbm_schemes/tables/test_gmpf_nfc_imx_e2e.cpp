// Scheme 173 "Generic MPF NFC_IMX_ECC & BBT" end to end on the simulated
// programmer: a job on four sockets with different factory bad blocks, then
// a new power-up that takes the bad blocks from the tables written.
#include <set>

#include "tests/bbm_schemes/tables/TablesTestUtil.h"
#include "tests/support/StdNandFixture.h"

using namespace tables_test;

namespace {

constexpr u32 kId = 173;
constexpr u32 D = 32;
const PartitionList kParts = {{0, 11, 9}, {12, 29, 14}, {30, 31, 2}};
// DUT 1 none, DUT 2 inside a partition, DUT 3 the top of the table
// partition (which spares nothing), DUT 4 two of the last four blocks.
const std::vector<u32> kBad[4] = {{}, {5}, {31}, {28, 29}};

u32 ModelPhys(const std::vector<u32>& bad, u32 logical) {
    for (size_t p = 0; p + 1 < kParts.size(); ++p) {
        u32 s, e, l;
        std::tie(s, e, l) = kParts[p];
        if (logical >= s && logical <= e) return RefSkip(bad, logical, s);
    }
    return logical;
}

struct E2eCase {
    const char* name;
    TestDevice (*device)(u32);
    u32 markUnit;
};
void PrintTo(const E2eCase& c, std::ostream* os) { *os << c.name; }

class ImxNfcE2e : public StdNandTest, public ::testing::WithParamInterface<E2eCase> {};

}  // namespace

TEST_P(ImxNfcE2e, JobWritesEachSocketsTableAndTheNextPowerUpReadsItBack) {
    Boot(GetParam().device(D), kId);
    SetPartitions(host(), kParts);
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, GetParam().markUnit);
    std::vector<u8> image = MakeImage(D);
    const u8 header[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
    std::copy(header, header + 6, image.begin() + (size_t)(D - 1) * BlockBytes());
    RunJob(image);
    EXPECT_EQ(0, programResult);
    EXPECT_EQ(0, verifyResult);
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    // DUT 3's table partition has no room for its bad top block.
    ASSERT_EQ(1u, host().failures.size());
    EXPECT_EQ(0x4, host().failures[0].dutMask);
    EXPECT_EQ(AlgorithmTypes::READ, host().failures[0].op);
    EXPECT_TRUE(LogHas(host(), "Not enough blocks in partition 2 on DUT2 \n"));

    const bool x16 = dev.geometry.busWidth == 16;
    const u32 T = dev.geometry.mainUnits / 4;
    for (int k : {0, 1, 3}) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        for (u32 L = 0; L < D; ++L) {
            if (!host().BlockEnabled(BLK_LIST_PROGRAM, L) && L != D - 1) continue;
            const u32 P = ModelPhys(kBad[k], L);
            for (u32 p = (L == D - 1 ? 1 : 0); p < dev.geometry.pagesPerBlock; ++p)
                ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(P, p)) << "logical " << L << " page " << p;
        }
        const ImxTable t = DecodeImxPage(Dut(k).Page(D - 1, 0), ImagePage(image, D - 1, 0), x16, T);
        EXPECT_EQ("Bbt0", t.signature);
        EXPECT_EQ(std::set<u32>(kBad[k].begin(), kBad[k].end()), t.bad);
        EXPECT_TRUE(t.code512Ok);
        EXPECT_TRUE(t.code3Ok);
        EXPECT_TRUE(t.restIsImage);
    }

    // The next power-up with the factory marks gone: the bad blocks come
    // back from the tables (DUT 3's socket stays disabled after its
    // failure).
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) {
            const std::vector<u8> erased(dev.geometry.PageBytes(), 0xFF);
            Dut(k).SetPage(b, 0, erased);
            Dut(k).SetPage(b, 1, erased);
        }
    host().failures.clear();
    host().SetOption("bad block detection", 1);
    const HostError e = Raised([&] {
        Initialize();
        PowerUp();
    });
    EXPECT_EQ(0u, e.errClass) << e.msg;
    EXPECT_TRUE(host().failures.empty());
    std::vector<u8> want(D, 0);
    for (int k : {0, 1, 3})
        for (u32 b : kBad[k]) want[b] |= (u8)(1u << k);
    EXPECT_EQ(want, std::vector<u8>(alg->m_PrimaryBadBlockInfo_p, alg->m_PrimaryBadBlockInfo_p + D));
}

INSTANTIATE_TEST_SUITE_P(Devices, ImxNfcE2e,
                         ::testing::Values(E2eCase{"Large8", TestDevices::Large8, 0},
                                           E2eCase{"X16", TestDevices::X16, 0}),
                         [](const ::testing::TestParamInfo<E2eCase>& i) {
                             return std::string(i.param.name);
                         });
