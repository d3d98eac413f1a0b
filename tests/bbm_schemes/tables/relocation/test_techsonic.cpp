// Schemes 53 "Techsonic Mode4 style" and 72 "Techsonic Mode5 style"
// through the scheme interface: the layout one good block on, the table
// block in the first good block, the two table formats, the offset option
// and the bad-block limit.
#include "tests/bbm_schemes/tables/relocation/RelocTestUtil.h"

using namespace reloc_test;

namespace {

struct Mode {
    const char* name;
    u32 id;
    bool mode5;
    const char* signature;
};
const Mode kModes[] = {{"MODE4", 53, false, "NAND128MMODE4"}, {"MODE5", 72, true, "NAND002GMODE5"}};

class Techsonic : public LmTestEnv {};

}  // namespace

bool EraseSelected(const SimHost& h, u32 block) {
    return std::any_of(h.calls.begin(), h.calls.end(), [&](const SimHost::Call& c) {
        return c.name == "BlockEnableSet" && c.args.size() == 3 && c.args[0] == BLK_LIST_ERASE &&
               c.args[1] == (long long)block && c.args[2] == 1;
    });
}

// Both formats for an empty list and for blocks 3 and 0x123: every page of
// the table block (the last logical block, in each socket's first good
// block) is the socket's table page.
TEST_F(Techsonic, TableFormats) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        host.calls.clear();
        SchemeFixture f(host, SchemeGeometries::Large8(512, 20, 4));
        f.Build(m.id);
        f.MakeImage();
        ASSERT_EQ(21u, f.scheme()->NumBlocksProgGet()) << "image blocks + the table block";
        EXPECT_EQ(20u, f.scheme()->NumBlocksReadGet());
        EXPECT_EQ(m.mode5, EraseSelected(host, 20));
        ASSERT_FALSE(f.PowerUp({{{3, 0x123}, {}, {}, {1}}}));
        u32 phys[4];
        f.scheme()->BlockNumTranslate(20, phys);
        EXPECT_EQ((std::vector<u32>{0, 0, 0, 0}), std::vector<u32>(phys, phys + 4));
        for (u32 page : {0u, 63u}) {
            ImagePageInfo slice = f.WholeSlice();
            BadBlockMgr::DATA_MODE_E mode;
            u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
            f.scheme()->PageDataGet(20, page, mode, data, slice);
            EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
            const Bytes t1(data[0], data[0] + 2112), t2(data[1], data[1] + 2112), t4(data[3], data[3] + 2112);
            const TechsonicTable d1 = DecodeTechsonic(t1, m.mode5);
            EXPECT_EQ(m.signature, d1.signature);
            EXPECT_EQ(3u, d1.count);
            EXPECT_EQ((std::vector<u32>{3, 0x123}), d1.entries);
            EXPECT_TRUE(d1.layoutOk);
            if (!m.mode5) {
                EXPECT_EQ((Bytes{0x03, 0x00, 0x00, 0x03, 0x00, 0x23, 0x01}), Bytes(t1.begin() + 16, t1.begin() + 23));
            }
            const TechsonicTable d2 = DecodeTechsonic(t2, m.mode5);
            EXPECT_EQ(1u, d2.count);
            EXPECT_TRUE(d2.layoutOk);
            EXPECT_EQ(m.mode5 ? Bytes({0x01, 0x00, 0x00, 0x00, 0xFF}) : Bytes({0x01, 0x00, 0x00, 0xFF}),
                      Bytes(t2.begin() + 16, t2.begin() + (m.mode5 ? 21 : 20)));
            EXPECT_EQ(std::vector<u32>{1}, DecodeTechsonic(t4, m.mode5).entries);
        }
    }
}

// The image one good block on, the table in the first good block of each
// socket, nothing written twice.
TEST_F(Techsonic, LayoutOneGoodBlockOn) {
    const BadLists bad = {{{3}, {}, {27, 28}, {1}}};
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        SchemeFixture f(host, SchemeGeometries::Large8(32, 32, 4));
        f.Build(m.id);
        f.MakeImage();
        ASSERT_EQ(29u, f.scheme()->NumBlocksProgGet());
        ASSERT_FALSE(f.PowerUp(bad));
        const auto sockets = f.ProgramAll();
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(d);
            const u32 first = RefSkip(bad[d], 0);
            ASSERT_TRUE(sockets[d].pages.count({first, 0}));
            EXPECT_EQ(bad[d], DecodeTechsonic(sockets[d].pages.at({first, 0}).data, m.mode5).entries);
            for (u32 L = 0; L < 28; ++L) {
                const u32 P = RefSkip(bad[d], L + 1);
                ASSERT_TRUE(sockets[d].pages.count({P, 7})) << "logical " << L;
                EXPECT_EQ(f.ImagePage(L, 7), sockets[d].pages.at({P, 7}).data);
            }
            EXPECT_TRUE(sockets[d].rewrites.empty());
            EXPECT_TRUE(sockets[d].out_of_range.empty());
        }
    }
}

// "device blocks offset" 5: no table; image block 0 goes to good block 6,
// device block 7 when block 2 is bad.
TEST_F(Techsonic, OffsetLeavesTheFirstGoodBlocks) {
    host.SetOption("device blocks offset", 5);
    SchemeFixture f(host, SchemeGeometries::Large8(32, 30, 4));
    f.Build(53);
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp({{{2}, {}, {}, {}}}));
    EXPECT_EQ(23u, f.scheme()->NumBlocksProgGet());
    EXPECT_EQ(23u, f.scheme()->NumBlocksReadGet());
    u32 phys[4];
    f.scheme()->BlockNumTranslate(0, phys);
    EXPECT_EQ(7u, phys[0]);
    EXPECT_EQ(6u, phys[1]);
    ImagePageInfo slice = f.WholeSlice();
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4];
    f.scheme()->PageDataGet(22, 0, mode, data, slice);
    EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
    EXPECT_EQ(f.ImagePage(22, 0), Bytes(data[0], data[0] + 2112));
    EXPECT_HOST_ERROR(f.scheme()->PageDataGet(24, 0, mode, data, slice), ERR_OUT_OF_RANGE, nullptr);
    EXPECT_HOST_ERROR(f.scheme()->PageDataGet(0, 65, mode, data, slice), ERR_OUT_OF_RANGE, nullptr);

    host.SetOption("device blocks offset", 28);
    SchemeFixture g(host, SchemeGeometries::Large8(32, 30, 4));
    EXPECT_HOST_ERROR(g.Build(53), ERR_ALGO_FAIL, "the value of 'device blocks offset' is over range!");
}

// A socket whose bad blocks reach the limit has one block too few for the
// image shifted one good block on: it fails with the base's text, the
// others are laid out; with a smaller image nothing fails. Block 0 bad
// with the host stopping: true and no tables.
TEST_F(Techsonic, BadBlockLimit) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        host.failures.clear();
        host.eventLog.clear();
        host.SetDutFailAnswer(1);
        SchemeFixture f(host, SchemeGeometries::Large8(32, 32, 4));
        f.Build(m.id);
        f.MakeImage();
        EXPECT_EQ(29u, f.scheme()->NumBlocksProgGet());
        EXPECT_FALSE(f.PowerUp({{{}, {3, 9, 17, 30}, {5}, {}}}));
        EXPECT_TRUE(LogHas(host, "To many bad blocks on Skt3, need:5 blocks"));
        ASSERT_EQ(1u, host.failures.size());
        EXPECT_EQ(0x02, host.failures[0].dutMask);
        EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
        SetActiveDuts(host, 0xD);
        const auto sockets = f.ProgramAll();
        EXPECT_TRUE(sockets[2].out_of_range.empty());
        EXPECT_EQ(f.ImagePage(27, 0), sockets[2].pages.at({RefSkip({5}, 28), 0}).data);
        SetActiveDuts(host, 0xF);

        SchemeFixture small(host, SchemeGeometries::Large8(32, 20, 4));
        small.Build(m.id);
        host.failures.clear();
        EXPECT_FALSE(small.PowerUp({{{}, {3, 9, 17, 30}, {}, {}}}));
        EXPECT_TRUE(host.failures.empty());

        host.SetDutFailAnswer(0);
        EXPECT_TRUE(small.PowerUp({{{0}, {}, {}, {}}}));
        EXPECT_TRUE(LogHas(host, "Block 0 is bad on Skt4"));
        host.SetDutFailAnswer(1);
    }
}
