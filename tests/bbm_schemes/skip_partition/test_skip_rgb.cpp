// The skip schemes with a required-good area (88 fixed at blocks 0 to 9,
// 94 from its options) and with a private area (107): a bad block inside
// the area fails its DUT at detection and is not listed, the private area
// bounds what is programmed, and only pages with 64 spare words are served.
#include <gtest/gtest.h>

#include "tests/bbm_schemes/skip_partition/PartitionModel.h"

using namespace PartModel;

namespace {

class SkipRgb : public LmTestEnv {
protected:
    // The listed bad blocks of DUT d.
    static std::vector<u32> Listed(BadBlockMgr* s, u32 d) {
        std::vector<u32> v;
        for (u32 i = 0; i < s->m_bad_blk_cnt[d]; ++i) v.push_back(s->m_bad_blk_table[d][i].dwBadBlk);
        return v;
    }
    void SetArea(u32 start, u32 count) {
        host.SetOption("Required good block area: Start block", start);
        host.SetOption("Required good block area: Number of blocks", count);
    }
};

// Scheme 88, bad block 9 on DUT 2: DUT 2 fails at 9 x 4096 + 2048 with
// value 0 and block 9 stays off its list; block 10 is listed as usual.
TEST_F(SkipRgb, InventecFailsABadBlockInsideBlocks0To9) {
    SchemeFixture fx(host, SchemeGeometries::Large8());
    BadBlockMgr* s = fx.Build(88);
    EXPECT_NE(RamlogText().find("BBMgr_PalmMP::Initialize ()\n"), std::string::npos);
    EXPECT_FALSE(fx.PowerUp({{{12}, {9, 10}, {}, {3, 20}}}));
    ASSERT_EQ(host.failures.size(), 2u);
    EXPECT_EQ(host.failures[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host.failures[0].dutMask, 0x8);  // block 3 on DUT 4 comes first
    EXPECT_EQ(host.failures[0].address, 3u * 4096 + 2048);
    EXPECT_EQ(host.failures[1].dutMask, 0x2);
    EXPECT_EQ(host.failures[1].address, 38912u);
    EXPECT_EQ(host.failures[1].expected, 0);
    EXPECT_NE(RamlogText().find("BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#9 found within the "
                                "block#0~#9 is not allowed\n"),
              std::string::npos);
    EXPECT_EQ(Listed(s, 1), std::vector<u32>{10});
    EXPECT_EQ(s->m_bad_blk_found[1], 1u);
    EXPECT_EQ(Listed(s, 3), std::vector<u32>{20});
    EXPECT_EQ(Listed(s, 0), std::vector<u32>{12});
    // Outside the area the skip places the image.
    const auto t = fx.TranslateAll();
    EXPECT_EQ(t[1][10], 11u);
    EXPECT_EQ(t[0][12], 13u);
}

// The host's stop answer to the area failure is the scheme's answer.
TEST_F(SkipRgb, StopAnswerIsPassedOn) {
    SchemeFixture fx(host, SchemeGeometries::Large8());
    fx.Build(88);
    host.SetDutFailAnswer(0);
    EXPECT_HOST_ERROR(fx.PowerUp({{{}, {0}, {}, {}}}), ERR_ALGO_FAIL, "Unknown error calling ReportBadBlock");
}

// Scheme 94's area from its options; an empty area lists every bad block.
TEST_F(SkipRgb, RequiredGoodAreaFromOptions) {
    SetArea(12, 3);
    {
        SchemeFixture fx(host, SchemeGeometries::Large8());
        BadBlockMgr* s = fx.Build(94);
        EXPECT_FALSE(fx.PowerUp({{{12}, {11, 15}, {14}, {}}}));
        ASSERT_EQ(host.failures.size(), 2u);
        EXPECT_EQ(host.failures[0].dutMask, 0x1);
        EXPECT_EQ(host.failures[0].address, 12u * 4096 + 2048);
        EXPECT_EQ(host.failures[1].dutMask, 0x4);
        EXPECT_EQ(host.failures[1].address, 14u * 4096 + 2048);
        EXPECT_EQ(host.failures[1].expected, 0);
        EXPECT_NE(RamlogText().find("BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#14 found within the "
                                    "block#12~#14 is not allowed\n"),
                  std::string::npos);
        EXPECT_NE(RamlogText().find("RequiredGood Block start=#12, Number of Required good block=#3\n"),
                  std::string::npos);
        EXPECT_EQ(Listed(s, 1), (std::vector<u32>{11, 15}));
        EXPECT_TRUE(Listed(s, 0).empty());
    }
    host.failures.clear();
    SetArea(100, 0);
    SchemeFixture fx(host, SchemeGeometries::Large8(128, 64, 8));
    BadBlockMgr* s = fx.Build(94);
    EXPECT_FALSE(fx.PowerUp({{{99, 100, 101}, {}, {}, {}}}));
    EXPECT_TRUE(host.failures.empty());
    EXPECT_EQ(Listed(s, 0), (std::vector<u32>{99, 100, 101}));
}

// Scheme 94 needs both area options, although the base reads them as
// optional.
TEST_F(SkipRgb, MissingAreaOptions) {
    host.SetOption("Required good block area: Start block", 4);
    {
        SchemeFixture fx(host, SchemeGeometries::Large8());
        EXPECT_HOST_ERROR(fx.Build(94), ERR_ALGO_FAIL,
                          "Missed Special Feature 'Required good block area: Number of blocks'");
    }
    host.ClearOption("Required good block area: Start block");
    host.SetOption("Required good block area: Number of blocks", 4);
    SchemeFixture fx(host, SchemeGeometries::Large8());
    EXPECT_HOST_ERROR(fx.Build(94), ERR_ALGO_FAIL, "Missed Special Feature 'Required good block area: Start block'");
}

// Scheme 107 on 4096 blocks with 80 allowed bad blocks: a private area of
// up to 4016 blocks; only its blocks are programmed and read.
TEST_F(SkipRgb, PrivateAreaBounds) {
    const SchemeGeometry g{"x8_4096", 4096, 4096, 1, 80, 2048, 64, 8};
    struct Row {
        int blocks;  // "Blocks of Private Area"; -1: not set
        u32 counted;
        const char* msg;
    } rows[] = {
        {500, 500, nullptr},
        {4016, 4016, nullptr},
        {4017, 0, "the value of 'Blocks of Private Area' is over range!"},
        {-1, 0, "Missed Special Feature 'Blocks of Private Area'"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.blocks);
        if (r.blocks >= 0) host.SetOption("Blocks of Private Area", (u32)r.blocks);
        SchemeFixture fx(host, g);
        if (r.msg) {
            EXPECT_HOST_ERROR(fx.Build(107), ERR_ALGO_FAIL, r.msg);
        } else {
            BadBlockMgr* s = fx.Build(107);
            EXPECT_EQ(s->NumBlocksProgGet(), r.counted);
            EXPECT_EQ(s->NumBlocksReadGet(), r.counted);
        }
        host.ClearOption("Blocks of Private Area");
    }
}

// Pages with other than 64 spare words are refused by all three.
TEST_F(SkipRgb, OnlySixtyFourSpareWords) {
    SetArea(0, 0);
    host.SetOption("Blocks of Private Area", 8);
    const SchemeGeometry refused[] = {SchemeGeometries::X16(), SchemeGeometries::Small8(),
                                      {"x8_4096", 32, 24, 4, 4, 4096, 128, 8}};
    for (u32 id : {88u, 94u, 107u}) {
        for (const SchemeGeometry& g : refused) {
            SCOPED_TRACE(testing::Message() << id << " on " << g.name);
            SchemeFixture fx(host, g);
            EXPECT_HOST_ERROR(fx.Build(id), ERR_ALGO_FAIL, "Only Large page devices supportted by this BBM now");
        }
        SchemeFixture fx(host, {"x16_spare64", 32, 24, 4, 4, 2048, 64, 16});
        EXPECT_NE(fx.Build(id), nullptr) << id;
    }
    EXPECT_EQ(host.HostMemOutstanding(), 0u);
}

}  // namespace
