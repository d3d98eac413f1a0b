// The relocation-table, replacement-map and table-page schemes end to end
// on the simulated programmer: a job on four sockets with different factory
// bad blocks, every image page checked where the scheme's layout puts it,
// each socket's table or map page read back from the device and decoded,
// one socket with too many bad blocks failing alone, and the mixed-style
// tables read back at the next power-up.
#include <algorithm>
#include <map>
#include <set>

#include "bbm_schemes/tables/BBMgr_MixedStyleMPF.h"
#include "ecc/Hamming.h"
#include "tests/bbm_schemes/tables/relocation/RelocTestUtil.h"
#include "tests/support/StdNandFixture.h"

using namespace reloc_test;

namespace {

constexpr u32 D = 32;
typedef std::array<std::vector<u32>, 4> Lists;

struct Dev {
    const char* name;
    TestDevice (*make)(u32);
};
const Dev kLarge8 = {"Large8", TestDevices::Large8};
const Dev kX16 = {"X16", TestDevices::X16};

class RelocE2e : public StdNandTest {
protected:
    void Start(const Dev& d, u32 scheme) { Boot(d.make(D), scheme); }
    void Marks(const Lists& bad) {
        for (int k = 0; k < 4; ++k)
            for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    }
    void Job() {
        image = MakeImage(D);
        RunJob(image);
    }
    void ExpectCleanJob() {
        EXPECT_EQ(0, eraseResult);
        EXPECT_EQ(0, programResult);
        EXPECT_EQ(0, verifyResult);
        for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    }
    void ExpectNoFailures() {
        for (const auto& f : host().failures) ADD_FAILURE() << "failure op " << f.op << " mask " << (int)f.dutMask;
    }
    bool X16() const { return dev.geometry.busWidth == 16; }
    u32 Ppb() const { return dev.geometry.pagesPerBlock; }
    // Every page of logical block L on DUT k at block P is the image's, but
    // for the pages the caller names as its own.
    void ExpectImageBlock(int k, u32 L, u32 P, const std::set<u32>& own = {}) {
        for (u32 p = 0; p < Ppb(); ++p) {
            if (own.count(p)) continue;
            ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(P, p)) << "DUT " << k + 1 << " logical " << L
                                                                 << " physical " << P << " page " << p;
        }
    }
    std::vector<u8> image;
};

// r-th lowest bad block -> r-th block downward from top - 1 not in the list.
std::map<u32, u32> RankModel(const std::vector<u32>& bad, u32 top) {
    std::vector<u32> sorted = bad;
    std::sort(sorted.begin(), sorted.end());
    std::map<u32, u32> m;
    u32 x = top;
    for (u32 b : sorted) {
        do --x;
        while (std::count(bad.begin(), bad.end(), x));
        m[b] = x;
    }
    return m;
}

// ---------------------------------------------------------------------------
// Monahans relocation table (108) and its Atmel-code variant (201)

struct MonCase {
    const char* name;
    Dev dev;
    u32 scheme;
    NrSpare spare;  // the table page's spare area (scheme 201: its own code)
};
void PrintTo(const MonCase& c, std::ostream* os) { *os << c.name; }

constexpr u32 kReserved = 6;

class MonahansE2e : public RelocE2e, public ::testing::WithParamInterface<MonCase> {
protected:
    // The socket's image blocks at their places (bad ones at their
    // replacements), its NR table and the spare code of the table page.
    void CheckSocket(int k, const std::vector<u32>& bad) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const auto repl = RankModel(bad, D);
        std::set<u32> used;
        for (u32 L = 0; L < D - kReserved; ++L) {
            const u32 P = repl.count(L) ? repl.at(L) : L;
            used.insert(P);
            ExpectImageBlock(k, L, P, L == 0 ? std::set<u32>{Ppb() - 1} : std::set<u32>{});
        }
        const Bytes page = Dut(k).Page(0, Ppb() - 1);
        const NrTable t = DecodeNr(page, X16(), kReserved);
        EXPECT_TRUE(t.signature);
        EXPECT_EQ(bad.size(), t.count);
        std::vector<std::pair<u32, u32>> want;
        for (u32 b : bad) want.push_back({b, b >= D - kReserved ? 0xFFFFu : repl.at(b)});
        EXPECT_EQ(want, t.entries);
        EXPECT_TRUE(t.padErased);
        const Bytes img = ImagePage(image, 0, Ppb() - 1);
        EXPECT_TRUE(std::equal(img.begin() + 4 + 4 * kReserved, img.begin() + 2048,
                               page.begin() + 4 + 4 * kReserved));
        if (GetParam().scheme == 201) {
            for (u32 s = 0; s < 4; ++s) {
                u8 e[6];
                ECC_Monahans_2_3BByte(page.data() + 512 * s, e);
                for (u32 i = 0; i < 6; ++i)
                    EXPECT_EQ(e[X16() ? (i ^ 1) : i], page[2048 + 40 + 6 * s + i]) << "sector " << s << " byte " << i;
            }
        } else {
            EXPECT_EQ(ExpectedNrSpare(GetParam().spare, page, img, X16()), Bytes(page.begin() + 2048, page.end()));
        }
        // The rest of the reserve stays erased.
        for (u32 b = D - kReserved; b < D; ++b)
            if (!used.count(b) && !std::count(bad.begin(), bad.end(), b)) {
                EXPECT_TRUE(Dut(k).PageErased(b, 0) && Dut(k).PageErased(b, Ppb() - 1)) << "block " << b;
            }
    }
};

}  // namespace

TEST_P(MonahansE2e, FourSocketsReplacementsAndTables) {
    Start(GetParam().dev, GetParam().scheme);
    host().SetOption(GetParam().scheme == 225 ? "RBA area: Number of blocks" : "MON: Number of Reserved blocks",
                     kReserved);
    host().SetOption("Spare area", 1);
    const Lists bad = {{{3, 17}, {30}, {}, {5, 27, 31}}};
    Marks(bad);
    Job();
    ExpectCleanJob();
    ExpectNoFailures();
    for (int k = 0; k < 4; ++k) CheckSocket(k, bad[k]);
}

// One socket with more bad blocks than the reserve: it fails with the
// scheme's text and is left alone; the others are programmed as usual.
TEST_F(RelocE2e, MonahansTooManyBadBlocksOnOneSocket) {
    Start(kLarge8, 108);
    host().SetOption("Spare area", 1);
    // The device lists up to 5; the reserve holds 3.
    host().SetOption("MON: Number of Reserved blocks", 3);
    const Lists bad = {{{3}, {2, 9, 14, 20}, {}, {31}}};
    Marks(bad);
    Job();
    ExpectCleanJob();
    EXPECT_TRUE(LogHas(host(), "Found too many bad blocks: 4, on DUT3, max allowed is 3 \n"));
    ASSERT_EQ(1u, host().failures.size());
    EXPECT_EQ(0x02, host().failures[0].dutMask);
    EXPECT_EQ(AlgorithmTypes::READ, host().failures[0].op);
    for (u32 b = 0; b < D; ++b)
        if (!std::count(bad[1].begin(), bad[1].end(), b)) {
            EXPECT_TRUE(Dut(1).PageErased(b, 5)) << b;
        }
    for (int k : {0, 2, 3}) {
        SCOPED_TRACE(k);
        const auto repl = RankModel(bad[k], D);
        for (u32 L = 1; L < D - 3; ++L) ExpectImageBlock(k, L, repl.count(L) ? repl.at(L) : L);
        const NrTable t = DecodeNr(Dut(k).Page(0, Ppb() - 1), X16(), 3);
        EXPECT_TRUE(t.signature);
        EXPECT_EQ(bad[k].size(), t.entries.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, MonahansE2e,
                         ::testing::Values(MonCase{"Mon_Large8", kLarge8, 108, NR_SPARE_6BYTE},
                                           MonCase{"Mon_X16", kX16, 108, NR_SPARE_6BYTE},
                                           MonCase{"Atmel_X16", kX16, 201, NR_SPARE_6BYTE},
                                           MonCase{"InternalEcc_Large8", kLarge8, 230, NR_SPARE_ON_CHIP},
                                           MonCase{"InternalEccV2_X16", kX16, 233, NR_SPARE_6BYTE},
                                           MonCase{"BchEcc_Large8", kLarge8, 248, NR_SPARE_BOOTROM},
                                           MonCase{"BchEcc_X16", kX16, 248, NR_SPARE_BOOTROM},
                                           MonCase{"BootRom_Large8", kLarge8, 225, NR_SPARE_BOOTROM_RAW},
                                           MonCase{"BootRom_X16", kX16, 225, NR_SPARE_BOOTROM_RAW}),
                         [](const ::testing::TestParamInfo<MonCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// File System style (11)

namespace {
struct FsCase {
    const char* name;
    Dev dev;
    int hostSwap;  // host setting 8
};
void PrintTo(const FsCase& c, std::ostream* os) { *os << c.name; }
class FsE2e : public RelocE2e, public ::testing::WithParamInterface<FsCase> {};
}  // namespace

// The reserved block area is 28..31. Replacements as the map rule gives
// them: each record takes the next area block, pushed past listed ones.
TEST_P(FsE2e, FourSocketsReplacementsAndMaps) {
    Start(GetParam().dev, 11);
    host().SetHostFlag(HOST_FLAG_BYTE_SWAP, GetParam().hostSwap);
    const Lists bad = {{{3, 17}, {29}, {}, {5, 28}}};
    const std::array<std::vector<std::pair<u32, u32>>, 4> maps = {
        {{{3, 28}, {17, 29}}, {{29, 28}}, {}, {{5, 29}, {28, 30}}}};
    Marks(bad);
    Job();
    ExpectCleanJob();
    ExpectNoFailures();
    const bool msbFirst = X16() && GetParam().hostSwap == 0;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        std::map<u32, u32> repl(maps[k].begin(), maps[k].end());
        for (u32 L = 0; L < D - 4; ++L)
            ExpectImageBlock(k, L, repl.count(L) ? repl.at(L) : L, L == 0 ? std::set<u32>{0} : std::set<u32>{});
        const Bytes pg = Dut(k).Page(0, 0);
        const Bytes img = ImagePage(image, 0, 0);
        EXPECT_TRUE(std::equal(img.begin(), img.begin() + 8, pg.begin()));
        bool rest = false;
        EXPECT_EQ(maps[k], DecodeFsMap(pg, msbFirst, &rest));
        EXPECT_TRUE(rest);
    }
}

// A socket whose reserved block area is all bad has no replacement inside
// the device: it fails alone, the others are programmed with their maps.
TEST_F(RelocE2e, FsReserveExhaustedOnOneSocket) {
    Start(kX16, 11);
    const Lists bad = {{{3}, {28, 29, 30, 31}, {}, {}}};
    Marks(bad);
    Job();
    ExpectCleanJob();
    EXPECT_TRUE(LogHas(host(), "Replacement block 32 of bad block 28 exceeds device size on DUT2."));
    ASSERT_EQ(1u, host().failures.size());
    EXPECT_EQ(0x02, host().failures[0].dutMask);
    EXPECT_EQ(AlgorithmTypes::READ, host().failures[0].op);
    for (u32 b = 0; b < 28; ++b) EXPECT_TRUE(Dut(1).PageErased(b, 1)) << b;
    for (int k : {0, 2, 3}) {
        SCOPED_TRACE(k);
        for (u32 L = 1; L < D - 4; ++L) ExpectImageBlock(k, L, k == 0 && L == 3 ? 28 : L);
        bool rest = false;
        typedef std::vector<std::pair<u32, u32>> Map;
        const Map want = k == 0 ? Map{{3, 28}} : Map{};
        EXPECT_EQ(want, DecodeFsMap(Dut(k).Page(0, 0), true, &rest));
        EXPECT_TRUE(rest);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, FsE2e,
                         ::testing::Values(FsCase{"Large8", kLarge8, 0}, FsCase{"X16_NoHostSwap", kX16, 0},
                                           FsCase{"X16_HostSwap", kX16, 1}),
                         [](const ::testing::TestParamInfo<FsCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Techsonic table pages (53, 72)

namespace {
struct TsCase {
    const char* name;
    Dev dev;
    u32 scheme;
};
void PrintTo(const TsCase& c, std::ostream* os) { *os << c.name; }
class TechsonicE2e : public RelocE2e, public ::testing::WithParamInterface<TsCase> {};
}  // namespace

// Image one good block on, the table page in every page of the first good
// block; DUT 2 reaches the bad-block limit and fails alone.
TEST_P(TechsonicE2e, FourSocketsLayoutTableAndTheLimit) {
    Start(GetParam().dev, GetParam().scheme);
    const bool mode5 = GetParam().scheme == 72;
    const Lists bad = {{{3}, {6, 7, 8, 25}, {}, {1, 2, 30}}};
    Marks(bad);
    Job();
    ExpectCleanJob();
    EXPECT_TRUE(LogHas(host(), "To many bad blocks on Skt3, need:5 blocks"));
    ASSERT_EQ(1u, host().failures.size());
    EXPECT_EQ(0x02, host().failures[0].dutMask);
    for (u32 b = 0; b < D; ++b)
        if (!std::count(bad[1].begin(), bad[1].end(), b)) {
            EXPECT_TRUE(Dut(1).PageErased(b, 0)) << b;
        }
    for (int k : {0, 2, 3}) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        for (u32 L = 0; L < 28; ++L) ExpectImageBlock(k, L, RefSkip(bad[k], L + 1));
        const u32 first = RefSkip(bad[k], 0);
        for (u32 p : {0u, Ppb() - 1}) {
            const TechsonicTable t = DecodeTechsonic(Dut(k).Page(first, p), mode5);
            EXPECT_EQ(mode5 ? "NAND002GMODE5" : "NAND128MMODE4", t.signature);
            EXPECT_EQ(bad[k], t.entries);
            EXPECT_TRUE(t.layoutOk);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, TechsonicE2e,
                         ::testing::Values(TsCase{"Mode4_Large8", kLarge8, 53}, TsCase{"Mode5_X16", kX16, 72}),
                         [](const ::testing::TestParamInfo<TsCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Mixed style partitions with map blocks (156)

namespace {
class MixedE2e : public RelocE2e, public ::testing::WithParamInterface<Dev> {
protected:
    void Partitions() {
        const u32 parts[3][4] = {{0, 11, 10, 1}, {12, 19, 8, 0}, {20, 31, 12, 3}};
        for (int i = 0; i < 3; ++i) {
            const std::string p = "QMP Partition " + std::to_string(i + 1) + " ";
            host().SetOption(p + "Start", parts[i][0]);
            host().SetOption(p + "End", parts[i][1]);
            host().SetOption(p + "Length", parts[i][2]);
            host().SetOption(p + "Style", parts[i][3]);
        }
    }
    std::vector<u8> Table() const {
        return std::vector<u8>(alg->m_PrimaryBadBlockInfo_p, alg->m_PrimaryBadBlockInfo_p + D);
    }
};
void PrintTo(const Dev& d, std::ostream* os) { *os << d.name; }
}  // namespace

// The job: style 1 skips, style 0 and 3 keep blocks in place and leave a
// socket's bad blocks unprogrammed, page 0 of every style-3 block is the
// socket's table page. The next power-up with "bad block detection" 1 reads
// the bad blocks back from those tables, with every factory mark gone.
TEST_P(MixedE2e, FourSocketsTablesAndReadBackAtTheNextPowerUp) {
    Start(GetParam(), 156);
    Partitions();
    const Lists bad = {{{3, 25}, {14}, {}, {9, 21, 30}}};
    Marks(bad);
    Job();
    ExpectCleanJob();
    ExpectNoFailures();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const auto isBad = [&](u32 b) { return std::count(bad[k].begin(), bad[k].end(), b) != 0; };
        for (u32 L = 0; L < 10; ++L) ExpectImageBlock(k, L, RefSkip(bad[k], L));
        for (u32 L = 12; L < D; ++L) {
            if (isBad(L)) continue;
            ExpectImageBlock(k, L, L, L >= 20 ? std::set<u32>{0} : std::set<u32>{});
            if (L < 20) continue;
            const MixedTable t = DecodeMixed(Dut(k).Page(L, 0), X16(), 0, 2048, D);
            EXPECT_EQ(L == D - 1 ? "Bbt0" : "1tbB", t.signature) << L;
            EXPECT_EQ(std::set<u32>(bad[k].begin(), bad[k].end()), t.bad);
            EXPECT_TRUE(t.parityOk);
            EXPECT_TRUE(t.sector1Flag);
        }
        for (u32 b : bad[k])
            if (b >= 12) {
                EXPECT_TRUE(Dut(k).PageErased(b, 5)) << "bad block " << b << " not programmed";
            }
    }

    // Next power-up: the marks are gone, the tables tell the bad blocks.
    std::vector<u8> want(D, 0);
    for (int k = 0; k < 4; ++k)
        for (u32 b : bad[k]) {
            want[b] |= (u8)(1u << k);
            const Bytes erased(dev.geometry.PageBytes(), 0xFF);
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
    EXPECT_EQ(want, Table());
    u32 phys[4];
    alg->m_bb_mgr_p->BlockNumTranslate(5, phys);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(RefSkip(bad[k], 5), phys[k]);
}

// Read-back after the job: the blocks of the partitions come back as the
// image, the blocks outside every partition are passed by.
TEST_P(MixedE2e, ReadSkipsTheBlocksOutsideEveryPartition) {
    Start(GetParam(), 156);
    Partitions();
    Marks({{{3}, {}, {}, {}}});
    Job();
    ExpectCleanJob();
    std::vector<u8> back(image.size(), 0);
    ImagePageInfo ri = Slice(back, 0, D);
    host().SetCurrentOp(13);
    ASSERT_EQ(0, Read(ri));
    // The read socket is DUT 1: style 1 skips its bad block 3, style 0
    // keeps blocks in place; blocks 10 and 11 lie outside the partitions.
    const u32 bb = BlockBytes();
    for (u32 L = 0; L < 20; ++L) {
        const std::vector<u8> got(back.begin() + L * bb, back.begin() + (L + 1) * bb);
        if (L == 10 || L == 11)
            EXPECT_EQ(std::vector<u8>(bb, 0), got) << L;
        else
            EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin() + L * bb)) << L;
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, MixedE2e, ::testing::Values(kLarge8, kX16),
                         [](const ::testing::TestParamInfo<Dev>& i) { return std::string(i.param.name); });
