// The v2.1 partition schemes: "Qualcomm Multiple Partition v2.1" (115, and
// 266 under its own name) and "NComputing L300 0.4" (182), driven through
// the scheme interface.
#include <gtest/gtest.h>

#include <cstring>

#include "bbm_schemes/skip_partition/BBMgr_NC_L300_04.h"
#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF_21.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "platform/ose.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

// "QMP Max Partitions" = parts.size() (or count), partitions numbered from
// 0, "QMP Data Offset" in words (a block is pages x (main + spare) words).
void SetV21(SimHost& host, const SchemeGeometry& g, const std::vector<Part>& parts,
            u32 offset_blocks = 0) {
    host.SetOption("QMP Max Partitions", (u32)parts.size());
    host.SetOption("QMP Data Offset", offset_blocks * g.pages_per_block * (g.page_size + g.spare_size));
    for (u32 i = 0; i < parts.size(); ++i) {
        const std::string base = "QMP Partition " + std::to_string(i) + " ";
        host.SetOption(base + "Start", parts[i].start);
        host.SetOption(base + "End", parts[i].end);
        host.SetOption(base + "Length", parts[i].len);
    }
}

std::set<u32> Range(u32 first, u32 last) {
    std::set<u32> s;
    for (u32 b = first; b <= last; ++b) s.insert(b);
    return s;
}

class QmpV21 : public LmTestEnv {};

// Four sockets: none; inside partitions; at partitions' ends; more than
// partition 0 can absorb (its last data block runs into the gap).
TEST_F(QmpV21, FourSocketsPlacedPerPartition) {
    const std::vector<Part> parts = {{2, 17, 12}, {20, 39, 16}, {40, 63, 20}};
    const BadLists bad = {{{}, {5, 25}, {17, 63}, {3, 4, 6, 8, 10}}};
    for (u32 id : {115u, 266u}) {
        for (const SchemeGeometry& g : {X16Layout(), Large8Layout()}) {
            SCOPED_TRACE(testing::Message() << "scheme " << id << " " << g.name);
            SchemeFixture fx(host, g);
            SetV21(host, g, parts);
            host.commits = 0;
            fx.Build(id);
            ExpectSelection(host, 64, DataBlocks(parts));
            EXPECT_EQ(host.commits, 1);
            EXPECT_FALSE(fx.PowerUp(bad));
            const auto sockets = fx.ProgramAll();
            const auto maps = fx.TranslateAll();
            for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
                const std::vector<u32> model = Map(64, parts, bad[d]);
                EXPECT_EQ(maps[d], model) << "DUT " << d + 1;
                ExpectPlacement(fx, sockets[d], model, DataBlocks(parts), "DUT " + std::to_string(d + 1));
            }
            EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 0 on DUT1 \n"));
            EXPECT_EQ(ReadFailMasks(host), std::vector<u8>{0x8});
            host.failures.clear();
            host.eventLog.clear();
        }
    }
}

// Selections with a data offset and with an unused partition that keeps a
// length: blocks below the offset are deselected, each partition's data is
// selected from the offset plus its start.
struct SelectionCase {
    const char* name;
    std::vector<Part> parts;
    u32 offset;  // blocks
    std::set<u32> selected;
};

const SelectionCase kSelections[] = {
    {"TwoPartitions", {{0, 99, 90}, {100, 199, 80}}, 0, [] {
         std::set<u32> s = Range(0, 89);
         for (u32 b : Range(100, 179)) s.insert(b);
         return s;
     }()},
    {"OffsetThreeBlocks", {{0, 20, 10}}, 3, Range(3, 12)},
    {"UnusedWithLength", {{kNone, kNone, 5}}, 0, Range(0, 3)},
    {"UnusedWithLengthAndOffset", {{kNone, kNone, 5}}, 3, Range(3, 6)},
    {"UnusedWithoutLength", {{kNone, kNone, kNone}, {50, 59, 4}}, 0, Range(50, 53)},
    {"OffsetWholeDevice", {{0, 9, 10}}, 220, {}},
};

class QmpV21Selection : public LmTestEnv, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(QmpV21Selection, ProgramListAndOneCommit) {
    const SelectionCase& c = GetParam();
    const SchemeGeometry g = X16Layout(220, 8);
    for (u32 id : {115u, 182u}) {
        SchemeFixture fx(host, g);
        SetV21(host, g, c.parts, c.offset);
        host.commits = 0;
        auto* s = static_cast<QmpV21MapScheme<BBMgr_Qualcomm>*>(fx.Build(id));
        ExpectSelection(host, 220, c.selected);
        EXPECT_EQ(host.commits, 1) << id;
        EXPECT_EQ(s->m_data_offset_blks, c.offset);
        EXPECT_EQ(s->m_part_cnt, c.parts.size());
    }
}

INSTANTIATE_TEST_SUITE_P(V21, QmpV21Selection, ::testing::ValuesIn(kSelections),
                         [](const ::testing::TestParamInfo<SelectionCase>& i) { return i.param.name; });

// Offset 0: the maps of the plain QMP scheme for the same partitions, a
// bad block moving only its own partition.
TEST_F(QmpV21, MapsAsThePlainPartitionScheme) {
    const std::vector<Part> parts = {{0, 99, 90}, {100, 199, 80}};
    const BadLists bad = {{{5, 6}, {120}, {99, 100}, {90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 11}}};
    SchemeFixture fx(host, X16Layout(220, 12));
    SetV21(host, fx.geometry(), parts);
    fx.Build(115);
    EXPECT_FALSE(fx.PowerUp(bad));
    const auto maps = fx.TranslateAll();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) EXPECT_EQ(maps[d], Map(220, parts, bad[d])) << d;
    EXPECT_EQ(maps[0][5], 7u);
    EXPECT_EQ(maps[0][89], 91u);
    EXPECT_EQ(maps[1][179], 180u);
    EXPECT_EQ(maps[2][100], 101u);
    // Eleven bad blocks in partition 0, which spares ten.
    EXPECT_EQ(ReadFailMasks(host), std::vector<u8>{0x8});
    EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 0 on DUT1 \n"));
}

// Partition 0 of scheme 182 is written block for block: its bad blocks and
// its last block have no physical block; the others skip as usual.
TEST_F(QmpV21, NComputingPartitionZeroBlockForBlock) {
    const std::vector<Part> parts = {{0, 9, 10}, {10, 99, 80}};
    SchemeFixture fx(host, X16Layout(128, 8));
    SetV21(host, fx.geometry(), parts);
    fx.Build(182);
    EXPECT_FALSE(fx.PowerUp({{{3, 12}, {}, {}, {}}}));
    const auto maps = fx.TranslateAll();
    std::vector<u32> want(128, kNone);
    for (u32 i = 0; i < 9; ++i) want[i] = i == 3 ? kNone : i;
    for (u32 k = 10; k <= 99; ++k) want[k] = k < 12 ? k : k + 1;
    EXPECT_EQ(maps[0], want);
    EXPECT_EQ(maps[0][12], 13u);
    EXPECT_EQ(maps[0][89], 90u);
    EXPECT_EQ(maps[1][3], 3u);
    EXPECT_TRUE(host.failures.empty());
    // Logical 3 is selected but has no block on DUT 1: DUT 1 gets no page
    // there, the others get theirs.
    const auto sockets = fx.ProgramAll();
    EXPECT_EQ(sockets[0].pages.count({3, 0}), 0u);
    EXPECT_EQ(sockets[1].pages.at({3, 0}).logical_block, 3u);
}

// Block 7 bad: one line and one failure per used partition from 1 on.
TEST_F(QmpV21, NComputingBlockSevenCheck) {
    struct Case {
        std::vector<Part> parts;
        size_t reports;
    } cases[] = {
        {{{0, 9, 10}, {10, 19, 8}, {20, 29, 8}, {30, 39, 8}}, 3},
        {{{0, 9, 10}, {kNone, kNone, kNone}, {20, 29, 8}}, 1},
        {{{0, 9, 10}}, 0},
    };
    for (const Case& c : cases) {
        SchemeFixture fx(host, X16Layout(64, 4));
        SetV21(host, fx.geometry(), c.parts);
        fx.Build(182);
        host.failures.clear();
        host.eventLog.clear();
        EXPECT_FALSE(fx.PowerUp({{{}, {7}, {}, {}}}));
        EXPECT_EQ(ReadFailMasks(host), std::vector<u8>(c.reports, 0x2));
        EXPECT_EQ((size_t)std::count(host.eventLog.begin(), host.eventLog.end(),
                                     "Block#7 is bad on DUT3 \n"),
                  c.reports);
    }
}

// ---- mark arrays ----

struct V21MarkCase {
    const char* name;
    u32 id;
    SchemeGeometry geo;
    int position;  // "BB Mark position"; -1: absent
    std::vector<u16> codes;
};

const SchemeGeometry kX16Small = {"x16_256+8", 32, 32, 32, 4, 256, 8, 16};

const V21MarkCase kV21Marks[] = {
    {"q115_x16_default", 115, SchemeGeometries::X16(), -1, Codes(64, {{0, 1}})},
    {"q115_x16_byte5", 115, SchemeGeometries::X16(), 5, Codes(64, {{0, 1}, {2, 1}})},
    {"q115_x16_byte63", 115, SchemeGeometries::X16(), 63, Codes(64, {{0, 1}, {31, 1}})},
    {"q115_x8_small_default", 115, SchemeGeometries::Small8(), -1, Codes(64, {{5, 3}})},
    {"q115_x8_small_byte2", 115, SchemeGeometries::Small8(), 2, Codes(64, {{5, 3}, {2, 3}})},
    {"q115_x8_large_byte7", 115, SchemeGeometries::Large8(), 7, Codes(64, {{0, 3}, {7, 3}})},
    {"n182_x16_word5", 182, SchemeGeometries::X16(), 5, Codes(64, {{0, 1}, {5, 1}})},
    {"n182_x16_small_word5", 182, kX16Small, 5, Codes(64, {{0, 1}, {5, 1}})},
    {"n182_x8_large_byte7", 182, SchemeGeometries::Large8(), 7, Codes(64, {{0, 3}, {7, 3}})},
};

class QmpV21Marks : public LmTestEnv, public ::testing::WithParamInterface<V21MarkCase> {};

TEST_P(QmpV21Marks, ArrayFromMarkPosition) {
    const V21MarkCase& c = GetParam();
    SchemeFixture fx(host, c.geo);
    SetV21(host, c.geo, {{0, 15, 8}});
    if (c.position >= 0) host.SetOption("BB Mark position", (u32)c.position);
    fx.Build(c.id);
    EXPECT_TRUE(fx.scheme()->HasSpecialBBmark());
    EXPECT_EQ(MarkCodes(fx.scheme()->GetSpecialBBmark(), 64), c.codes);
}

INSTANTIATE_TEST_SUITE_P(V21, QmpV21Marks, ::testing::ValuesIn(kV21Marks),
                         [](const ::testing::TestParamInfo<V21MarkCase>& i) { return i.param.name; });

// ---- bad options ----

struct V21ErrorCase {
    const char* name;
    u32 id;
    SchemeGeometry geo;
    std::map<std::string, u32> options;  // set after the valid ones
    std::vector<std::string> cleared;
    const char* msg;
};

const SchemeGeometry kX16_64 = X16Layout(64, 4);
const u32 kBlockWords = 4 * (1024 + 32);

const V21ErrorCase kV21Errors[] = {
    {"NoPartitions", 115, kX16_64, {{"QMP Max Partitions", 0}}, {},
     "Image Error: Number of Partitions set to 0."},
    {"MorePartitionsThanBlocks", 115, kX16_64, {{"QMP Max Partitions", 65}}, {},
     "QMP Max Partitions 65 exceeds the device's 64 blocks."},
    {"PartitionCountWrapsSizes", 182, kX16_64, {{"QMP Max Partitions", 0x40000001u}}, {},
     "QMP Max Partitions 1073741825 exceeds the device's 64 blocks."},
    {"UnalignedOffset", 115, kX16_64, {{"QMP Data Offset", kBlockWords + 2}}, {},
     "This algorithm only supports data beginning at a block offset."},
    {"OffsetBeyondDevice", 182, kX16_64, {{"QMP Data Offset", 65 * kBlockWords}}, {},
     "QMP Data Offset of 65 blocks exceeds the device's 64 blocks."},
    {"EndBeyondDevice", 115, kX16_64, {{"QMP Partition 0 End", 65}}, {},
     "Partition End Address exceeds device size."},
    {"MarkWordAtSpareEnd", 115, SchemeGeometries::X16(), {{"BB Mark position", 64}}, {},
     "BB Mark position 32 lies beyond the spare area (32 units)."},
    {"MarkWordIndexAtSpareEnd", 182, SchemeGeometries::X16(), {{"BB Mark position", 32}}, {},
     "BB Mark position 32 lies beyond the spare area (32 units)."},
    {"MarkByteAtEndCode", 115, SchemeGeometries::Large8(), {{"BB Mark position", 63}}, {},
     "BB Mark position 63 lies beyond the spare area (63 units)."},
    {"MarkHuge", 182, SchemeGeometries::Small8(), {{"BB Mark position", 0xFFFFFFFFu}}, {},
     "BB Mark position 4294967295 lies beyond the spare area (16 units)."},
    {"MissingCount", 115, kX16_64, {}, {"QMP Max Partitions"}, "Missing parameter: QMP Max Partitions"},
    {"MissingOffset", 182, kX16_64, {}, {"QMP Data Offset"}, "Missing parameter: QMP Data Offset"},
    {"MissingLength", 115, kX16_64, {}, {"QMP Partition 0 Length"},
     "Missing parameter: QMP Partition 0 Length"},
};

class QmpV21Errors : public LmTestEnv, public ::testing::WithParamInterface<V21ErrorCase> {};

TEST_P(QmpV21Errors, RefusedAtInitialize) {
    const V21ErrorCase& c = GetParam();
    SchemeFixture fx(host, c.geo);
    SetV21(host, c.geo, {{0, 15, 8}});
    for (const auto& o : c.options) host.SetOption(o.first, o.second);
    for (const auto& n : c.cleared) host.ClearOption(n);
    EXPECT_HOST_ERROR(fx.Build(c.id), ERR_ALGO_FAIL, c.msg);
    EXPECT_EQ(fx.scheme(), nullptr);
    EXPECT_EQ(host.HostMemOutstanding(), 0u);
    EXPECT_EQ(host.errors.back().file,
              c.id == 115 ? "..\\BBMgr_QualcommMPF_21" : "..\\BBMgr_NC_L300_04");
}

INSTANTIATE_TEST_SUITE_P(V21, QmpV21Errors, ::testing::ValuesIn(kV21Errors),
                         [](const ::testing::TestParamInfo<V21ErrorCase>& i) { return i.param.name; });

// A block of no words cannot hold a data offset.
TEST_F(QmpV21, EmptyBlockRefusesTheOffset) {
    SchemeGeometry g = X16Layout(64, 4);
    g.pages_per_block = 0;
    SchemeFixture fx(host, g);
    SetV21(host, X16Layout(64, 4), {{0, 15, 8}});
    EXPECT_HOST_ERROR(fx.Build(115), ERR_ALGO_FAIL,
                      "QMP Data Offset needs a device block of at least one word.");
}

// Host memory refused for a map or the mark array: class 553, and nothing
// is left behind.
TEST_F(QmpV21, RefusedHostMemoryIsClass553) {
    for (u32 id : {115u, 182u}) {
        for (u64 nth = 1; nth <= 5; ++nth) {
            SchemeFixture fx(host, X16Layout(32, 4));
            SetV21(host, fx.geometry(), {{0, 15, 8}});
            host.FailHostMemAfter(host.CallCount("HostMemAlloc") + nth);
            EXPECT_HOST_ERROR(fx.Build(id), ERR_ALGO_FAIL,
                              nth <= 4 ? "Not Enough Available Memory., NULL == m_block_map\n"
                                       : "Not Enough Available Memory., NULL == m_bb_mark_array\n");
            host.FailHostMemAfter(0);
            EXPECT_EQ(host.HostMemOutstanding(), 0u) << id << " " << nth;
        }
    }
}

// The registry builds scheme 115 from an unchanged parameter record, as a
// composite scheme does; 266 is the same class under its own name.
TEST_F(QmpV21, BuiltThroughTheRegistry) {
    SchemeFixture fx(host, X16Layout(64, 4));
    SetV21(host, fx.geometry(), {{0, 31, 24}, {32, 63, 24}});
    BadBlockMgr::BB_SCHEME_PARAMS params = fx.Params();
    const BadBlockMgr::BB_SCHEME_PARAMS before = params;
    BadBlockMgr::BB_QUERY_FP q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(115, &q));
    BadBlockMgr* s = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &params, &s));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::memcmp(&before, &params, sizeof params), 0);
    auto* v21 = dynamic_cast<BBMgr_QualcommMPF_21*>(s);
    ASSERT_NE(v21, nullptr);
    EXPECT_EQ(v21->m_dev_blocks, 64u);
    s->Initialize();
    EXPECT_EQ(v21->m_part_cnt, 2u);
    u32 phys[4];
    s->BadBlocksReadNotify();
    s->BlockNumTranslate(40, phys);
    for (u32 p : phys) EXPECT_EQ(p, 40u);
    s->DeleteObj();
    EXPECT_EQ(host.HostMemOutstanding(), 0u);
    EXPECT_NE(RamlogText().find("BBMgr_QualcommMPF_21: dtor\n"), std::string::npos);

    ExpectRegistryRow(266, "QMP v2.1 Enhance", "..\\BBMgr_QualcommMPF_21_Enhance",
                      &BBMgr_QualcommMPF_21::Construct);
    fx.Build(266);
    EXPECT_TRUE(LogHas(host, "Bad blocking scheme = QMP v2.1 Enhance"));
}

}  // namespace
