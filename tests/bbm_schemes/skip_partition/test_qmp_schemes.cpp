// The "QMP" partition schemes: Qualcomm multiple partition (26, 231, 219)
// and the generic multiple partition (116, 114, 129), driven through the
// scheme interface on four sockets with different bad blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "bbm_schemes/skip_partition/BBMgr_GenericMPF.h"
#include "bbm_schemes/skip_partition/BBMgr_QMP_spBBM.h"
#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

// The four sockets: none; inside partitions; at partitions' ends; more than
// partition 1 can absorb (its data runs past its end into the gap).
const std::vector<Part> kParts = {{2, 17, 12}, {20, 39, 16}, {40, 63, 20}};
const BadLists kBad = {{{}, {5, 25}, {17, 63}, {3, 4, 6, 8, 10}}};

struct QmpCase {
    u32 id;
    bool qmpEditing;  // 26-style gap editing (16 commits) or generic (none)
    const char* shortage;
};

class QmpLayout : public LmTestEnv,
                  public ::testing::WithParamInterface<std::tuple<QmpCase, SchemeGeometry>> {};

TEST_P(QmpLayout, FourSocketsPlacedPerPartition) {
    const QmpCase c = std::get<0>(GetParam());
    SchemeFixture fx(host, std::get<1>(GetParam()));
    const u32 dev = fx.geometry().dev_blocks;
    SetQmp(host, kParts);
    fx.Build(c.id);

    // Only the partitions' data blocks stay selected.
    ExpectSelection(host, dev, DataBlocks(kParts));
    EXPECT_EQ(host.commits, c.qmpEditing ? 16 : 0);

    EXPECT_FALSE(fx.PowerUp(kBad));
    const auto sockets = fx.ProgramAll();
    const auto maps = fx.TranslateAll();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const std::vector<u32> model = Map(dev, kParts, kBad[d]);
        EXPECT_EQ(maps[d], model) << "DUT " << d + 1;
        ExpectPlacement(fx, sockets[d], model, DataBlocks(kParts), "DUT " + std::to_string(d + 1));
    }
    // DUT 4 has five bad blocks in partition 1 (room for four): one line
    // naming partition 0 and socket 1, one socket failure; no one else fails.
    char line[80];
    std::snprintf(line, sizeof line, c.shortage, 0, 1);
    EXPECT_TRUE(LogHas(host, line)) << line;
    EXPECT_EQ(ReadFailMasks(host), std::vector<u8>{0x8});
    EXPECT_EQ(maps[3][13], 18u);  // partition 1's last data block lies in the gap
}

const QmpCase kQmpCases[] = {
    {26, true, "Not enough blocks in partition %d on SKT %d \n"},
    {231, true, "Not enough blocks in partition %d on SKT %d \n"},
    {219, true, "Not enough blocks in partition %d on SKT %d \n"},
    {116, false, "Not enough blocks in partition %d on DUT%d \n"},
    {114, false, "Not enough blocks in partition %d on DUT%d \n"},
    {129, false, "Not enough blocks in partition %d on DUT%d \n"},
    {153, true, "Not enough blocks in partition %d on DUT%d \n"},
    {190, true, "Not enough blocks in partition %d on DUT%d \n"},
    {217, true, "Not enough blocks in partition %d on SKT %d \n"},
    {221, true, "Not enough blocks in partition %d on DUT%d \n"},
    {259, true, "Not enough blocks in partition %d on SKT %d \n"},
};

INSTANTIATE_TEST_SUITE_P(
    Schemes, QmpLayout,
    ::testing::Combine(::testing::ValuesIn(kQmpCases),
                       ::testing::Values(X16Layout(), Large8Layout())),
    [](const ::testing::TestParamInfo<QmpLayout::ParamType>& i) {
        return "id" + std::to_string(std::get<0>(i.param).id) + "_" +
               (std::get<1>(i.param).data_width == 16 ? "x16" : "x8");
    });

class QmpScheme : public LmTestEnv {};

// The Qualcomm scheme edits the program list from the last table entry down
// to the first, one commit after each entry's calls.
TEST_F(QmpScheme, QualcommEditingOrder) {
    SchemeFixture fx(host, X16Layout(20, 4));
    SetQmp(host, {{2, 7, 3}, {10, 15, 4}});
    fx.Build(26);
    std::vector<std::string> got;
    for (const auto& call : host.calls) {
        if (call.name == "BlockEnableSet") {
            EXPECT_EQ(call.args[0], BLK_LIST_PROGRAM);
            EXPECT_EQ(call.args[2], 0);
            got.push_back(std::to_string(call.args[1]));
        } else if (call.name == "BlockEnableCommit") {
            got.push_back("C");
        }
    }
    // Entries 16 .. 3: nothing; entry 3 (after the last used partition):
    // the tail 19 .. 14; entry 2: the gap 9 .. 5; entry 1: 1, 0.
    std::vector<std::string> want(13, "C");
    for (const char* s : {"19", "18", "17", "16", "15", "14", "C", "9", "8", "7", "6", "5", "C",
                          "1", "0", "C"})
        want.push_back(s);
    EXPECT_EQ(got, want);
    const auto* q = static_cast<BBMgr_QualcommMPF*>(fx.scheme());
    EXPECT_EQ(q->m_part_gap[0], 2u);
    EXPECT_EQ(q->m_part_gap[1], 5u);
    EXPECT_EQ(q->m_part_gap[2], 6u);
    EXPECT_STREQ(q->m_part_start_name[15], "QMP Partition 16 Start");
    EXPECT_STREQ(q->m_part_len_name[0], "QMP Partition 1 Length");
}

// The generic scheme turns every block off, then each data range on, in
// ascending order, and does not commit.
TEST_F(QmpScheme, GenericEditingOrder) {
    SchemeFixture fx(host, X16Layout(12, 4));
    SetQmp(host, {{0, 4, 2}, {6, 11, 3}});
    fx.Build(116);
    std::vector<long long> got;
    for (const auto& call : host.calls)
        if (call.name == "BlockEnableSet") got.push_back(call.args[1] * 2 + call.args[2]);
    std::vector<long long> want;
    for (long long b = 0; b < 12; ++b) want.push_back(b * 2);
    for (long long b : {0, 1, 6, 7, 8}) want.push_back(b * 2 + 1);
    EXPECT_EQ(got, want);
    EXPECT_EQ(host.commits, 0);
}

// A hole in the table (an unused entry between used ones) and two
// partitions: a bad block moves only its own partition.
TEST_F(QmpScheme, BadBlockMovesOnlyItsPartition) {
    SchemeFixture fx(host, X16Layout(220, 8));
    SetQmp(host, {{0, 99, 50}, {kNone, kNone, kNone}, {100, 199, 80}});
    fx.Build(26);
    ExpectSelection(host, 220, DataBlocks({{0, 99, 50}, {100, 199, 80}}));
    EXPECT_FALSE(fx.PowerUp({{{120}, {3}, {}, {99, 100}}}));
    const auto maps = fx.TranslateAll();
    EXPECT_EQ(maps[0][119], 119u);
    EXPECT_EQ(maps[0][120], 121u);
    EXPECT_EQ(maps[0][179], 180u);
    EXPECT_EQ(maps[0][49], 49u);
    EXPECT_EQ(maps[1][3], 4u);
    EXPECT_EQ(maps[1][100], 100u);  // a bad block below a partition does not move it
    EXPECT_EQ(maps[3][98], 98u);
    EXPECT_EQ(maps[3][100], 101u);
    EXPECT_EQ(maps[2][200], kNone);
    EXPECT_TRUE(host.failures.empty());
}

// A logical block outside every partition has no physical block: it
// translates to 0xFFFFFFFF without an error and no DUT gets its page, on
// program or read, even when the host selects it.
TEST_F(QmpScheme, UnmappedBlockGetsNoPage) {
    for (u32 id : {26u, 116u}) {
        SchemeFixture fx(host, X16Layout(32, 4));
        SetQmp(host, {{4, 15, 8}});
        fx.Build(id);
        fx.PowerUp({});
        host.SetBlockEnabled(BLK_LIST_PROGRAM, 20, true);
        u32 phys[4] = {0, 0, 0, 0};
        fx.scheme()->BlockNumTranslate(20, phys);
        for (u32 p : phys) EXPECT_EQ(p, kNone);
        ImagePageInfo slice = fx.WholeSlice();
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        fx.scheme()->PageDataGet(20, 1, mode, data, slice);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (u8* p : data) EXPECT_EQ(p, nullptr);
        u8* rd = reinterpret_cast<u8*>(1);
        fx.scheme()->PageDataGetRead(20, 1, rd, slice);
        EXPECT_EQ(rd, nullptr);
        // A mapped block still gets the image page.
        fx.scheme()->PageDataGet(5, 1, mode, data, slice);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(data[0], slice.beg_data_p + (5 * 4 + 1) * fx.geometry().PageBytes());
        fx.scheme()->PageDataGetRead(5, 1, rd, slice);
        EXPECT_EQ(rd, data[0]);
    }
}

// A partition at the device end with more bad blocks than room maps its
// last blocks beyond the device: class 40 for a selected block on an active
// DUT; a reserve block there, or an inactive DUT, has no physical block.
TEST_F(QmpScheme, TranslationBeyondDeviceOnActiveDutIsClass40) {
    for (u32 id : {26u, 116u}) {
        SchemeFixture fx(host, X16Layout(32, 4));
        SetQmp(host, {{24, 31, 6}});
        fx.Build(id);
        fx.PowerUp({{{}, {}, {25, 26, 27}, {}}});
        EXPECT_EQ(ReadFailMasks(host).back(), 0x4);
        u32 phys[4];
        fx.scheme()->BlockNumTranslate(28, phys);  // DUT 3: 31, still inside
        EXPECT_EQ(phys[2], 31u);
        EXPECT_HOST_ERROR(fx.scheme()->BlockNumTranslate(29, phys), ERR_OUT_OF_RANGE, nullptr);
        fx.scheme()->BlockNumTranslate(30, phys);  // reserve: 33 on DUT 3
        EXPECT_EQ(phys[2], kNone);
        EXPECT_EQ(phys[0], 30u);
        SetActiveDuts(host, 0xB);  // DUT 3 out
        fx.scheme()->BlockNumTranslate(29, phys);
        EXPECT_EQ(phys[2], kNone);
        EXPECT_EQ(phys[0], 29u);
        SetActiveDuts(host, 0xF);
        host.failures.clear();
    }
}

// Option errors: the Parts' texts where they name one, the sound ones
// otherwise; never a crash or a wrapped range.
struct OptionCase {
    const char* name;
    std::vector<Part> parts;
    u32 errClass;  // 0: accepted
    const char* msg;
    // The schemes the row holds for (empty: 26 and 116).
    std::vector<u32> ids = {};
};

const OptionCase kOptionCases[] = {
    {"EndBeyondDevice", {{0, 65, 10}}, 553, "Partition End Address exceeds device size."},
    {"StartBeyondDevice", {{70, kNone, 1}}, 553, "Partition Start Address is invalid value."},
    {"DataBeyondDevice", {{60, 63, 5}}, 553, "Partition Length is invalid value."},
    {"WrappingLength", {{8, 20, 0xFFFFFFFCu}}, 553, "Partition Length is invalid value."},
    {"LengthAboveSize", {{8, 11, 5}}, 553, "Partition Length exceeds partition size."},
    {"EndBelowStart", {{8, 5, 1}}, 553, "Partition End Address is below its Start Address."},
    {"ZeroLength", {{0, 15, 0}, {16, 31, 4}}, 0, ""},
    {"DataToDeviceEnd", {{60, 63, 4}}, 0, ""},
    // Scheme 26's gap walk needs ascending partitions.
    {"Overlapping", {{0, 15, 10}, {10, 20, 5}}, 553, "Partitions overlap or are not in ascending order.", {26}},
    {"Descending", {{30, 40, 5}, {0, 15, 10}}, 553, "Partitions overlap or are not in ascending order.", {26}},
    // The generic schemes take disjoint partitions in any order; partitions
    // that share a block would give it to two logical blocks.
    {"Overlapping", {{0, 15, 10}, {10, 20, 5}}, 553, "Partitions overlap.", {116, 114, 129}},
    {"OverlappingDescending", {{10, 20, 5}, {0, 15, 10}}, 553, "Partitions overlap.", {116}},
    {"SharingOneBlock", {{15, 20, 5}, {0, 15, 10}}, 553, "Partitions overlap.", {116}},
    {"OpenEndClaimsTheRest", {{40, 50, 8}, {0, kNone, 10}}, 553, "Partitions overlap.", {116}},
    {"Descending", {{30, 45, 10}, {0, 20, 15}}, 0, "", {116, 114, 129}},
    {"DescendingAroundAHole", {{50, 63, 4}, {kNone, kNone, kNone}, {0, 20, 15}, {22, 30, 9}}, 0, "", {116}},
};

// Each row with each scheme it holds for.
std::vector<std::tuple<u32, OptionCase>> OptionRows() {
    std::vector<std::tuple<u32, OptionCase>> rows;
    for (const OptionCase& c : kOptionCases) {
        const std::vector<u32> ids = c.ids.empty() ? std::vector<u32>{26, 116} : c.ids;
        for (u32 id : ids) rows.emplace_back(id, c);
    }
    return rows;
}

class QmpOptions : public LmTestEnv,
                   public ::testing::WithParamInterface<std::tuple<u32, OptionCase>> {};

TEST_P(QmpOptions, RejectedOrAccepted) {
    const u32 id = std::get<0>(GetParam());
    const OptionCase& c = std::get<1>(GetParam());
    SchemeFixture fx(host, X16Layout(64, 4));
    SetQmp(host, c.parts);
    if (c.errClass == 0) {
        fx.Build(id);
        std::vector<Part> used;
        for (const Part& p : c.parts)
            if (p.start != kNone) used.push_back(p);
        ExpectSelection(host, 64, DataBlocks(used));
        EXPECT_FALSE(fx.PowerUp({{{}, {3}, {}, {}}}));
        const auto maps = fx.TranslateAll();
        EXPECT_EQ(maps[1], Map(64, used, {3}));
        return;
    }
    EXPECT_HOST_ERROR(fx.Build(id), c.errClass, c.msg);
    EXPECT_EQ(fx.scheme(), nullptr);
    EXPECT_LT(host.CallCount("BlockEnableSet"), 200u);
}

INSTANTIATE_TEST_SUITE_P(Qmp, QmpOptions, ::testing::ValuesIn(OptionRows()),
                         [](const ::testing::TestParamInfo<QmpOptions::ParamType>& i) {
                             return "id" + std::to_string(std::get<0>(i.param)) + "_" +
                                    std::get<1>(i.param).name;
                         });

TEST_F(QmpScheme, PartitionErrorsAtPowerUpAndMissingOption) {
    // An end equal to the device blocks passes Initialize and stops the
    // first power-up with the class-32 assertion.
    for (u32 id : {26u, 116u}) {
        SchemeFixture fx(host, X16Layout(64, 4));
        SetQmp(host, {{32, 64, 8}});
        fx.Build(id);
        EXPECT_HOST_ERROR(fx.PowerUp({}), ERR_ASSERT, "assert failed: endPart<m_dev_blocks");
    }
    SchemeFixture fx(host, X16Layout(64, 4));
    SetQmp(host, {{0, 15, 10}});
    host.ClearOption("QMP Partition 3 Length");
    EXPECT_HOST_ERROR(fx.Build(26), ERR_ALGO_FAIL, "Missing parameter: QMP Partition 3 Length");
    ASSERT_FALSE(host.errors.empty());
    EXPECT_EQ(host.errors.back().file, "..\\BBMgr_QualcommMPF");
}

// A layout that places no image block would pass every socket with nothing
// of the image on it: no used partition, or partitions wholly beyond the
// image, are refused; with an empty image there is nothing to lose.
TEST_F(QmpScheme, LayoutWithoutImageBlocksIsRefused) {
    struct Case {
        const char* name;
        std::vector<Part> parts;
        u32 imgBlocks;
        bool refused;
    };
    const Case cases[] = {
        {"no used partition", {}, 32, true},
        {"partitions beyond the image", {{16, 23, 4}, {24, 31, 8}}, 16, true},
        {"one block of the image", {{15, 23, 4}}, 16, false},
        {"empty image", {}, 0, false},
    };
    for (const Case& c : cases)
        for (u32 id : {26u, 116u}) {
            SCOPED_TRACE(std::string(c.name) + ", scheme " + std::to_string(id));
            SchemeGeometry g = X16Layout(32, 4);
            g.img_blocks = c.imgBlocks;
            SchemeFixture fx(host, g);
            SetQmp(host, c.parts);
            if (c.refused) {
                EXPECT_HOST_ERROR(fx.Build(id), ERR_ALGO_FAIL,
                                  "No block of the image lies in a used partition.");
                continue;
            }
            fx.Build(id);
            fx.PowerUp({{{}, {}, {}, {}}});
        }
}

// ---- special bad-block-mark arrays ----

struct MarkCase {
    const char* name;
    u32 id;
    SchemeGeometry geo;
    std::map<std::string, u32> options;
    bool has;                 // HasSpecialBBmark
    std::vector<u16> codes;   // up to and including the end code
};

class QmpMarks : public LmTestEnv, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(QmpMarks, ArrayFromOptions) {
    const MarkCase& c = GetParam();
    SchemeFixture fx(host, c.geo);
    SetQmp(host, {{0, 15, 8}});
    for (const auto& o : c.options) host.SetOption(o.first, o.second);
    fx.Build(c.id);
    EXPECT_EQ(fx.scheme()->HasSpecialBBmark(), c.has);
    EXPECT_EQ(MarkCodes(fx.scheme()->GetSpecialBBmark()), c.codes);
}

const std::map<std::string, u32> kMark(u32 valid, u32 offset, u32 masks) {
    return {{"Special BB Mark Valid", valid}, {"Bad Block Marker Offset", offset},
            {"Bad Block Mark Masks", masks}};
}

// The mark options with partition 0 of the multi-style scheme.
std::map<std::string, u32> WithMbbsPartition(std::map<std::string, u32> o) {
    o["ALG_MBBS: Partition 0 Start"] = 0;
    o["ALG_MBBS: Partition 0 Length"] = 8;
    o["ALG_MBBS: Partition 0 Size"] = 16;
    return o;
}

const MarkCase kMarkCases[] = {
    // 2048 main bytes, 64 spare bytes: one code per spare byte.
    {"q26_x16", 26, SchemeGeometries::X16(), {}, true, Codes(64, {{0, 1}})},
    {"q26_x16_high", 26, SchemeGeometries::X16(), kMark(1, 3, 2), true, Codes(64, {{0, 5}, {3, 5}})},
    {"q26_x16_low", 26, SchemeGeometries::X16(), kMark(1, 31, 1), true, Codes(64, {{0, 3}, {31, 3}})},
    {"q26_x16_word", 26, SchemeGeometries::X16(), kMark(1, 7, 0), true, Codes(64, {{0, 1}, {7, 1}})},
    {"q26_x16_notvalid", 26, SchemeGeometries::X16(), kMark(0, 7, 2), true, Codes(64, {{0, 1}})},
    {"q26_x8", 26, SchemeGeometries::Large8(), kMark(1, 62, 0), true, Codes(64, {{0, 3}, {62, 3}})},
    {"q26_x8_small", 26, SchemeGeometries::Small8(), {}, true, Codes(16, {{0, 3}, {5, 3}})},
    // x16 small page, 256 + 8 words: 16 codes, spare words 0 and 5.
    {"q26_x16_small", 26, {"x16_256+8", 32, 32, 32, 4, 256, 8, 16}, {}, true,
     Codes(16, {{0, 1}, {5, 1}})},
    {"q26_x16_small_low", 26, {"x16_256+8", 32, 32, 32, 4, 256, 8, 16}, kMark(1, 7, 1), true,
     Codes(16, {{0, 3}, {5, 3}, {7, 3}})},
    {"g116_x16", 116, SchemeGeometries::X16(), kMark(1, 3, 2), false, {1, 0, 0, 0, 0, 1, 15}},
    {"g116_x8_small", 116, SchemeGeometries::Small8(), {}, true, {3, 0, 0, 0, 0, 3, 15}},
    {"g114_x8", 114, SchemeGeometries::Large8(), {}, false, {3, 0, 0, 0, 0, 3, 15}},
    {"n129_x8", 129, SchemeGeometries::Large8(), {}, true, Codes(55, {{0, 3}, {53, 3}})},
    {"n129_x16", 129, SchemeGeometries::X16(), {}, true, {1, 0, 0, 0, 0, 1, 15}},
    {"m243_x16_high", 243, SchemeGeometries::X16(), WithMbbsPartition(kMark(1, 3, 2)), true,
     Codes(64, {{0, 5}, {3, 5}})},
    {"m243_x8_small", 243, SchemeGeometries::Small8(), WithMbbsPartition({}), true,
     Codes(16, {{0, 3}, {5, 3}})},
    // 217: one code per spare byte, as 26.
    {"q217_x8_small", 217, SchemeGeometries::Small8(), {}, true, Codes(16, {{0, 3}, {5, 3}})},
    {"q217_x8", 217, SchemeGeometries::Large8(), kMark(1, 9, 0), true, Codes(64, {{0, 3}, {9, 3}})},
    {"q217_x8_4096", 217, {"x8_4096+224", 32, 32, 16, 4, 4096, 224, 8}, kMark(1, 200, 0), true,
     Codes(224, {{0, 3}, {200, 3}})},
    {"q217_x16_4096", 217, {"x16_2048+112", 32, 32, 16, 4, 2048, 112, 16}, {}, true, Codes(224, {{0, 1}})},
    // 64 codes on any page.
    {"m153_x8_small", 153, SchemeGeometries::Small8(), {}, true, Codes(64, {{0, 3}, {5, 3}})},
    {"h190_x16_high", 190, SchemeGeometries::X16(), kMark(1, 3, 2), true, Codes(64, {{0, 5}, {3, 5}})},
    {"h221_x8", 221, SchemeGeometries::Large8(), {}, true, Codes(64, {{0, 3}})},
    {"x259_x16", 259, SchemeGeometries::X16(), {}, true, Codes(64, {{0, 1}})},
    // 257: unit 5 alone on 512-byte pages of an 8-bit bus.
    {"i257_x8_small", 257, SchemeGeometries::Small8(), {}, true, Codes(64, {{5, 3}})},
    {"i257_x8_small_offset", 257, SchemeGeometries::Small8(), kMark(1, 9, 0), true, Codes(64, {{5, 3}, {9, 3}})},
    {"i257_x8", 257, SchemeGeometries::Large8(), {}, true, Codes(64, {{0, 3}})},
    {"i257_x16_low", 257, SchemeGeometries::X16(), kMark(1, 4, 1), true, Codes(64, {{0, 3}, {4, 3}})},
};

INSTANTIATE_TEST_SUITE_P(Arrays, QmpMarks, ::testing::ValuesIn(kMarkCases),
                         [](const ::testing::TestParamInfo<MarkCase>& i) { return i.param.name; });

TEST_F(QmpScheme, MarkOffsetBeyondTheSpareAreaIsRefused) {
    // x16: 32 spare words, so word 32 is out although the array has 64
    // codes; 8-bit 2048+64: offset 63 would overwrite the end code.
    const std::pair<SchemeGeometry, u32> cases[] = {{SchemeGeometries::X16(), 32},
                                                    {{"x16_256+8", 32, 32, 32, 4, 256, 8, 16}, 8},
                                                    {SchemeGeometries::Large8(), 63},
                                                    {SchemeGeometries::Small8(), 15},
                                                    {SchemeGeometries::Small8(), 16},
                                                    {SchemeGeometries::X16(), 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        SchemeFixture fx(host, c.first);
        SetQmp(host, {{0, 15, 8}});
        for (const auto& o : kMark(1, c.second, 1)) host.SetOption(o.first, o.second);
        SCOPED_TRACE(testing::Message() << c.first.name << " offset " << c.second);
        // The 64-code arrays end beyond the small page's 16 spare bytes, so
        // there the spare area is the bound, not the end code.
        const bool endCode = c.first.page_size == 512 && c.second == 15;
        for (u32 id : {26u, 217u, 259u, 153u, 257u}) {
            if (endCode && (id == 153 || id == 257)) continue;
            SCOPED_TRACE(testing::Message() << "id " << id);
            EXPECT_HOST_ERROR_THAT(fx.Build(id), ERR_ALGO_FAIL,
                                   ::testing::HasSubstr("Bad Block Marker Offset"));
        }
    }
}

// Host memory refused for a map or the mark array: class 553, never a null
// map or a null array behind HasSpecialBBmark.
TEST_F(QmpScheme, RefusedHostMemoryIsClass553) {
    for (u32 id : {26u, 116u, 66u, 153u, 190u, 215u, 217u, 221u, 259u}) {
        for (u64 nth = 1; nth <= 5; ++nth) {
            SchemeFixture fx(host, X16Layout(32, 4));
            SetQmp(host, {{0, 15, 8}});
            host.SetOption("SMP Partition Number", 1);
            host.SetOption("SMP Partition 1 Start", 0);
            host.SetOption("SMP Partition 1 End", 63);
            host.SetOption("SMP Partition 1 Length", 32);
            host.FailHostMemAfter(host.CallCount("HostMemAlloc") + nth);
            SCOPED_TRACE(testing::Message() << "id " << id << " allocation " << nth);
            // The four maps come first, then the mark array.
            EXPECT_HOST_ERROR(fx.Build(id), ERR_ALGO_FAIL,
                              nth <= 4 ? "Not Enough Available Memory., NULL == m_block_map\n"
                                       : "Not Enough Available Memory., NULL == m_bb_mark_array\n");
            host.FailHostMemAfter(0);
            EXPECT_EQ(host.HostMemOutstanding(), 0u) << "id " << id << " allocation " << nth;
        }
    }
}

TEST_F(QmpScheme, BrcmVariantWritesItsTexts) {
    SchemeFixture fx(host, X16Layout(32, 4));
    SetQmp(host, {{0, 15, 8}});
    fx.Build(231);
    fx.Destroy();
    const std::string log = RamlogText();
    const size_t a = log.find("BBMgr_QMP_BRCM_ECC construct\n");
    const size_t b = log.find("BBMgr_QMP_BRCM_ECC Initialize()\n");
    const size_t c = log.find("BBMgr_QMP_BRCM_ECC Destruct()\n");
    const size_t d = log.find("BBMgr_QualcommMPF: dtor\n");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    ASSERT_NE(d, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(c, d);
    EXPECT_TRUE(LogHas(host, "Bad blocking scheme = QMP with BRCM ECC"));
}

TEST_F(QmpScheme, NfcVariantFillsBadBlocksWithZeros) {
    SchemeFixture fx(host, X16Layout(32, 4));
    SetQmp(host, {{0, 15, 8}});
    EXPECT_EQ(fx.Build(129)->FillBadBlocksWithZeros(), 1);
    fx.Build(116);
    EXPECT_EQ(fx.scheme()->FillBadBlocksWithZeros(), 0);
}

// ---- page-check detection of scheme 219 ----

class QmpPageCheck : public LmTestEnv {
protected:
    // Runs the page check of every block as the algorithm does, with
    // `marked(block, page)` giving the DUT mask whose mark unit differs.
    template <class F>
    std::vector<u8> Detect(BadBlockMgr* s, const SchemeGeometry& g, F marked) {
        EXPECT_EQ(s->BB_QueryStyle(), (int)BBMARK_PAGECHECK);
        s->BB_InitialHandleBBMark();
        const u32 words = g.page_size + g.spare_size;
        std::vector<u16> data(words), mask(words), result(words);
        for (u32 b = 0; b < g.dev_blocks; ++b) {
            for (int j = 0; j < s->BB_MarkGetNumPages((int)b); ++j) {
                int page = -1;
                EXPECT_EQ(s->BB_MarkQueryPage(j, (int)b, page, data.data(), mask.data()), 1);
                EXPECT_LT((u32)page, g.pages_per_block);
                // The controller flags the DUTs that differ where the mask
                // compares; a mark DUT differs in every compared unit.
                const u16 m = marked(b, (u32)page);
                for (u32 k = 0; k < words; ++k) result[k] = mask[k] == 0xFFFF ? 0 : m;
                const int r = s->BB_MarkAnalyzePageResult(j, (int)b, result.data());
                EXPECT_EQ(r, m & 0xF);
            }
        }
        std::vector<u8> info(g.dev_blocks, 0xAA);
        EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
        return info;
    }
};

TEST_F(QmpPageCheck, DefaultsCheckMainUnitZeroOfPagesZeroAndOne) {
    for (const SchemeGeometry& g : {SchemeGeometries::X16(), SchemeGeometries::Small8()}) {
        SchemeFixture fx(host, g);
        SetQmp(host, {{0, 15, 8}});
        BadBlockMgr* s = fx.Build(219);
        EXPECT_EQ(s->BB_MarkGetNumPages(0), 2);
        std::vector<u16> data(g.page_size + g.spare_size), mask(data.size());
        int page = 0;
        s->BB_MarkQueryPage(1, 3, page, data.data(), mask.data());
        EXPECT_EQ(page, 1);
        EXPECT_EQ(mask[0], g.data_width == 16 ? 0x0000 : 0xFF00) << g.name;
        for (size_t k = 1; k < mask.size(); ++k) ASSERT_EQ(mask[k], 0xFFFF) << g.name << " " << k;
        for (u16 w : data) ASSERT_EQ(w, 0xFFFF);
        // Block 5 marked on DUT 2 in page 1, block 9 on DUTs 1 and 4 in page 0.
        const auto info = Detect(s, g, [](u32 b, u32 p) -> u16 {
            return b == 5 && p == 1 ? 0x2 : b == 9 && p == 0 ? 0x9 : 0;
        });
        std::vector<u8> want(g.dev_blocks, 0);
        want[5] = 0x2;
        want[9] = 0x9;
        EXPECT_EQ(info, want) << g.name;
        EXPECT_TRUE(LogHas(host, "If use the BBM specified BBM detection, then:\n"));
        EXPECT_TRUE(LogHas(host, "In page #0 to #1, (0 based) of each block\n"));
        EXPECT_TRUE(LogHas(host, "BB location in Main Area: #0(byte or word, depends on device, 0 "
                                 "based), takes #" + std::to_string(g.data_width / 8) + " bytes\n"));
        host.eventLog.clear();
    }
}

TEST_F(QmpPageCheck, MarkLocationFromOptions) {
    // x16: three bytes from word 10: words 10 and 11, the second on its low
    // byte only. 8-bit: three bytes from byte 10.
    for (const SchemeGeometry& g : {SchemeGeometries::X16(), SchemeGeometries::Large8()}) {
        SchemeFixture fx(host, g);
        SetQmp(host, {{0, 15, 8}});
        host.SetOption("BBM location Page within Block", 4);
        host.SetOption("BBM location Pages", 3);
        host.SetOption("BBM location in Main Area", 10);
        host.SetOption("BBM bytes in Main Area", 3);
        BadBlockMgr* s = fx.Build(219);
        EXPECT_EQ(s->BB_MarkGetNumPages(0), 3);
        std::vector<u16> data(g.page_size + g.spare_size), mask(data.size());
        int page = 0;
        s->BB_MarkQueryPage(2, 0, page, data.data(), mask.data());
        EXPECT_EQ(page, 6);
        std::vector<u16> want(mask.size(), 0xFFFF);
        if (g.data_width == 16) {
            want[10] = 0x0000;
            want[11] = 0xFF00;
        } else {
            want[10] = want[11] = want[12] = 0xFF00;
        }
        EXPECT_EQ(mask, want) << g.name;
        // Only the mark units count.
        std::vector<u16> result(mask.size(), 0);
        result[9] = 0xF;
        result[13] = 0xF;
        EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 2, result.data()), 0);
        result[11] = 0x4;
        EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 2, result.data()), 0x4);
        EXPECT_TRUE(LogHas(host, "In page #4 to #6, (0 based) of each block\n"));
    }
}

TEST_F(QmpPageCheck, PagesStayInsideTheBlock) {
    // A first page of 63 keeps the default two pages from reaching the
    // next block's page 0; out-of-range options are not taken.
    SchemeFixture fx(host, SchemeGeometries::X16());
    SetQmp(host, {{0, 15, 8}});
    host.SetOption("BBM location Page within Block", 63);
    host.SetOption("BBM location in Main Area", 1024);
    host.SetOption("BBM bytes in Main Area", 2049);
    BadBlockMgr* s = fx.Build(219);
    EXPECT_EQ(s->BB_MarkGetNumPages(0), 1);
    EXPECT_TRUE(LogHas(host, "In page #63 to #63, (0 based) of each block\n"));
    EXPECT_TRUE(LogHas(host, "BB location in Main Area: #0(byte or word, depends on device, 0 "
                             "based), takes #2 bytes\n"));
    const auto info = Detect(s, SchemeGeometries::X16(),
                             [](u32 b, u32 p) -> u16 { return b == 7 && p == 63 ? 0x8 : 0; });
    EXPECT_EQ(info[7], 0x8);
    host.SetOption("BBM location Page within Block", 64);
    host.SetOption("BBM location Pages", 65);
    s = fx.Build(219);
    EXPECT_EQ(s->BB_MarkGetNumPages(0), 2);
}

}  // namespace

namespace {

// Every scheme of this folder answers its registry queries with its own
// display name and file name text.
TEST(SkipPartitionRegistry, IdsNamesAndFileNames) {
    const struct {
        int id;
        const char* name;
        const char* file;
    } kSchemes[] = {
        {26, "Qualcomm Multiple Partition style", "..\\BBMgr_QualcommMPF"},
        {231, "QMP with BRCM ECC", "..\\BBMgr_QMPBRCMECC"},
        {219, "QMP with Special BB Mark", "..\\BBMgr_QMPwithSpecialBBM"},
        {116, "Generic Multiple Partition", "..\\BBMgr_GenericMPF"},
        {114, "X-Loader Skip", "..\\BBMgr_X-Loader_Skip"},
        {129, "NFC MPF", "..\\BBMgr_NFC_ECC_Multiple_Partition"},
        {66, "Skip with Partition style", "..\\BBMgr_Skip_Partition"},
        {39, "Skip PalmOne", "..\\BBMgr_Skip_PalmOne"},
        {115, "Qualcomm Multiple Partition v2.1", "..\\BBMgr_QualcommMPF_21"},
        {266, "QMP v2.1 Enhance", "..\\BBMgr_QualcommMPF_21_Enhance"},
        {182, "NComputing L300 0.4", "..\\BBMgr_NC_L300_04"},
        {9, "Qualcomm MSM6100 EFS style", "..\\BBMgr_QualcommEFS"},
        {56, "Qualcomm MSM6280 EFS style", "..\\BBMgr_Qualcomm6280EFS"},
        {43, "Qualcomm MSM EFS Skip", "..\\BBMgr_QualcommSkipEFS"},
        {105, "Marvell File System", "..\\BBMgr_Marvell"},
        {136, "Infinion Multiple Partitions style", "..\\BBMgr_InfinionMPF"},
    };
    for (const auto& s : kSchemes) {
        BadBlockMgr::BB_QUERY_FP q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(s.id, &q)) << s.id;
        void* out = nullptr;
        ASSERT_TRUE(q(BBQ_SCHEME_NAME, &out));
        EXPECT_STREQ(static_cast<const char*>(out), s.name) << s.id;
        ASSERT_TRUE(q(BBQ_FILE_NAME, &out));
        EXPECT_STREQ(static_cast<const char*>(out), s.file) << s.id;
        ASSERT_TRUE(q(BBQ_SCHEME_CTR, &out));
        EXPECT_NE(out, nullptr);
    }
}

}  // namespace
