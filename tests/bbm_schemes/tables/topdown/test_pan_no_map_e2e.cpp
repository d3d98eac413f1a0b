// Schemes 127 and 169 end to end on the simulated programmer: four sockets
// with different factory bad blocks on the two geometries with a boot area
// (512 bytes x 32 pages: 1024 blocks; 2048 bytes x 64 pages: 512 blocks),
// every image block at its socket's model block, the reserve programmed
// only with replacements, and verify passing.
#include <algorithm>
#include <map>

#include "tests/bbm_schemes/tables/topdown/TopDownTestUtil.h"
#include "tests/bbm_schemes/tables/topdown/TopDownJob.h"

using namespace topdown_test;

namespace {

struct PanRun {
    const char* name;
    TestDevice (*make)(u32);
    u32 blocks;  // the boot area fills the device
    u32 scheme;
    const std::vector<u32>* bad;  // four lists, DUT 1 first
};
// Bad blocks below, inside and (200) beyond the image, by boot-area size.
const std::vector<u32> kBad1024[4] = {{3}, {5, 17, 1023}, {}, {10, 11, 1021, 1022, 200}};
const std::vector<u32> kBad512[4] = {{3}, {5, 17, 511}, {}, {10, 11, 509, 510, 200}};
void PrintTo(const PanRun& r, std::ostream* os) { *os << r.name; }

class PanNoMapE2e : public TopDownJob, public ::testing::WithParamInterface<PanRun> {};

}  // namespace

TEST_P(PanNoMapE2e, BootAreaBadBlocksTakeBlocksFromItsTop) {
    const PanRun& r = GetParam();
    const u32 B = r.blocks, low = B - 32, img = 40;
    const std::vector<u32>* bad = r.bad;
    BootMarked(r.make(B), r.scheme, bad, {{"BB: max allowed", 8}});
    std::vector<u8> image = MakeImage(img);
    RunJob(image);
    ExpectJobPassed();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        std::map<u32, u32> phys;  // logical -> physical
        for (u32 L = 0; L < img; ++L) phys[L] = L;
        std::vector<std::pair<u32, u32>> model;  // the image's bad blocks and their replacements
        for (const auto& m : TopDownModel(bad[k], B, low))
            if (m.first < img) model.push_back(m);
        for (const auto& m : model) phys[m.first] = m.second;
        for (const auto& m : phys) {
            if (std::count(bad[k].begin(), bad[k].end(), m.second)) {
                ADD_FAILURE() << "onto a bad block " << m.second;
            }
        }
        ExpectBlocksAt(k, image, phys, 5);
        for (u32 b = low; b < B; ++b) {
            const bool used = std::any_of(model.begin(), model.end(), [&](const std::pair<u32, u32>& m) { return m.second == b; });
            if (!used && !std::count(bad[k].begin(), bad[k].end(), b)) {
                EXPECT_TRUE(Dut(k).PageErased(b, 0)) << b;
            }
        }
        EXPECT_TRUE(Dut(k).PageErased(img, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Geometries, PanNoMapE2e,
                         ::testing::Values(PanRun{"PanNoMap_512x32", &TestDevices::Small8, 1024, 127, kBad1024},
                                           PanRun{"PanNoMapConfig_2048x64", &TestDevices::Large8, 512, 169, kBad512}),
                         [](const ::testing::TestParamInfo<PanRun>& i) { return std::string(i.param.name); });
