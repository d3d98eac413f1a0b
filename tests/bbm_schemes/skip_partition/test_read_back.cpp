// The read-back scheme for master reading (140): a window of chip blocks,
// in place or moved to the image's start, bad blocks left unread.
#include <gtest/gtest.h>

#include "bbm_schemes/skip_partition/BBMgr_ReadBack.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

struct WindowCase {
    const char* name;
    u32 img_blocks;
    bool moved;
    u32 from, total;  // kNone: absent
    u32 want_from, want_total, want_count;
};

// 4096 device blocks.
const WindowCase kWindows[] = {
    {"Defaults", 4096, false, kNone, kNone, 0, 4096, 4096},
    {"InPlace100x50", 4096, false, 100, 50, 100, 50, 4096},
    {"InPlaceFromBeyond", 4096, false, 5000, 50, 0, 50, 4096},
    {"InPlaceZeroTotal", 4096, false, 100, 0, 100, 3996, 4096},
    {"InPlaceTotalToTheEnd", 4096, false, 100, 3996, 100, 3996, 4096},
    {"InPlaceTotalPastTheEnd", 4096, false, 100, 3997, 100, 3996, 4096},
    {"InPlaceTotalThatWraps", 4096, false, 100, 0xFFFFFFFFu, 100, 3996, 4096},
    {"InPlaceSmallImage", 1000, false, 900, 200, 900, 100, 1000},
    {"Moved100x50", 4096, true, 100, 50, 100, 50, 50},
    {"MovedPastTheEnd", 4096, true, 4000, 200, 4000, 96, 96},
    {"MovedFromBeyond", 4096, true, 4096, 10, 0, 10, 10},
    {"MovedTotalThatWraps", 4096, true, 200, 0xFFFFFFF0u, 200, 3896, 3896},
    {"MovedNoTotal", 4096, true, 100, kNone, 100, 3996, 3996},
    {"MovedAboveTheImage", 1000, true, 0, 2000, 0, 1000, 1000},
};

class ReadBackWindows : public LmTestEnv, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ReadBackWindows, Clamped) {
    const WindowCase& c = GetParam();
    SchemeFixture fx(host, SchemeGeometries::X16(4096, c.img_blocks, 80));
    if (c.moved) host.SetOption("BBM RB: Move Read Blocks", 1);
    if (c.from != kNone) host.SetOption("BBM RB: Read Chip Blocks From", c.from);
    if (c.total != kNone) host.SetOption("BBM RB: Total Read Blocks", c.total);
    fx.Build(140);
    auto* s = static_cast<BBMgr_ReadBack*>(fx.scheme());
    EXPECT_EQ(s->m_ReadFrom, c.want_from);
    EXPECT_EQ(s->m_ReadTotal, c.want_total);
    EXPECT_EQ(s->NumBlocksProgGet(), c.want_count);
    EXPECT_EQ(s->NumBlocksReadGet(), c.want_count);
    const std::string range = "#" + std::to_string(c.want_from) + "th ~ #" +
                              std::to_string(c.want_from + c.want_total - 1) + "th ";
    EXPECT_TRUE(LogHas(host, "Only blocks " + range +
                                 "of the chip will be read and other location of the image file is meaningless\n"));
    EXPECT_TRUE(LogHas(host, c.moved ? range + "blocks of the chip will located from 0th ~ #" +
                                           std::to_string(c.want_total - 1) + "th blocks of the image file.\n"
                                     : range + "blocks of the chip will located at the same location of the image file.\n"));
}

INSTANTIATE_TEST_SUITE_P(ReadBack, ReadBackWindows, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<WindowCase>& i) { return i.param.name; });

class ReadBackScheme : public LmTestEnv {
protected:
    // The read pointer of block b, page p: an offset into the image, or -1.
    static long ReadAt(SchemeFixture& fx, u32 b, u32 p) {
        ImagePageInfo slice = fx.WholeSlice();
        u8* data = nullptr;
        fx.scheme()->PageDataGetRead(b, p, data, slice);
        return data ? (long)(data - fx.image().data()) : -1;
    }
    static long PageOffset(const SchemeFixture& fx, u32 b, u32 p) {
        const SchemeGeometry& g = fx.geometry();
        return (long)(((size_t)b * g.pages_per_block + p) * g.PageBytes());
    }
};

TEST_F(ReadBackScheme, WindowInPlaceAndMoved) {
    // 4 pages per block. DUT 3 has chip block 12 bad, DUT 1 block 3.
    const BadLists bad = {{{3}, {}, {12}, {}}};
    for (bool moved : {false, true}) {
        for (bool read_bad : {false, true}) {
            host.eventLog.clear();
            SchemeFixture fx(host, X16Layout(32, 4));
            host.SetOption("BBM RB: Move Read Blocks", moved);
            host.SetOption("BBM RB: Read Bad Blocks", read_bad);
            host.SetOption("BBM RB: Read Chip Blocks From", 10);
            host.SetOption("BBM RB: Total Read Blocks", 5);
            fx.Build(140);
            fx.MakeImage();
            EXPECT_FALSE(fx.PowerUp(bad));
            EXPECT_TRUE(host.failures.empty());
            EXPECT_EQ(LogHas(host, "As enabled to read the bad block, Please pay attention to the below settings:\n"),
                      read_bad);
            // Image blocks of the window: 10 .. 14 in place, 0 .. 4 moved.
            const u32 first = moved ? 0 : 10;
            for (u32 b = 0; b < 32; ++b) {
                const bool in = b >= first && b < first + 5;
                const u32 chip = moved ? b + 10 : b;
                const bool unread = !in || (!read_bad && chip == 12);
                SCOPED_TRACE(testing::Message() << "moved " << moved << " read_bad " << read_bad << " block " << b);
                if (b >= fx.scheme()->NumBlocksReadGet()) continue;
                EXPECT_EQ(ReadAt(fx, b, 1), unread ? -1 : PageOffset(fx, b, 1));
                u32 phys[4];
                fx.scheme()->BlockNumTranslate(b, phys);
                EXPECT_EQ(phys[1], chip);
                EXPECT_EQ(phys[2], !read_bad && chip == 12 ? 0u : chip);
                EXPECT_EQ(phys[0], !read_bad && chip == 3 ? 0u : chip);
            }
            // Programming and verifying take the same pages, common to all.
            const auto sockets = fx.ProgramAll();
            for (int d = 0; d < MAX_SOCKET_NUM; ++d)
                EXPECT_EQ(sockets[d].pages.size(), (read_bad ? 5u : 4u) * 4) << "DUT " << d + 1;
        }
    }
}

struct MarkStyleCase {
    const char* name;
    u32 style, location;  // kNone: absent
    const char* msg;      // class 553, or null
    std::vector<u16> codes;
};

// 16 spare words.
const MarkStyleCase kStyles[] = {
    {"Style3At2", 3, 2, nullptr, {0, 0, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}},
    {"Style1At0", 1, 0, nullptr, {1, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}},
    {"Style6AtTheLastWord", 6, 15, nullptr, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 15}},
    {"NoStyle", 0, 2, nullptr, {}},
    {"StyleNotACode", 7, 2, "'BBM RB: BB Mark Style' has bad value 7 (mark codes are 1 to 6)", {}},
    {"LocationMissing", 3, kNone, "'BBM RB: BB Mark Location' missed", {}},
    {"LocationBeyondTheSpare", 3, 16, "'BBM RB: BB Mark Location' has bad value", {}},
};

class ReadBackMarks : public LmTestEnv, public ::testing::WithParamInterface<MarkStyleCase> {};

TEST_P(ReadBackMarks, Array) {
    const MarkStyleCase& c = GetParam();
    SchemeFixture fx(host, SchemeGeometries::Small8());
    host.SetOption("BBM RB: BB Mark Style", c.style);
    if (c.location != kNone) host.SetOption("BBM RB: BB Mark Location", c.location);
    if (c.msg) {
        EXPECT_HOST_ERROR(fx.Build(140), ERR_ALGO_FAIL, c.msg);
        return;
    }
    fx.Build(140);
    ASSERT_EQ(fx.scheme()->HasSpecialBBmark(), !c.codes.empty());
    if (c.codes.empty()) return;
    const u16* a = fx.scheme()->GetSpecialBBmark();
    EXPECT_EQ(std::vector<u16>(a, a + 17), c.codes);
    EXPECT_TRUE(LogHas(host, "BB mark located at #" + std::to_string(c.location) + "th of spare area, style is 0x" +
                                 std::to_string(c.style) + "\n"));
}

INSTANTIATE_TEST_SUITE_P(ReadBack, ReadBackMarks, ::testing::ValuesIn(kStyles),
                         [](const ::testing::TestParamInfo<MarkStyleCase>& i) { return i.param.name; });

}  // namespace
