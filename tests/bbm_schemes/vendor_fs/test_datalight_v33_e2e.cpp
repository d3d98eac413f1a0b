// The dBBM reserved-area schemes (206, 208, 263) end to end: whole jobs on
// the simulated programmer with four sockets, each with its own factory bad
// blocks; the devices are read back, the headers decoded by the tests'
// reader and the placements checked against the tests' model.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/bbm_schemes/vendor_fs/DbbmModel.h"
#include "tests/bbm_schemes/vendor_fs/DbbmReader.h"
#include "tests/support/StdNandFixture.h"

namespace {

const u32 kBlocks = 256, kImage = 24;

struct Scheme {
    const char* name;
    u32 id;
    u32 reserve;        // R on 256 blocks
    u32 headerLogical;  // the header's logical block
    bool upperReceives;
    bool sectorCodes;   // the header pages carry sector codes at spare 8
};
const Scheme kSchemes[] = {
    {"v33", 206, 6, kImage - 2, false, false},
    {"bcm5892", 208, 6, kImage - 2, false, true},
    {"tera", 263, 5, kImage - 1, true, true},
};
struct Part {
    const char* name;
    TestDevice (*make)(u32 blocks);
};
const Part kParts[] = {{"X16", &TestDevices::X16}, {"Large8", &TestDevices::Large8}, {"Small8", &TestDevices::Small8}};

struct Case {
    Scheme scheme;
    Part part;
};

// No bad block; user-area bad blocks; the top block bad; bad blocks inside
// and just below the top R.
const std::vector<u32> kBad[4] = {{}, {4, 11}, {2, 255}, {6, 249, 251}};

class DbbmJobTest : public StdNandTest, public ::testing::WithParamInterface<Case> {
protected:
    void BootPart(const std::vector<u32>* bad) {
        TestDevice d = GetParam().part.make(kBlocks);
        d.params.ImageBlocks = kImage;
        // On the x16 part the variants' header pages hold 0x0F in spare
        // byte 1, which shares the mark word with byte 0: those jobs take
        // 8-bit marks in the image's other byte (host setting 8 = 1).
        const bool oddByteMarks = GetParam().scheme.sectorCodes && d.geometry.busWidth == 16;
        Boot(d, GetParam().scheme.id, oddByteMarks);
        if (oddByteMarks) host().SetHostFlag(8, 1);
        host().SetOption("ECC store from", 8);
        for (int k = 0; k < 4; k++)
            for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    }
    u32 MainBytes() const { return dev.geometry.mainUnits * dev.geometry.UnitBytes(); }
    bool Wide() const { return dev.geometry.busWidth == 16; }

    void CheckSocket(int k, const std::vector<u32>& bad, const std::vector<u8>& image) {
        SCOPED_TRACE("DUT" + std::to_string(k + 1));
        const Scheme& s = GetParam().scheme;
        const DbbmPlace m = PlaceDbbm(kBlocks, s.reserve, bad, k);
        ASSERT_TRUE(m.ok) << m.why;
        const u32 ppb = dev.geometry.pagesPerBlock;
        for (u32 l = 0; l < kImage; l++) {
            if (l == s.headerLogical) continue;
            const auto r = m.repl.find(l);
            const u32 dest = r == m.repl.end() ? l : r->second;
            for (u32 p = 0; p < ppb; p++)
                ASSERT_EQ(Dut(k).Page(dest, p), ImagePage(image, l, p)) << "logical " << l << " page " << p;
        }
        for (u32 b : bad) EXPECT_TRUE(Dut(k).PageErased(b, 2)) << b;
        const u32 header = s.upperReceives ? m.upper : m.lower;
        const std::vector<u8> page0 = PageImage(Dut(k).Page(header, 0), Wide());
        const DbbmView v = ReadDbbm(std::vector<u8>(page0.begin(), page0.begin() + MainBytes()));
        EXPECT_TRUE(v.signature);
        EXPECT_TRUE(v.crcOk);
        EXPECT_EQ(v.area, s.reserve + 2);
        EXPECT_EQ(v.pagesPerBlock, ppb);
        EXPECT_EQ(v.next, s.upperReceives ? m.lower : m.upper);
        EXPECT_EQ(v.entries, m.entries);
        if (s.sectorCodes)
            for (u32 c = 0; c < MainBytes() / 512; c++) {
                const std::vector<u8> code = InvertedSectorCode(page0.data() + 512 * c);
                EXPECT_EQ(std::vector<u8>(page0.begin() + MainBytes() + 8 + 3 * c, page0.begin() + MainBytes() + 11 + 3 * c),
                          code)
                    << "sector " << c;
            }
        for (u32 p = 1; p < ppb; p++) ASSERT_EQ(Dut(k).Page(header, p), ImagePage(image, s.headerLogical, p)) << p;
        // The named header block and the free reserved blocks stay erased.
        for (u32 i = 0; i < s.reserve + 2; i++)
            if ((m.entries[i] == 0xFFFFFFFFu && !std::count(bad.begin(), bad.end(), kBlocks - 1 - i)) ||
                m.entries[i] == (0x10000000u | v.next)) {
                EXPECT_TRUE(Dut(k).PageErased(kBlocks - 1 - i, 0)) << kBlocks - 1 - i;
            }
    }
};

TEST_P(DbbmJobTest, EverySocketGetsItsReplacementsAndItsHeader) {
    BootPart(kBad);
    std::vector<u8> image = MakeImage(kImage);
    RunJob(image);
    ExpectJobPassed();
    for (int k = 0; k < 4; k++) CheckSocket(k, kBad[k], image);
}

// A socket whose bad blocks inside and just below the area leave no block
// for a replacement among those the header describes fails alone with the
// reserve text; the others are programmed and verified.
TEST_P(DbbmJobTest, SocketWithoutRoomFailsAlone) {
    const u32 low = kBlocks - GetParam().scheme.reserve - 2;
    std::vector<u32> bad[4] = {kBad[0], kBad[1], {1, 2, 3, low, low + 1}, kBad[3]};
    BootPart(bad);
    std::vector<u8> image = MakeImage(kImage);
    RunJob(image);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(verifyResult, 0);
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    ASSERT_FALSE(host().failures.empty());
    for (const auto& f : host().failures) EXPECT_EQ(f.dutMask, 0x4);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::READ);
    EXPECT_TRUE(LogHas(host(), "Reserved block array too small, need:5 blocks on DUT3 \n"));
    for (u32 b = low; b < kBlocks; b++) EXPECT_TRUE(Dut(2).PageErased(b, 2)) << b;
    for (int k : {0, 1, 3}) CheckSocket(k, bad[k], image);
}

std::vector<Case> Cases() {
    std::vector<Case> c;
    for (const Scheme& s : kSchemes)
        for (const Part& p : kParts) c.push_back({s, p});
    return c;
}
INSTANTIATE_TEST_SUITE_P(Schemes, DbbmJobTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.scheme.name) + "_" + i.param.part.name;
                         });

}  // namespace
