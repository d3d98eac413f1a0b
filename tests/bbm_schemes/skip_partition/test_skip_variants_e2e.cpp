// Whole jobs on the simulated programmer under the skip variants: four
// sockets with different factory bad blocks, then every page of every
// device is checked against an independent model of where each image block
// goes and which pages the scheme leaves erased.
#include <algorithm>
#include <array>
#include <set>

#include "tests/bbm_schemes/skip_partition/SkipVariantModel.h"
#include "tests/support/StdNandFixture.h"

namespace {

typedef std::array<std::vector<u32>, 4> Bad;

struct E2eCase {
    const char* name;
    u32 scheme;
    TestDevice (*device)(u32);
    u32 dev_blocks;
    u32 image_blocks;
    Bad bad;
    // Logical blocks the host selects for programming (empty: all).
    std::vector<u32> selected = {};
};

const Bad kBad = {{{}, {3, 14}, {8, 19}, {2, 4, 6}}};

// Where a logical block goes on a DUT.
u32 ModelPhys(u32 scheme, const std::vector<u32>& bad, u32 L) {
    if (scheme == 21 || scheme == 54) return SkipVariantModel::ZonePhys(scheme, bad, L);
    if (scheme == 254 && L == 0) return 0;
    return RefSkip(bad, L);
}

// Pages of the image a scheme does not program.
bool ModelLeftOut(u32 scheme, u32 L, u32 page, const std::vector<u8>& data) {
    static const std::set<u32> mlc = {2, 3, 4, 5, 126, 127};
    static const std::set<u32> mlc2 = {4, 5, 6, 7, 8, 9, 126, 127};
    switch (scheme) {
        case 98: return L == 0 && mlc.count(page);
        case 138: case 176: case 186: return L == 0 && mlc2.count(page);
        case 139: return std::all_of(data.begin(), data.end(), [](u8 b) { return b == 0xFF; });
        default: return false;
    }
}

class SkipVariantJob : public StdNandTest, public ::testing::WithParamInterface<E2eCase> {};

TEST_P(SkipVariantJob, EveryImagePageWhereTheModelPutsIt) {
    const E2eCase& c = GetParam();
    Boot(c.device(c.dev_blocks), c.scheme);
    for (int k = 0; k < 4; k++)
        for (u32 b : c.bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(c.image_blocks);
    const u32 P = dev.geometry.pagesPerBlock;
    const u32 pb = PageBytes();
    if (c.scheme == 139) {
        // Blank pages, and written pages that differ from blank in one
        // byte only: the last spare byte, the first main byte.
        auto at = [&](u32 b, u32 p) { return image.begin() + (long)((b * P + p) * pb); };
        for (auto bp : {std::make_pair(1u, 2u), std::make_pair(5u, P - 1), std::make_pair(7u, 10u),
                        std::make_pair(7u, 11u)})
            std::fill(at(bp.first, bp.second), at(bp.first, bp.second) + pb, 0xFF);
        *(at(7, 10) + pb - 1) = 0xFE;
        *at(7, 11) = 0x00;
    }
    std::set<u32> programmed;
    for (u32 b = 0; b < c.image_blocks; ++b) programmed.insert(b);
    if (!c.selected.empty()) {
        programmed = std::set<u32>(c.selected.begin(), c.selected.end());
        for (u32 b = 0; b < c.dev_blocks; ++b)
            if (!programmed.count(b)) host().SetBlockEnabled(BLK_LIST_PROGRAM, b, false);
    }
    if (c.scheme == 209) programmed = {0};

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
        for (u32 L : programmed) {
            const u32 phys = ModelPhys(c.scheme, c.bad[k], L);
            ASSERT_LT(phys, c.dev_blocks) << what;
            ASSERT_EQ(written.count(phys), 0u) << what << " two blocks on " << phys;
            written[phys] = L;
        }
        u64 pagesProgrammed = 0;
        for (u32 phys = 0; phys < c.dev_blocks; phys++) {
            const bool bad = std::count(c.bad[k].begin(), c.bad[k].end(), phys) != 0;
            auto w = written.find(phys);
            for (u32 p = 0; p < P; p++) {
                if (w != written.end()) {
                    const std::vector<u8> want = ImagePage(image, w->second, p);
                    if (ModelLeftOut(c.scheme, w->second, p, want)) {
                        ASSERT_TRUE(Dut(k).PageErased(phys, p))
                            << what << " logical " << w->second << " page " << p << " left out";
                        continue;
                    }
                    ++pagesProgrammed;
                    ASSERT_EQ(Dut(k).Page(phys, p), want)
                        << what << " logical " << w->second << " physical " << phys << " page " << p;
                } else if (!bad) {
                    ASSERT_TRUE(Dut(k).PageErased(phys, p)) << what << " block " << phys << " page " << p;
                }
            }
        }
        // A blank page left out costs no program command.
        EXPECT_EQ(Dut(k).counters.programs, pagesProgrammed) << what;
    }
}

TestDevice X16(u32 blocks) { return TestDevices::X16(blocks); }
TestDevice X16Small(u32 blocks) { return TestDevices::X16Small(blocks); }

// Zone skip on 2100 blocks (two whole zones and a partial one): the host
// selects the blocks around zone 0's end and zone 1's start. Bad blocks in
// zone 0, at zone 1's start, and in zone 0's spare room.
const Bad kZoneBad = {{{}, {5}, {1024, 1025}, {3, 1000, 1030}}};
std::vector<u32> ZoneSelection() {
    std::vector<u32> v;
    for (u32 b = 0; b < 8; ++b) v.push_back(b);
    for (u32 b = 995; b < 1011; ++b) v.push_back(b);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, SkipVariantJob,
    ::testing::Values(E2eCase{"ThalesNav23", 23, X16, 32, 24, kBad},
                      E2eCase{"MonahansEcc192", 192, X16, 32, 24, kBad},
                      E2eCase{"Bch24Ec251", 251, X16, 32, 24, kBad},
                      E2eCase{"Mlc98", 98, X16, 32, 24, kBad},
                      E2eCase{"Mlc2_138", 138, X16, 32, 24, kBad},
                      E2eCase{"Mlc4_176", 176, X16, 32, 24, kBad},
                      E2eCase{"Mlc5_186", 186, X16, 32, 24, kBad},
                      E2eCase{"Mlc3_139", 139, X16, 32, 24, kBad},
                      E2eCase{"CheckImageEcc254", 254, X16, 32, 24, {{{}, {3, 14}, {8, 19}, {4, 6}}}},
                      E2eCase{"Block0Only209", 209, X16, 32, 32, kBad},
                      E2eCase{"ZoneSkip21", 21, X16Small, 2100, 1011, kZoneBad, ZoneSelection()},
                      E2eCase{"ZoneSkip54", 54, X16Small, 2100, 1011, kZoneBad, ZoneSelection()}),
    [](const ::testing::TestParamInfo<E2eCase>& i) { return std::string(i.param.name); });

}  // namespace
