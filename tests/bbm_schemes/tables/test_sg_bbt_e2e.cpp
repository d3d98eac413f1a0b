// Schemes 227 "Skip_SG_BBT" and 244 "Skip_SG_BBT_MPF" end to end: a job on
// four sockets with different factory bad blocks (marks at spare byte 48),
// every image block where the skip puts it and both table copies, header
// and bitmap pages, on the two highest good blocks of each device.
#include <set>

#include "tests/bbm_schemes/tables/SgBbtPages.h"
#include "tests/bbm_schemes/tables/TableJobTest.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;
using namespace sg_test;

namespace {

// The model below and the image are sized by D, and kMax is handed to the job as an option, so the
// skip area is again 32 - 6 = 26 blocks.
constexpr u32 D = 32;
constexpr u32 kMax = 6;
// DUT 1 in the image's blocks, DUT 2 the top, DUT 3 none, DUT 4 both.
const std::vector<u32> kBad[4] = {{3, 10}, {31}, {}, {5, 29, 30}};

struct Case {
    const char* name;
    u32 id;
    PartitionList parts;  // empty: the skip area from block 0
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Case. It
// prints the name where the default would dump raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SgBbtE2e : public TableJobTest, public ::testing::WithParamInterface<Case> {};

}  // namespace

TEST_P(SgBbtE2e, JobPlacesTheImageAndBothTableCopiesPerSocket) {
    const Case& c = GetParam();
    Boot(TestDevices::Large8(D), c.id);
    host().SetOption("BB: max allowed", kMax);
    if (!c.parts.empty()) {
        SetPartitions(host(), c.parts);
        for (u32 n = 1; n <= 16; ++n) host().SetOption("QMP Partition " + std::to_string(n) + " Attribute", 0);
    }
    // The marks go in before the job runs, as its bad block detection has to find them.
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, 48);
    // The image spans all 32 blocks because blocks 30 and 31 supply pages 2 and up of the two
    // table blocks.
    std::vector<u8> image = MakeImage(D);
    RunJob(image);
    EXPECT_EQ(0, eraseResult);
    EXPECT_EQ(0, programResult);
    EXPECT_EQ(0, verifyResult);
    // Each recorded failure or error fails the test and shows its text. The cast prints the mask
    // as a number, not as a character.
    for (const auto& f : host().failures) ADD_FAILURE() << "failure op " << f.op << " mask " << (int)f.dutMask;
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    const u32 ppb = dev.geometry.pagesPerBlock;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const std::set<u32> bad(kBad[k].begin(), kBad[k].end());
        std::map<u32, u32> model;
        // Adds one run to the model. With bad blocks 3 and 10, skip(10, 8) maps logical 10 to 11
        // and 17 to 18, still inside partition 10 to 19.
        auto skip = [&](u32 start, u32 count) {
            for (u32 b = start, i = 0; i < count; ++b)
                if (!bad.count(b)) model[start + i++] = b;
        };
        if (c.parts.empty())
            skip(0, D - kMax);
        else
            for (const auto& p : c.parts) skip(std::get<0>(p), std::get<2>(p));
        // Main copy first, then mirror: bad blocks {5, 29, 30} give 31 and 28.
        std::vector<u32> top;
        for (u32 b = D; b-- > 0 && top.size() < 2;)
            if (!bad.count(b)) top.push_back(b);
        // Gathers the table blocks and, in the loop below, the data blocks, for the erased check
        // at the end.
        std::set<u32> used(top.begin(), top.end());
        for (const auto& lp : model) {
            used.insert(lp.second);
            for (u32 p = 0; p < ppb; ++p)
                ASSERT_EQ(ImagePage(image, lp.first, p), Dut(k).Page(lp.second, p)) << "logical " << lp.first;
        }
        for (u32 copy = 0; copy < 2; ++copy) {
            const SgCopy t = DecodeSgCopy(Dut(k).Page(top[copy], 0), Dut(k).Page(top[copy], 1), 2048, D);
            EXPECT_EQ(std::string("BBT\0", 4), t.signature);
            EXPECT_EQ(copy, t.copy);
            EXPECT_EQ(0x200u, t.magic);
            EXPECT_EQ(kBad[k].size(), t.count);
            EXPECT_EQ(bad, t.bad);
            EXPECT_TRUE(t.headerRestOk);
            EXPECT_TRUE(t.codesOk);
            EXPECT_TRUE(t.spareOk);
            // Image blocks 31 and 30 follow the tables to their physical places, so on DUT 4 image
            // block 30 is found on 28.
            for (u32 p = 2; p < ppb; ++p)
                EXPECT_EQ(ImagePage(image, D - 1 - copy, p), Dut(k).Page(top[copy], p)) << "page " << p;
        }
        // Catches stray programming: a block with neither data nor table must still be erased. Bad
        // blocks are left out because their mark keeps them from reading as erased.
        for (u32 b = 0; b < D; ++b) {
            if (used.count(b) || bad.count(b)) continue;
            for (u32 p = 0; p < ppb; ++p) EXPECT_TRUE(Dut(k).PageErased(b, p)) << "block " << b;
        }
    }
}

// The last argument builds the test names from Case::name, which therefore must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Schemes, SgBbtE2e,
                         ::testing::Values(Case{"Skip227", 227, {}},
                                           Case{"Partitions244", 244, {{0, 9, 8}, {10, 19, 8}, {20, 27, 6}}}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
