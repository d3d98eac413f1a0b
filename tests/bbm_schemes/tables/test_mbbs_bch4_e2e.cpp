// Scheme 249 (the BCH-4 table) end to end: a job on four sockets with
// different factory bad blocks, the tables on the reserved area's highest
// good blocks, the next power-up reading them back, and the next job
// keeping their entries with the version raised.
#include <map>
#include <set>

#include "tests/bbm_schemes/tables/MbbsTablePage.h"
#include "tests/bbm_schemes/tables/TableJobTest.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;
using namespace mbbs_test;

namespace {

constexpr u32 D = 32;
// DUT 1 a boot block and one of partition 1, DUT 2 the top two, DUT 3 none,
// DUT 4 a boot block and a reserved block.
const std::vector<u32> kBad[4] = {{1, 9}, {30, 31}, {}, {4, 29}};

struct E2eCase {
    const char* name;
    TestDevice (*device)(u32);
};
void PrintTo(const E2eCase& c, std::ostream* os) { *os << c.name; }

class MbbsE2e : public TableJobTest, public ::testing::WithParamInterface<E2eCase> {
protected:
    void ProgramBatch() {
        Boot(GetParam().device(D), 249);
        const u32 parts[2][3] = {{0, 3, 6}, {6, 12, 18}};
        for (u32 i = 0; i < 2; ++i) {
            const std::string base = "ALG_MBBS: Partition " + std::to_string(i) + " ";
            host().SetOption(base + "Start", parts[i][0]);
            host().SetOption(base + "Length", parts[i][1]);
            host().SetOption(base + "Size", parts[i][2]);
        }
        for (int k = 0; k < 4; ++k)
            for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, 0);
        image = MakeImage(D);
        RunJob(image);
    }
    static std::vector<u32> TableBlocks(const std::vector<u32>& bad) {
        const std::set<u32> s(bad.begin(), bad.end());
        std::vector<u32> out;
        for (u32 b = D - 1; out.size() < 2 && b + 4 >= D; --b)
            if (!s.count(b)) out.push_back(b);
        return out;
    }
    std::vector<u8> image;
};

}  // namespace

TEST_P(MbbsE2e, JobTablesAndTheNextPowerUp) {
    ProgramBatch();
    EXPECT_EQ(0, eraseResult);
    EXPECT_EQ(0, programResult);
    EXPECT_EQ(0, verifyResult);
    for (const auto& f : host().failures) ADD_FAILURE() << "failure op " << f.op << " mask " << (int)f.dutMask;
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    const bool x16 = dev.geometry.busWidth == 16;
    const u32 ppb = dev.geometry.pagesPerBlock;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const std::set<u32> bad(kBad[k].begin(), kBad[k].end());
        std::map<u32, u32> model;
        for (u32 b = 0; b < 3; ++b)
            if (!bad.count(b)) model[b] = b;
        for (u32 b = 6, i = 0; i < 12; ++b)
            if (!bad.count(b)) model[6 + i++] = b;
        std::set<u32> used;
        for (const auto& lp : model) {
            used.insert(lp.second);
            for (u32 p = 0; p < ppb; ++p)
                ASSERT_EQ(ImagePage(image, lp.first, p), Dut(k).Page(lp.second, p)) << "logical " << lp.first;
        }
        const auto tb = TableBlocks(kBad[k]);
        for (u32 copy = 0; copy < 2; ++copy) {
            used.insert(tb[copy]);
            const LogicalTable t = Decode(Dut(k).Page(tb[copy], 0), x16, D);
            EXPECT_EQ(copy ? "1tbB" : "Bbt0", t.signature);
            EXPECT_EQ(0, t.version);
            EXPECT_EQ(bad, t.bad);
            EXPECT_TRUE(t.codesOk);
            for (u32 p = 1; p < ppb; ++p) EXPECT_TRUE(Dut(k).PageErased(tb[copy], p)) << "page " << p;
        }
        for (u32 b = 0; b < D; ++b) {
            if (used.count(b) || bad.count(b)) continue;
            for (u32 p = 0; p < ppb; ++p) EXPECT_TRUE(Dut(k).PageErased(b, p)) << "block " << b;
        }
    }

    // The marks gone, the next power-up finds the bad blocks in the tables.
    const std::vector<u8> erased(PageBytes(), 0xFF);
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) Dut(k).SetPage(b, 0, erased);
    EXPECT_EQ(0u, PowerUpWithDetection(1).errClass);
    EXPECT_TRUE(host().failures.empty());
    EXPECT_EQ(TableOf(kBad, D), Table(D));

    // The next job writes the entries read with version 1.
    RunJob(image);
    EXPECT_EQ(0, programResult);
    for (int k = 0; k < 4; ++k) {
        const LogicalTable t = Decode(Dut(k).Page(TableBlocks(kBad[k])[0], 0), x16, D);
        EXPECT_EQ(1, t.version) << k;
        EXPECT_EQ(std::set<u32>(kBad[k].begin(), kBad[k].end()), t.bad) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, MbbsE2e,
                         ::testing::Values(E2eCase{"Large8", TestDevices::Large8},
                                           E2eCase{"X16", TestDevices::X16}),
                         [](const ::testing::TestParamInfo<E2eCase>& i) { return std::string(i.param.name); });
