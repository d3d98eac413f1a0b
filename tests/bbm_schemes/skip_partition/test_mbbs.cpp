// The multi-style partition scheme (243): partitions in place, in place by
// pairs, or skipping, chosen by partition number.
#include <gtest/gtest.h>

#include "bbm_schemes/skip_partition/BBMgr_MBBS_MPF.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

struct MbbsPart {
    u32 start, len, size;
};

// Options of partitions 0 .. n - 1; a start of kNone leaves the partition
// without options.
void SetMbbs(SimHost& host, const std::vector<MbbsPart>& parts) {
    for (u32 n = 0; n < parts.size(); ++n) {
        if (parts[n].start == kNone) continue;
        const std::string base = "ALG_MBBS: Partition " + std::to_string(n) + " ";
        host.SetOption(base + "Start", parts[n].start);
        host.SetOption(base + "Length", parts[n].len);
        host.SetOption(base + "Size", parts[n].size);
    }
}

// One DUT's map as the styles place it: styles 1 and 2 in place (2 by
// pairs that are wholly good), style 3 the partition's good blocks in turn;
// a style-1 or -2 partition with no good block (pair) fails the DUT and
// leaves the rest of its style unmapped; a place past the device end is
// none. failed receives the partitions that failed the DUT.
// The two style bounds; kNone leaves an option absent.
void SetBbs(SimHost& host, u32 bbs0, u32 bbs1) {
    if (bbs0 != kNone) host.SetOption("ALG_MBBS: BBS 0 partition", bbs0);
    if (bbs1 != kNone) host.SetOption("ALG_MBBS: BBS 1 partition", bbs1);
}

std::vector<u32> MbbsModel(u32 dev, const std::vector<MbbsPart>& parts, u32 bbs0, u32 bbs1,
                           const std::vector<u32>& bad, std::vector<u32>* failed) {
    const std::set<u32> b(bad.begin(), bad.end());
    std::vector<u32> m(dev, kNone);
    bool stopped[2] = {false, false};
    for (u32 j = 0; j < parts.size(); ++j) {
        const MbbsPart& p = parts[j];
        if (p.start == kNone) continue;
        const u32 style = j <= bbs0 ? 1 : j <= bbs1 ? 2 : 3;
        if (style == 3) {
            u32 inside = 0;
            for (u32 k = p.start; k < p.start + p.size; ++k) {
                inside += (u32)b.count(k);
                const u32 phys = RefSkip(bad, k, p.start);
                m[k] = phys < dev ? phys : kNone;
            }
            if (inside > p.size - p.len) failed->push_back(j);
            continue;
        }
        if (stopped[style - 1]) continue;
        const u32 step = style;
        bool any = false;
        for (u32 k = p.start; k + step <= p.start + p.size; k += step) {
            bool good = true;
            for (u32 i = 0; i < step; ++i) good = good && !b.count(k + i);
            if (!good) continue;
            for (u32 i = 0; i < step; ++i) m[k + i] = k + i;
            any = true;
        }
        if (!any) {
            failed->push_back(j);
            stopped[style - 1] = true;
        }
    }
    return m;
}

std::set<u32> MbbsData(const std::vector<MbbsPart>& parts) {
    std::set<u32> s;
    for (const MbbsPart& p : parts)
        if (p.start != kNone)
            for (u32 i = 0; i < p.len; ++i) s.insert(p.start + i);
    return s;
}

class MbbsScheme : public LmTestEnv {};

// Partition 0 in place, 1 by pairs, 2 and 3 skipping (the default styles).
const std::vector<MbbsPart> kParts = {{0, 4, 8}, {8, 8, 8}, {16, 6, 8}, {24, 20, 30}};

TEST_F(MbbsScheme, FourSocketsInTheirStyles) {
    // DUT 2: a bad block in each of the first three partitions, two in the
    // skipping partition 2 (its room); DUT 3: no good pair in partition 1
    // and three bad blocks in partition 2; DUT 4: a run inside partition 3.
    const BadLists bad = {{{}, {2, 9, 17, 18}, {8, 11, 13, 15, 17, 18, 19}, {5, 40, 41, 42, 43, 44, 45}}};
    for (const SchemeGeometry& g : {X16Layout(64, 8), Large8Layout(64, 8)}) {
        host.eventLog.clear();
        host.failures.clear();
        host.commits = 0;
        SchemeFixture fx(host, g);
        SetMbbs(host, kParts);
        fx.Build(243);
        auto* s = static_cast<BBMgr_MBBS_MPF*>(fx.scheme());
        EXPECT_EQ(s->m_BBSPartition[0], 0u);
        EXPECT_EQ(s->m_BBSPartition[1], 1u);
        EXPECT_EQ(s->StyleOf(2), 3u);
        EXPECT_TRUE(s->BBMDisturbBlankCheck());
        EXPECT_EQ(s->m_part_end[3], 53u);
        ExpectSelection(host, 64, MbbsData(kParts));
        EXPECT_EQ(host.commits, 16);
        const u32 gaps[6] = {0, 4, 0, 2, 20, 0};
        for (u32 j = 0; j < 6; ++j) EXPECT_EQ(s->m_PartGap[j], gaps[j]) << j;

        EXPECT_FALSE(fx.PowerUp(bad));
        const auto sockets = fx.ProgramAll();
        const auto maps = fx.TranslateAll();
        std::vector<u8> want_failed;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            std::vector<u32> failed;
            const std::vector<u32> model = MbbsModel(64, kParts, 0, 1, bad[d], &failed);
            EXPECT_EQ(maps[d], model) << g.name << " DUT " << d + 1;
            ExpectPlacement(fx, sockets[d], model, MbbsData(kParts), g.name + " DUT " + std::to_string(d + 1));
            for (u32 j : failed) {
                (void)j;
                want_failed.push_back((u8)(1u << d));
            }
            // A selected block without a place gets no page on that DUT.
            for (u32 b : MbbsData(kParts)) {
                if (model[b] != kNone) continue;
                EXPECT_NE(std::find(sockets[d].skipped.begin(), sockets[d].skipped.end(),
                                    std::make_pair(b, 0u)),
                          sockets[d].skipped.end())
                    << "DUT " << d + 1 << " block " << b;
            }
        }
        // The pinned cases of DUT 2.
        EXPECT_EQ(std::vector<u32>(maps[1].begin(), maps[1].begin() + 4), (std::vector<u32>{0, 1, kNone, 3}));
        EXPECT_EQ(std::vector<u32>(maps[1].begin() + 8, maps[1].begin() + 12),
                  (std::vector<u32>{kNone, kNone, 10, 11}));
        EXPECT_EQ(std::vector<u32>(maps[1].begin() + 16, maps[1].begin() + 24),
                  (std::vector<u32>{16, 19, 20, 21, 22, 23, 24, 25}));
        EXPECT_EQ(ReadFailMasks(host), want_failed);
        EXPECT_EQ(want_failed, (std::vector<u8>{0x4, 0x4}));
        EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 1 on SKT 2 \n"));
        EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 2 on SKT 2 \n"));
    }
}

struct StyleCase {
    const char* name;
    std::vector<MbbsPart> parts;
    u32 bbs0, bbs1;  // kNone: option absent
    std::vector<u32> bad;  // on DUT 1
};

// 32 blocks.
const StyleCase kStyles[] = {
    // Style 1 through partition 2: a partition with no good block stops
    // the style, partition 2 stays unmapped.
    {"InPlaceStops", {{0, 2, 4}, {4, 2, 2}, {8, 4, 4}, {12, 4, 8}}, 2, 2, {4, 5}},
    // Unused partitions inside the in-place range are passed over.
    {"InPlaceOverUnused", {{0, 2, 4}, {kNone, 0, 0}, {8, 4, 4}, {12, 4, 8}}, 2, 2, {1}},
    // An odd-sized pair partition leaves its last block unmapped.
    {"OddPairs", {{0, 2, 2}, {2, 5, 5}, {8, 4, 8}}, 0, 1, {}},
    // No good pair: the style stops, the pair partitions after it unmapped.
    {"PairsStop", {{0, 2, 2}, {2, 2, 2}, {4, 2, 2}, {8, 4, 8}}, 0, 2, {3}},
    // Partition 1 overlapping partition 0 is not refused; both map in place.
    {"PartitionOneNotCompared", {{0, 4, 8}, {4, 4, 4}, {16, 4, 8}}, kNone, kNone, {6}},
    // The default styles; the skipping partition's reserve runs past the
    // device end.
    {"DefaultStyles", {{2, 4, 6}, {10, 8, 12}, {24, 4, 8}}, kNone, kNone, {2, 3, 12, 25}},
};

class MbbsStyles : public LmTestEnv, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(MbbsStyles, MapsAsTheModel) {
    const StyleCase& c = GetParam();
    SchemeFixture fx(host, X16Layout(32, 4));
    SetMbbs(host, c.parts);
    SetBbs(host, c.bbs0, c.bbs1);
    fx.Build(243);
    fx.PowerUp({{c.bad, {}, {}, {}}});
    const u32 bbs0 = c.bbs0 == kNone ? 0 : c.bbs0, bbs1 = c.bbs1 == kNone ? 1 : c.bbs1;
    std::vector<u32> failed;
    EXPECT_EQ(fx.TranslateAll()[0], MbbsModel(32, c.parts, bbs0, bbs1, c.bad, &failed));
    EXPECT_EQ(ReadFailMasks(host), std::vector<u8>(failed.size(), 0x1));
}

INSTANTIATE_TEST_SUITE_P(Mbbs, MbbsStyles, ::testing::ValuesIn(kStyles),
                         [](const ::testing::TestParamInfo<StyleCase>& i) { return i.param.name; });

struct MbbsError {
    const char* name;
    std::vector<MbbsPart> parts;
    u32 bbs0, bbs1;
    const char* msg;  // class 553
};

const MbbsError kErrors[] = {
    {"LengthAboveSize", {{0, 9, 8}}, kNone, kNone, "Partition size too small for data."},
    {"Overlap", {{0, 4, 8}, {8, 4, 8}, {12, 4, 8}}, kNone, kNone, "Partition overlap."},
    {"BbsAbove15", {{0, 4, 8}}, 16, 16, "'ALG_MBBS: BBS 0 partition' 16 lies beyond partition 15."},
    {"Bbs1Above15", {{0, 4, 8}}, 0, 0xFFFFFFFEu,
     "'ALG_MBBS: BBS 1 partition' 4294967294 lies beyond partition 15."},
    {"BbsDescending", {{0, 4, 8}}, 3, 2,
     "'ALG_MBBS: BBS 0 partition' lies above 'ALG_MBBS: BBS 1 partition'."},
    {"InPlaceAtDeviceEnd", {{28, 4, 5}}, kNone, kNone, "Partition 0 reaches beyond the device's 32 blocks."},
    {"PairsWrapping", {{0, 4, 8}, {0xFFFFFFF0u, 4, 0x20}}, kNone, kNone,
     "Partition 1 reaches beyond the device's 32 blocks."},
};

class MbbsErrors : public LmTestEnv, public ::testing::WithParamInterface<MbbsError> {};

TEST_P(MbbsErrors, Refused) {
    const MbbsError& c = GetParam();
    SchemeFixture fx(host, X16Layout(32, 4));
    SetMbbs(host, c.parts);
    SetBbs(host, c.bbs0, c.bbs1);
    EXPECT_HOST_ERROR(fx.Build(243), ERR_ALGO_FAIL, c.msg);
    EXPECT_EQ(host.CallCount("BlockEnableSet"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Mbbs, MbbsErrors, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<MbbsError>& i) { return i.param.name; });

TEST_F(MbbsScheme, SkippingPartitionAtTheDeviceEndAsserts) {
    SchemeFixture fx(host, X16Layout(32, 4));
    SetMbbs(host, {{0, 4, 8}, {8, 4, 8}, {16, 8, 16}});
    fx.Build(243);  // blocks 16 .. 31: the device's last block
    fx.PowerUp({});
    SetMbbs(host, {{0, 4, 8}, {8, 4, 8}, {16, 8, 17}});
    fx.Build(243);
    EXPECT_HOST_ERROR(fx.PowerUp({}), ERR_ASSERT, "assert failed: endPart<m_dev_blocks");
}

}  // namespace
