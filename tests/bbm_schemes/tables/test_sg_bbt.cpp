// Schemes 227 "Skip_SG_BBT" and 244 "Skip_SG_BBT_MPF" through the scheme
// interface: the image's blocks and the two table copies per socket, the
// header and bitmap pages read back by an independent reader, and the
// refusals (geometry, work space, partitions).
#include <map>
#include <set>

#include "bbm_schemes/tables/BBMgr_Skip_SG_BBT.h"
#include "bbm_schemes/tables/BBMgr_Skip_SG_BBT_MPF.h"
#include "tests/bbm_schemes/tables/SgBbtPages.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;
using namespace sg_test;

namespace {

// The literal bad lists and expected positions below are worked out for blocks 0 to 31, so a
// change of D means working them out again.
constexpr u32 D = 32;
constexpr u32 kMax = 6;  // "BB: max allowed": the skip area is 0 .. 25

// Collects good blocks from the top down. The test `b-- > 0` compares before it decrements, so the
// body sees 31 down to 0 without wrapping the unsigned counter. Bad blocks {5, 29, 30} with n = 2
// give {31, 28}; the result is shorter than n when good blocks run out.
std::vector<u32> TopGood(const std::vector<u32>& bad, u32 n) {
    const std::set<u32> s(bad.begin(), bad.end());
    std::vector<u32> out;
    for (u32 b = D; b-- > 0 && out.size() < n;)
        if (!s.count(b)) out.push_back(b);
    return out;
}

// Logical -> physical of the image's blocks: skipping from `start` over
// the bad blocks, for `count` logical blocks from start.
void SkipModel(std::map<u32, u32>& m, const std::vector<u32>& bad, u32 start, u32 count) {
    const std::set<u32> s(bad.begin(), bad.end());
    // The physical block b advances on every turn, the logical offset i just on good blocks. Bad
    // blocks {3, 10} from start 0 map logical 3 to 4, 9 to 11 and 25 to 27. Nothing bounds b by
    // the device size, so the caller has to pick lists that leave enough good blocks. Entries are
    // added to m, which lets several partitions build up one map.
    for (u32 b = start, i = 0; i < count; ++b)
        if (!s.count(b)) m[start + i++] = b;
}

std::vector<SchemeGeometry> Geos() {
    return {SchemeGeometries::Large8(D, D, kMax), X16Large(D, D, kMax)};
}

// Checks each socket's pages against the model: the image blocks with
// image data, both table copies on the two highest good blocks with the
// socket's bad blocks, their pages 2 and up image data.
void ExpectLayout(SchemeFixture& fx, const SchemeGeometry& g, const BadLists& bad,
                  const std::array<std::map<u32, u32>, 4>& model) {
    // Needs a fixture that is already built and powered up. `pages` counts the pages the model
    // accounts for, to be set against what the socket really received.
    auto sockets = fx.ProgramAll();
    const u32 mainBytes = g.MainBytes();
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const auto& s = sockets[d];
        EXPECT_TRUE(s.rewrites.empty());
        EXPECT_TRUE(s.out_of_range.empty());
        size_t pages = 0;
        for (const auto& lp : model[d]) {
            for (u32 p = 0; p < g.pages_per_block; ++p) {
                // An ASSERT, because the iterator is dereferenced below and must not be the end
                // iterator.
                auto it = s.pages.find({lp.second, p});
                ASSERT_NE(it, s.pages.end()) << "logical " << lp.first << " page " << p;
                ++pages;
                EXPECT_EQ(fx.ImagePage(lp.first, p), it->second.data) << "logical " << lp.first;
            }
        }
        // The order matters: top[0] is the main copy on the highest good block, top[1] the mirror
        // on the next one down, and the same index is expected in the copy field of the header.
        const auto top = TopGood(bad[d], 2);
        for (u32 copy = 0; copy < 2; ++copy) {
            SCOPED_TRACE(copy ? "mirror" : "main");
            const u32 P = top[copy];
            const SgCopy c = DecodeSgCopy(s.pages.at({P, 0}).data, s.pages.at({P, 1}).data,
                                          mainBytes, D);
            // The explicit length 4 keeps the closing zero byte in the string; without it the
            // constructor would stop at "BBT".
            EXPECT_EQ(std::string("BBT\0", 4), c.signature);
            EXPECT_EQ(0u, c.zero);
            EXPECT_EQ(copy, c.copy);
            EXPECT_EQ(0x200u, c.magic);
            EXPECT_EQ(bad[d].size(), c.count);
            EXPECT_TRUE(c.headerRestOk);
            EXPECT_EQ(std::set<u32>(bad[d].begin(), bad[d].end()), c.bad);
            EXPECT_TRUE(c.bitmapRestFF);
            EXPECT_TRUE(c.codesOk);
            EXPECT_TRUE(c.spareOk);
            // The image block is chosen by logical number, 31 for the main copy and 30 for the
            // mirror, wherever the table itself landed. With blocks 29 and 30 bad, the mirror sits
            // on physical 28 and still carries pages 2 and up of image block 30.
            for (u32 p = 2; p < g.pages_per_block; ++p)
                EXPECT_EQ(fx.ImagePage(D - 1 - copy, p), s.pages.at({P, p}).data) << "page " << p;
            pages += g.pages_per_block;
        }
        // The checks above look up expected pages and would not notice extra ones. Equal totals
        // show that nothing else was programmed, such as a page in a bad or deselected block.
        EXPECT_EQ(pages, s.pages.size());
    }
}

class SgBbt : public LmTestEnv, public ::testing::WithParamInterface<SchemeGeometry> {};
// A suite of its own for TEST_F cases that choose their geometry themselves. They must not call
// GetParam(), since no parameter is set for them.
class SgBbtCases : public SgBbt {};

}  // namespace

TEST(SgBbtRegistry, Rows) {
    ExpectRegistryRow(227, "Skip_SG_BBT", "..\\BBMgr_Skip_SG_BBT", &BBMgr_SG_BBT::Construct);
    ExpectRegistryRow(244, "Skip_SG_BBT_MPF", "..\\BBMgr_Skip_SG_BBT_MPF", &BBMgr_SG_BBT_MPF::Construct);
}

TEST(SgBbtCode, BitRuleSamples) {
    u8 block[256] = {0};
    u8 code[2];
    BBMgr_SG_BBT::NAND_m_Ecc1Calculate(block, code, 256);
    // The two code bytes are joined low byte first, here and in the checks below.
    EXPECT_EQ(0x0000, code[0] | code[1] << 8);
    block[0] = 0x01;
    BBMgr_SG_BBT::NAND_m_Ecc1Calculate(block, code, 256);
    EXPECT_EQ(0xB000, code[0] | code[1] << 8);
    block[0] = 0;
    block[1] = 0x01;
    BBMgr_SG_BBT::NAND_m_Ecc1Calculate(block, code, 256);
    EXPECT_EQ(0x3008, code[0] | code[1] << 8);
    // 37 is odd, so i * 37 + 11 modulo 256 takes each byte value exactly once. This mixed block is
    // compared with the separate reference calculation instead of a fixed number.
    for (u32 i = 0; i < 256; ++i) block[i] = (u8)(i * 37 + 11);
    BBMgr_SG_BBT::NAND_m_Ecc1Calculate(block, code, 256);
    EXPECT_EQ(RefCode(block), code[0] | code[1] << 8);
    // A block of all 0xFF bytes yields the same code as a block of all zeros.
    std::fill(block, block + 256, 0xFF);
    BBMgr_SG_BBT::NAND_m_Ecc1Calculate(block, code, 256);
    EXPECT_EQ(0x0000, code[0] | code[1] << 8);
}

// Scheme 227: the skip area from block 0, the blocks between it and the
// tables deselected, the tables on the two highest good blocks. DUT 1 bad
// inside the skip area, DUT 2 at the top, DUT 3 none, DUT 4 both.
TEST_P(SgBbt, SkipAreaAndTablesPerSocket) {
    const SchemeGeometry g = GetParam();
    const BadLists bad = {{{3, 10}, {31}, {}, {5, 29, 30}}};
    SchemeFixture fx(host, g);
    fx.Build(227);
    ASSERT_FALSE(fx.PowerUp(bad));
    EXPECT_TRUE(host.failures.empty());
    // Selection goes by logical block and is shared by the four DUTs: 0 to 25 for the skip area,
    // 30 and 31 for the tables, 26 to 29 off.
    for (u32 b = 0; b < D; ++b)
        EXPECT_EQ(b < D - kMax || b >= D - 2, host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
    std::array<std::map<u32, u32>, 4> model;
    for (int d = 0; d < 4; ++d) SkipModel(model[d], bad[d], 0, D - kMax);
    u32 phys[4];
    // Logical 29 lies in the gap between skip area and tables, so it has no physical block on any
    // DUT.
    fx.scheme()->BlockNumTranslate(D - 3, phys);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(0xFFFFFFFFu, phys[d]);
    // The table blocks are translated too. Logical 31 is the main copy, which DUT 2 holds on 30
    // because its block 31 is bad; logical 30 is the mirror, which DUT 4 holds on 28 because 29
    // and 30 are bad.
    fx.scheme()->BlockNumTranslate(D - 1, phys);
    EXPECT_EQ(30u, phys[1]);
    fx.scheme()->BlockNumTranslate(D - 2, phys);
    EXPECT_EQ(28u, phys[3]);
    EXPECT_EQ(48u, fx.scheme()->GetBadBlockMarkOffset());
    ExpectLayout(fx, g, bad, model);
}

// Scheme 244: the partitions' data skipped inside each, blocks outside them
// untranslated, the tables on the two highest good blocks.
TEST_P(SgBbt, PartitionsAndTablesPerSocket) {
    const SchemeGeometry g = GetParam();
    // Each entry is first block, last block (inclusive) and number of data blocks. The spare
    // blocks, two in each of these partitions, absorb the bad ones.
    const PartitionList parts = {{0, 9, 8}, {10, 19, 8}, {20, 27, 6}};
    SetPartitions(host, parts);
    for (u32 n = 1; n <= 16; ++n) host.SetOption("QMP Partition " + std::to_string(n) + " Attribute", n);
    const BadLists bad = {{{2, 3}, {31, 30}, {}, {12, 21, 29}}};
    SchemeFixture fx(host, g);
    fx.Build(244);
    ASSERT_FALSE(fx.PowerUp(bad));
    EXPECT_TRUE(host.failures.empty());
    // Logical 30 and 31 stay selected for the tables although no partition covers them.
    std::set<u32> want = {30, 31};
    for (const auto& p : parts)
        for (u32 i = 0; i < std::get<2>(p); ++i) want.insert(std::get<0>(p) + i);
    for (u32 b = 0; b < D; ++b) EXPECT_EQ(want.count(b) == 1, host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
    std::array<std::map<u32, u32>, 4> model;
    // The skip restarts at the start of each partition, so a bad block shifts data in its own
    // partition alone. On DUT 4, bad block 12 moves logical 12 to 13 but leaves logical 20 at 20.
    for (int d = 0; d < 4; ++d)
        for (const auto& p : parts) SkipModel(model[d], bad[d], std::get<0>(p), std::get<2>(p));
    // Partition 0 with bad blocks 2 and 3: logical 8 and 9 lie past its
    // end, unselected.
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(7, phys);
    EXPECT_EQ(9u, phys[0]);
    // Logical 28 is outside the partitions and stays untranslated even on DUT 2, where physical 28
    // holds the mirror because 30 and 31 are bad.
    fx.scheme()->BlockNumTranslate(28, phys);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(0xFFFFFFFFu, phys[d]);
    ExpectLayout(fx, g, bad, model);
}

INSTANTIATE_TEST_SUITE_P(Geometries, SgBbt, ::testing::ValuesIn(Geos()), GeometryTestName);

// A socket whose image would reach a table block, or whose partition is
// short of good blocks, fails alone; the others keep their layout.
TEST_F(SgBbtCases, SocketsThatCannotHoldImageAndTablesFailAlone) {
    // With 4 bad blocks allowed, the skip area is 0 to 27. Three bad blocks are within the limit,
    // so the failure below comes from the collision: logical 27 moves to 30, the mirror's block.
    const SchemeGeometry g = SchemeGeometries::Large8(D, D, 4);
    {
        SCOPED_TRACE("227: three bad blocks push the skip area onto the mirror");
        SchemeFixture fx(host, g);
        fx.Build(227);
        fx.PowerUp(BadLists{{{}, {1, 2, 3}, {}, {}}});
        ASSERT_EQ(1u, host.failures.size());
        EXPECT_EQ(0x2, host.failures[0].dutMask);
        EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
        // The number in the log text runs against the DUT index: index 1, mask 0x2, is reported as
        // SKT 3.
        EXPECT_TRUE(LogHas(host, "Image block 27 reaches BB-Table block 30 on SKT 3 \n"));
        u32 phys[4];
        fx.scheme()->BlockNumTranslate(27, phys);
        EXPECT_EQ(27u, phys[0]);
    }
    struct Case {
        const char* name;
        PartitionList parts;
        BadLists bad;
        u8 failed;
        const char* line;
    };
    // In the first case the tables of DUT 3 fall on 29 and 28, and bad block 21 moves logical 27
    // onto 28. In the second, partition 0 has 10 blocks, 3 of them bad, which leaves 7 for 8 data
    // blocks.
    const Case cases[] = {
        {"a partition's data reaching the mirror", {{0, 9, 8}, {20, 31, 8}}, {{{}, {}, {21, 30, 31}, {}}},
         0x4, "Image block 27 reaches BB-Table block 28 on SKT 2 \n"},
        {"a partition short of good blocks", {{0, 9, 8}, {10, 19, 8}}, {{{2, 3, 4}, {}, {}, {}}}, 0x1,
         "Not enough blocks in partition 0 on DUT4 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host outlives the fixtures, so the earlier failure and log lines have to go before
        // exactly one new failure is expected.
        host.failures.clear();
        host.eventLog.clear();
        SetPartitions(host, c.parts);
        for (u32 n = 1; n <= 16; ++n) host.SetOption("QMP Partition " + std::to_string(n) + " Attribute", 0);
        SchemeFixture fx(host, g);
        fx.Build(244);
        fx.PowerUp(c.bad);
        ASSERT_EQ(1u, host.failures.size());
        EXPECT_EQ(c.failed, host.failures[0].dutMask);
        EXPECT_TRUE(LogHas(host, c.line));
    }
}

TEST_F(SgBbtCases, Refusals) {
    struct Case {
        const char* name;
        u32 id;
        SchemeGeometry geo;
        PartitionList parts;
        u32 workSpace;  // 0: the host's default
        bool attributes;
        u32 cls;
        const char* msg;
    };
    const SchemeGeometry l8 = SchemeGeometries::Large8(D), x16 = X16Large(D);
    const PartitionList good = {{0, 9, 8}, {10, 19, 8}};
    // Sixteen x16 pages take 16 * 4224 = 67584 bytes, while 33792 is 16 * 2112, half of that. The
    // last block of a partition is inclusive, so 31 is the highest valid end on 32 blocks, and {0,
    // 9} holds 10 blocks, one less than the refused length 11.
    const Case cases[] = {
        {"1024-word x16 part", 227, SchemeGeometries::X16(D), {}, 0, true, ERR_ALGO_FAIL,
         "Not supported NAND GEOMETRY "},
        {"512-byte part", 244, SchemeGeometries::Small8(D), good, 0, true, ERR_ALGO_FAIL,
         "Not supported NAND GEOMETRY "},
        {"work space one byte short of 16 pages", 227, x16, {}, 16 * 4224 - 1, true,
         ERR_CHECK_DATABASE, "Work Space not large enough, check Database !!!"},
        {"x16 work space of the 8-bit size", 244, x16, good, 33792, true, ERR_CHECK_DATABASE,
         "Work Space not large enough, check Database !!!"},
        {"overlap", 244, l8, {{0, 10, 8}, {10, 19, 8}}, 0, true, ERR_ALGO_FAIL, "Partition overlap."},
        {"end at the device's block count", 244, l8, {{0, 9, 8}, {10, 32, 8}}, 0, true, ERR_ALGO_FAIL,
         "Partition End Address exceeds device size."},
        {"end beyond the device", 244, l8, {{0, 9, 8}, {10, 99, 8}}, 0, true, ERR_ALGO_FAIL,
         "Partition End Address exceeds device size."},
        {"length above the size", 244, l8, {{0, 9, 11}}, 0, true, ERR_ALGO_FAIL,
         "Partition length exceeds partition size."},
        {"start above the end", 244, l8, {{9, 8, 0}}, 0, true, ERR_ALGO_FAIL,
         "Partition Start address exceeds end address."},
        {"used after an unused one", 244, l8, {{0xFFFFFFFFu, 0xFFFFFFFFu, 0}, {10, 19, 8}}, 0, true,
         ERR_ALGO_FAIL, "Partition overlap."},
        {"no partition used", 244, l8, {}, 0, true, ERR_ALGO_FAIL,
         "No block of the image lies in a used partition."},
        {"attribute missing", 244, l8, good, 0, false, ERR_ALGO_FAIL,
         "Missing parameter: QMP Partition 1 Attribute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPartitions(host, c.parts);
        // Options persist in the host from case to case, so each case either sets or clears all
        // sixteen.
        for (u32 n = 1; n <= 16; ++n) {
            const std::string name = "QMP Partition " + std::to_string(n) + " Attribute";
            if (c.attributes)
                host.SetOption(name, 0);
            else
                host.ClearOption(name);
        }
        host.SetWorkSpace(c.workSpace ? c.workSpace : 0x40000);
        // Taken before the fixture exists and compared after its scope closes, so a refused Build
        // must leave no host memory behind.
        const size_t mem = host.HostMemOutstanding();
        {
            SchemeFixture fx(host, c.geo);
            EXPECT_HOST_ERROR(fx.Build(c.id), c.cls, c.msg);
        }
        EXPECT_EQ(mem, host.HostMemOutstanding());
    }
    // Sixteen pages exactly are enough.
    host.SetWorkSpace(16 * 4224);
    SchemeFixture fx(host, x16);
    EXPECT_NO_THROW(fx.Build(227));
}

// Every map refused in turn: the scheme's class 553 text, nothing kept.
TEST_F(SgBbtCases, RefusedHostMemory) {
    SetPartitions(host, {{0, 9, 8}});
    for (u32 n = 1; n <= 16; ++n) host.SetOption("QMP Partition " + std::to_string(n) + " Attribute", 0);
    for (u32 id : {227u, 244u})
        for (u64 n = 1; n <= 4; ++n) {
            SCOPED_TRACE(std::to_string(id) + " allocation " + std::to_string(n));
            SchemeFixture fx(host, SchemeGeometries::Large8(D));
            // The limit is an absolute call count, hence the calls made so far plus n. Both
            // schemes must allocate at least four times in Build, or the expected error would not
            // come.
            host.FailHostMemAfter(host.CallCount("HostMemAlloc") + n);
            EXPECT_HOST_ERROR(fx.Build(id), ERR_ALGO_FAIL, "Malloc is not successful.");
            fx.Destroy();
            EXPECT_EQ(0u, host.HostMemOutstanding());
        }
    // Zero switches the forced failure off again.
    host.FailHostMemAfter(0);
}
