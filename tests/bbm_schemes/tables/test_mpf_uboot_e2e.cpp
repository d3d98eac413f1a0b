// Scheme 184 "Multiple Partition Uboot" end to end on the simulated
// programmer: fresh devices whose factory bad blocks the page check finds,
// on the compiled part (x16, 4096 blocks) and on an 8-bit part, then the
// job with each socket's tables in the last two blocks.
#include <set>

#include "tests/bbm_schemes/tables/TablesTestUtil.h"
#include "tests/support/StdNandFixture.h"

using namespace tables_test;

namespace {

constexpr u32 kId = 184;
const PartitionList kParts = {{0, 11, 9}, {12, 23, 10}};

struct E2eCase {
    const char* name;
    TestDevice (*device)(u32);
    u32 blocks;
};
void PrintTo(const E2eCase& c, std::ostream* os) { *os << c.name; }

class UbootE2e : public StdNandTest, public ::testing::WithParamInterface<E2eCase> {};

}  // namespace

TEST_P(UbootE2e, PageCheckFindsFactoryBadBlocksAndTheJobWritesTheTables) {
    const u32 D = GetParam().blocks;
    Boot(GetParam().device(D), kId);
    SetPartitions(host(), kParts);
    host().SetOption("bad block detection", 1);
    // DUT 1 none, DUT 2 inside a partition, DUT 3 the top of the last
    // partition, DUT 4 one of the last four blocks. A factory bad block
    // reads 0 throughout its first page.
    const std::vector<u32> bad[4] = {{}, {5}, {23}, {D - 4}};
    const std::vector<u8> zeros(dev.geometry.PageBytes(), 0x00);
    for (int k = 0; k < 4; ++k)
        for (u32 b : bad[k]) Dut(k).SetPage(b, 0, zeros);
    // The image covers the partitions; the host hands the last two blocks
    // over as a slice of their own (the scheme builds their pages).
    std::vector<u8> image = MakeImage(24);
    std::vector<u8> tail(2 * (size_t)BlockBytes(), 0xFF);
    ImagePageInfo tailSlice = Slice(image, 0, 1);
    tailSlice.beg_data_p = tail.data();
    tailSlice.end_data_p = tail.data() + tail.size() - 1;
    tailSlice.beg_addr = (D - 2) * BlockBytes();
    tailSlice.start_blk = D - 2;
    tailSlice.num_blks = 2;
    host().SetImage(image);
    Initialize();
    PowerUp();
    EXPECT_EQ(0, Erase());
    ImagePageInfo head = Slice(image, 0, 24);
    EXPECT_EQ(0, Program(head));
    EXPECT_EQ(0, Program(tailSlice));
    EXPECT_EQ(0, Verify(head));
    EXPECT_EQ(0, Verify(tailSlice));
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;

    std::vector<u8> want(D, 0);
    for (int k = 0; k < 4; ++k)
        for (u32 b : bad[k]) want[b] |= (u8)(1u << k);
    EXPECT_EQ(want, std::vector<u8>(alg->m_PrimaryBadBlockInfo_p, alg->m_PrimaryBadBlockInfo_p + D));
    ASSERT_EQ(1u, host().failures.size());
    EXPECT_EQ(AlgorithmTypes::BADBLOCK, host().failures[0].op);
    EXPECT_EQ(0x8, host().failures[0].dutMask);

    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const std::set<u32> badSet(bad[k].begin(), bad[k].end());
        for (const auto& part : kParts) {
            u32 s, e, l;
            std::tie(s, e, l) = part;
            for (u32 L = s; L < s + l; ++L) {
                const u32 m = RefSkip(bad[k], L, s);
                for (u32 p : {0u, dev.geometry.pagesPerBlock - 1})
                    ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(m, p)) << "logical " << L << " page " << p;
            }
        }
        for (u32 copy = 0; copy < 2; ++copy) {
            const DecodedNfcBbt t = DecodeNfcBbtPage(Dut(k).Page(D - 1 - copy, 0), D, false);
            EXPECT_EQ(copy ? "1tbB" : "Bbt0", t.signature);
            EXPECT_EQ(badSet, t.bad);
            EXPECT_EQ(std::vector<bool>(4, true), t.parityOk);
            EXPECT_TRUE(t.restErased);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, UbootE2e,
                         ::testing::Values(E2eCase{"CompiledPart", TestDevices::X16, 4096},
                                           E2eCase{"Large8", TestDevices::Large8, 32}),
                         [](const ::testing::TestParamInfo<E2eCase>& i) {
                             return std::string(i.param.name);
                         });
