// Scheme 160 "Multi-Partition w NFC an BBT" end to end on the simulated
// programmer: a job on four sockets with different factory bad blocks;
// every block of the last partition starts with the socket's table page.
#include <set>

#include "tests/bbm_schemes/tables/TablesTestUtil.h"
#include "tests/support/StdNandFixture.h"

using namespace tables_test;

namespace {

constexpr u32 kId = 160;
constexpr u32 D = 32;
const PartitionList kParts = {{0, 11, 9}, {12, 23, 10}, {24, 31, 4}};
// DUT 1 none, DUT 2 inside a partition, DUT 3 the top of the last
// partition, DUT 4 two of the last four blocks.
const std::vector<u32> kBad[4] = {{}, {5}, {31}, {28, 29}};

// The scheme's mark array asks for both of its spare units to be marked.
struct E2eCase {
    const char* name;
    TestDevice (*device)(u32);
    u32 markUnits[2];
};
void PrintTo(const E2eCase& c, std::ostream* os) { *os << c.name; }

class LinBbtE2e : public StdNandTest, public ::testing::WithParamInterface<E2eCase> {};

}  // namespace

TEST_P(LinBbtE2e, JobWritesTheTableIntoEveryBlockOfTheLastPartition) {
    Boot(GetParam().device(D), kId);
    SetPartitions(host(), kParts);
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k])
            for (u32 u : GetParam().markUnits) Dut(k).PlaceBadBlockMark(b, u);
    std::vector<u8> image = MakeImage(D);
    RunJob(image);
    EXPECT_EQ(0, eraseResult);
    EXPECT_EQ(0, programResult);
    EXPECT_EQ(0, verifyResult);
    EXPECT_TRUE(host().failures.empty());
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    const bool x16 = dev.geometry.busWidth == 16;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const std::set<u32> badSet(kBad[k].begin(), kBad[k].end());
        for (const auto& part : kParts) {
            u32 s, e, l;
            std::tie(s, e, l) = part;
            for (u32 L = s; L < s + l; ++L) {
                const u32 m = RefSkip(kBad[k], L, s);
                for (u32 p = 0; p < dev.geometry.pagesPerBlock; ++p) {
                    if (L >= 24 && p == 0) continue;
                    ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(m, p)) << "logical " << L << " page " << p;
                }
                if (L < 24) continue;
                const DecodedNfcBbt t = DecodeNfcBbtPage(Dut(k).Page(m, 0), D, false, x16);
                EXPECT_EQ("Bbt0", t.signature) << "block " << m;
                EXPECT_EQ(badSet, t.bad) << "block " << m;
                EXPECT_TRUE(t.parityOk.at(0)) << "block " << m;
                EXPECT_TRUE(t.restErased) << "block " << m;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, LinBbtE2e,
                         ::testing::Values(E2eCase{"X16", TestDevices::X16, {0, 5}},
                                           E2eCase{"Large8", TestDevices::Large8, {0, 53}}),
                         [](const ::testing::TestParamInfo<E2eCase>& i) {
                             return std::string(i.param.name);
                         });
