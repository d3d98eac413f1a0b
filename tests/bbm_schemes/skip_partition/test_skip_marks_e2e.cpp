// Whole jobs on the simulated programmer under the skip schemes with their
// own mark arrays (60, 150, 84), a required-good area (88, 94) or a private
// area (107): four sockets with different factory bad blocks, marked where
// each scheme's mark array looks, then every device block checked against
// an independent placement model; and the compiled part's geometry, which
// five of them refuse.
#include <cstring>

#include "tests/bbm_schemes/skip_partition/DpsReader.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/StdNandFixture.h"

using namespace PartModel;

namespace {

const u32 kBlocks = 32;
const u32 kImageBlocks = 28;  // 32 less the four the skip keeps spare
const std::vector<u32> kBad[4] = {{}, {11, 30}, {12, 13, 31}, {10, 20, 27, 28}};

struct Option {
    std::string name;
    u32 value;
};

struct JobCase {
    const char* name;
    TestDevice (*device)(u32);
    u32 scheme;
    std::vector<Option> options;
    std::vector<u32> markUnits;  // spare units a bad block is marked in
    int decoyUnit;               // a mark in this unit alone leaves a block good (-1: none)
    u32 programmed;              // logical blocks programmed
    bool endBlocks;              // the last four go to the device end, page 0 patched
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

class SkipMarkJob : public StdNandTest, public ::testing::WithParamInterface<JobCase> {};

// Physical block of logical block b on a DUT with these bad blocks.
u32 Place(const JobCase& c, const std::vector<u32>& bad, u32 b) {
    if (!c.endBlocks || b + 4 < c.programmed) return RefSkip(bad, b);
    u32 k = c.programmed - b, phys = kBlocks;
    while (k > 0)
        if (std::count(bad.begin(), bad.end(), --phys) == 0) --k;
    return phys;
}

TEST_P(SkipMarkJob, EveryImagePageWhereTheSchemePlacesIt) {
    const JobCase& c = GetParam();
    Boot(c.device(kBlocks), c.scheme);
    for (const Option& o : c.options) host().SetOption(o.name, o.value);
    for (int k = 0; k < 4; k++)
        for (u32 b : kBad[k])
            for (u32 unit : c.markUnits) Dut(k).PlaceBadBlockMark(b, unit);
    // DUT 1's block 7 carries a mark where the scheme does not look alone.
    if (c.decoyUnit >= 0) Dut(0).PlaceBadBlockMark(7, (u32)c.decoyUnit);
    std::vector<u8> image = MakeImage(kImageBlocks);
    RunJob(image);
    EXPECT_EQ(eraseResult, 0);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(verifyResult, 0);
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.file << ":" << e.line << " " << e.msg;
    EXPECT_TRUE(host().failures.empty());

    for (int k = 0; k < 4; k++) {
        const std::string what = "DUT " + std::to_string(k + 1);
        EXPECT_TRUE(Dut(k).faults.empty()) << what << ": " << Dut(k).faults.front();
        std::map<u32, u32> written;  // physical -> logical
        for (u32 b = 0; b < c.programmed; ++b) written[Place(c, kBad[k], b)] = b;
        ASSERT_EQ(written.size(), c.programmed) << what;
        for (u32 phys = 0; phys < kBlocks; phys++) {
            const bool bad = std::count(kBad[k].begin(), kBad[k].end(), phys) != 0;
            auto w = written.find(phys);
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; p++) {
                if (w != written.end()) {
                    std::vector<u8> want = ImagePage(image, w->second, p);
                    if (c.endBlocks && p == 0 && w->second + 4 >= c.programmed)
                        want = DpsReader::Patched(want, kBad[k]);
                    ASSERT_EQ(Dut(k).Page(phys, p), want)
                        << what << " logical " << w->second << " physical " << phys << " page " << p;
                } else if (!bad) {
                    ASSERT_TRUE(Dut(k).PageErased(phys, p)) << what << " block " << phys << " page " << p;
                }
            }
        }
        for (u32 b : kBad[k])
            for (u32 unit : c.markUnits)
                EXPECT_EQ(Dut(k).Unit(b, 0, dev.geometry.mainUnits + unit), 0x0000) << what << " block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, SkipMarkJob,
    ::testing::Values(
        // The compiled part: spare words 0, 5 and the option's 6, whole.
        JobCase{"BBMark60_X16", TestDevices::X16, 60, {{"Bad Block Marker Offset", 6}}, {0, 5, 6}, 0,
                kImageBlocks, false},
        // Low bytes of spare bytes 0, 5 and 9.
        JobCase{"BBMark60_Large8", TestDevices::Large8, 60, {{"Bad Block Marker Offset", 9}}, {0, 5, 9}, 5,
                kImageBlocks, false},
        JobCase{"Magellan150_Large8", TestDevices::Large8, 150, {}, {5}, 0, kImageBlocks, false},
        JobCase{"Dps84_Large8", TestDevices::Large8, 84, {}, {0, 53}, 53, kImageBlocks, true},
        JobCase{"Inventec88_Large8", TestDevices::Large8, 88, {}, {0}, -1, kImageBlocks, false},
        JobCase{"Rgb94_Large8", TestDevices::Large8, 94,
                {{"Required good block area: Start block", 3}, {"Required good block area: Number of blocks", 2}},
                {0}, -1, kImageBlocks, false},
        JobCase{"PrivateArea107_Large8", TestDevices::Large8, 107, {{"Blocks of Private Area", 12}}, {0}, -1, 12,
                false}),
    [](const ::testing::TestParamInfo<JobCase>& i) { return std::string(i.param.name); });

// The compiled part's geometry (x16, 1024 + 32 words) is refused at
// Initialize by the schemes that need 8-bit or 64-spare-word pages.
TEST_F(StdNandTest, CompiledPartIsRefusedBySchemesOfOtherGeometries) {
    struct Row {
        u32 scheme;
        const char* msg;
    } rows[] = {
        {84, "device data width specified niether 16 nor 8!?"},
        {150, "device data width specified niether 16 nor 8!?"},
        {88, "Only Large page devices supportted by this BBM now"},
        {94, "Only Large page devices supportted by this BBM now"},
        {107, "Only Large page devices supportted by this BBM now"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.scheme);
        TearDown();
        Boot(TestDevices::X16(kBlocks), r.scheme);
        host().SetOption("Required good block area: Start block", 0);
        host().SetOption("Required good block area: Number of blocks", 0);
        host().SetOption("Blocks of Private Area", 8);
        EXPECT_HOST_ERROR(Initialize(), ERR_ALGO_FAIL, r.msg);
    }
}

}  // namespace
