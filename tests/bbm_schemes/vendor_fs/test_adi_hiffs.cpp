// Scheme 163 "ADI With HiFFS System" through the scheme interface: the boot
// partition skipped, user blocks replaced from the device's top, the map
// blocks on the first good RBA blocks and their map pages decoded by the
// tests' reader; the settings refused at Initialize.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/vendor_fs/BBMgr_ADI_HiFFS.h"
#include "tests/bbm_schemes/vendor_fs/AdiMapPage.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"

namespace {

const u32 kFree = 0x00FFFFFFu, kMapBlk = 0x00FFFFFCu, kBad = 0x00FFFFF9u, kNone = 0xFFFFFFFFu;

// 64 blocks, an image over the whole device, at most 4 bad blocks: an RBA
// of 6 blocks (58 .. 63) whose two map blocks are logical 58 and 59.
struct Socket {
    std::vector<u32> bad;
    std::vector<u32> boot;        // physical block of boot logical 0 .. 7
    std::vector<u32> mapBlocks;   // physical blocks of the map copies
    std::vector<u32> rba;         // the RBA map's 6 entries
    std::vector<std::pair<u32, u32>> replaced;  // user block -> replacement
};
const std::vector<u32> kBoot = {0, 1, 2, 3, 4, 5, 6, 7};
// No bad block; a boot and a user bad block; two user bad blocks with the
// block below the top listed; both first map candidates and a boot block.
const Socket kSockets[4] = {
    {{}, kBoot, {58, 59}, {kMapBlk, kMapBlk, kFree, kFree, kFree, kFree}, {}},
    {{2, 10}, {0, 1, 3, 4, 5, 6, 7, 8}, {58, 59}, {kMapBlk, kMapBlk, kFree, kFree, kFree, 10}, {{10, 63}}},
    {{20, 30, 62}, kBoot, {58, 59}, {kMapBlk, kMapBlk, kFree, 30, kBad, 20}, {{20, 63}, {30, 61}}},
    {{5, 58, 59}, {0, 1, 2, 3, 4, 6, 7, 8}, {60, 61}, {kBad, kBad, kMapBlk, kMapBlk, 59, 58}, {}},
};

class AdiHiffsTest : public VendorFsTest {
protected:
    void Options(u32 version = 0, u32 boot = 3) {
        host.SetOption("HiFFS Version", version);
        host.SetOption("BootCode SizeBlock", boot);
    }
    // Socket d as s says: boot blocks skipped, user blocks in place or in
    // their replacement, both map copies with the socket's RBA map and
    // sequence, the rest of each map block erased.
    static void ExpectLaidOut(SchemeFixture& fx, const Sockets& got,
                              const std::array<std::vector<u32>, MAX_SOCKET_NUM>& map, int d,
                              const Socket& s, const SchemeGeometry& geo, bool swapped) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        for (u32 l = 0; l < 8; l++) EXPECT_EQ(map[d][l], s.boot[l]) << l;
        for (u32 l = 8; l < 58; l++) {
            u32 want = l;
            for (auto& r : s.replaced)
                if (r.first == l) want = r.second;
            EXPECT_EQ(map[d][l], want) << l;
            if (want != l || l % 16 == 9) {
                EXPECT_EQ(At(got, d, want, 1), fx.ImagePage(l, 1)) << l;
            }
        }
        for (u32 c = 0; c < 2; c++) {
            ASSERT_EQ(map[d][58 + c], s.mapBlocks[c]);
            const AdiMapPage v = ReadAdiMapPage(At(got, d, s.mapBlocks[c], 0), geo.MainBytes(), swapped);
            EXPECT_TRUE(v.map.magic);
            EXPECT_EQ(v.map.sequence, c);
            EXPECT_EQ(v.map.page, 0u);
            std::vector<u32> want = s.rba;
            want.resize(120, kNone);
            EXPECT_EQ(v.map.slots, want) << c;
            EXPECT_TRUE(v.map.zeros);
            EXPECT_TRUE(v.map.sumHolds);
            EXPECT_TRUE(v.mainErased);
            EXPECT_TRUE(v.spare);
            const std::vector<u8> rest = At(got, d, s.mapBlocks[c], 1);
            EXPECT_EQ(rest, std::vector<u8>(geo.PageBytes(), 0xFF));
        }
    }
    static BadLists Lists(const Socket* s) {
        BadLists b;
        for (int d = 0; d < 4; d++) b[d] = s[d].bad;
        return b;
    }
};

TEST_F(AdiHiffsTest, RegistryRow) {
    ExpectRegistryRow(163, "ADI With HiFFS System", "..\\BBMgr_HiFFS_ADI", &BBMgr_ADI_HiFFS::Construct);
}

// Every socket on the x16 part (host setting 8 at 0 and 1) and the 8-bit
// large-page part: boot blocks skipped, user blocks in place or in their
// replacement, both map copies with the socket's RBA map and sequence.
TEST_F(AdiHiffsTest, FourSocketsLaidOut) {
    struct Part {
        SchemeGeometry geo;
        int hostSwap;
    };
    for (const Part& part : {Part{SchemeGeometries::X16(64, 64, 4), 0}, Part{SchemeGeometries::X16(64, 64, 4), 1},
                             Part{SchemeGeometries::Large8(64, 64, 4), 0}}) {
        SCOPED_TRACE(part.geo.name + " host setting 8 = " + std::to_string(part.hostSwap));
        host.SetHostFlag(8, part.hostSwap);
        Options();
        SchemeFixture& fx = Make(part.geo);
        fx.Build(163);
        EXPECT_EQ(fx.scheme()->NumBlocksProgGet(), 60u);
        for (u32 b = 3; b < 8; b++) EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
        for (u32 b : {0u, 1u, 2u, 58u, 59u}) EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
        ASSERT_FALSE(fx.PowerUp(Lists(kSockets)));
        EXPECT_TRUE(host.failures.empty());
        const Sockets got = fx.ProgramAll();
        const auto map = fx.TranslateAll();
        const bool swapped = part.geo.data_width == 16 && part.hostSwap == 0;
        for (int d = 0; d < 4; d++) ExpectLaidOut(fx, got, map, d, kSockets[d], part.geo, swapped);
        fx_.reset();
        LmTestEnv::TearDown();
        LmTestEnv::SetUp();
    }
}

// One socket over a limit fails alone with its text, and the others are
// laid out in full: more listed blocks inside the boot partition than 8 -
// "BootCode SizeBlock" (block 0 is not counted here: the base checks refuse
// it), or more listed blocks than the RBA can replace.
TEST_F(AdiHiffsTest, OneSocketOverItsLimitFailsAlone) {
    struct Case {
        const char* name;
        u32 bootBlocks;
        std::vector<u32> bad;  // DUT 3's list
        const char* text;
    };
    const Case cases[] = {
        {"boot partition", 6, {1, 2, 3},
         "There are too many bad blocks in boot partition on the device need:2 blocks of padding on DUT2 \n"},
        {"reserve", 3, {10, 20, 30, 40, 50}, "To many bad blocks on Skt2, need:6 blocks"},
    };
    const SchemeGeometry geo = SchemeGeometries::Large8(64, 64, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.failures.clear();
        host.eventLog.clear();
        Options(0, c.bootBlocks);
        SchemeFixture& fx = Make(geo);
        fx.Build(163);
        BadLists lists = Lists(kSockets);
        lists[2] = c.bad;
        ASSERT_FALSE(fx.PowerUp(lists));
        ASSERT_EQ(host.failures.size(), 1u);
        EXPECT_EQ(host.failures[0].dutMask, 0x4);
        EXPECT_EQ(host.failures[0].op, AlgorithmTypes::READ);
        EXPECT_TRUE(LogHas(host, c.text));
        const Sockets got = fx.ProgramAll();
        const auto map = fx.TranslateAll();
        for (int d : {0, 1, 3}) ExpectLaidOut(fx, got, map, d, kSockets[d], geo, false);
        fx_.reset();
        LmTestEnv::TearDown();
        LmTestEnv::SetUp();
    }
    // The host answering stop ends the detection.
    Options(0, 6);
    SchemeFixture& fx = Make(geo);
    fx.Build(163);
    host.SetDutFailAnswer(0);
    EXPECT_TRUE(fx.PowerUp({{{}, {1, 2, 3}, {}, {}}}));
}

// An image short of the device: the map blocks still lie in the RBA at the
// device end but are the logical blocks after the image's user blocks, and
// that is where their pages go and where they are selected for erase and
// program (on a host that had them deselected); more map blocks and more
// map pages.
TEST_F(AdiHiffsTest, MapBlocksFollowTheImageUserBlocks) {
    Options(3, 8);
    // RBA 130 + 3 = 133 blocks: two map pages per map block.
    SchemeFixture& fx = Make({"x8_2048_64", 256, 200, 2, 130, 2048, 64, 8});
    for (u32 b = 0; b < 256; b++) {
        host.SetBlockEnabled(BLK_LIST_ERASE, b, false);
        host.SetBlockEnabled(BLK_LIST_PROGRAM, b, false);
    }
    fx.Build(163);
    BadBlockMgr* s = fx.scheme();
    EXPECT_EQ(s->NumBlocksProgGet(), 70u);
    for (u32 b = 0; b < 256; b++) {
        const bool mapBlock = b >= 67 && b < 70;
        EXPECT_EQ(host.BlockEnabled(BLK_LIST_ERASE, b), mapBlock) << b;
        EXPECT_EQ(host.BlockEnabled(BLK_LIST_PROGRAM, b), mapBlock) << b;
    }
    ASSERT_FALSE(fx.PowerUp({{{}, {124}, {}, {}}}));
    const Sockets got = fx.ProgramAll();
    const auto map = fx.TranslateAll();
    for (int d = 0; d < 4; d++) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        // Block 124 listed on DUT2: its map blocks are 123, 125 and 126.
        const std::vector<u32> blocks = d == 1 ? std::vector<u32>{123, 125, 126} : std::vector<u32>{123, 124, 125};
        for (u32 c = 0; c < 3; c++) {
            ASSERT_EQ(map[d][67 + c], blocks[c]) << c;
            for (u32 p = 0; p < 2; p++) {
                const AdiMapPage v = ReadAdiMapPage(At(got, d, blocks[c], p), 2048, false);
                EXPECT_TRUE(v.map.magic);
                EXPECT_EQ(v.map.sequence, p + 2 * c);
                EXPECT_EQ(v.map.page, p);
                EXPECT_TRUE(v.map.sumHolds);
                if (p == 0) {
                    EXPECT_EQ(v.map.slots[0], kMapBlk);
                    EXPECT_EQ(v.map.slots[1], d == 1 ? kBad : kMapBlk);
                } else {
                    // Entries 120 .. 132: the last one holds the bad block
                    // it replaces.
                    EXPECT_EQ(v.map.slots[11], kFree);
                    EXPECT_EQ(v.map.slots[12], d == 1 ? 124u : kFree);
                    EXPECT_EQ(v.map.slots[13], kNone);
                }
            }
        }
        for (const auto& pg : got[d].pages) EXPECT_LT(pg.first.first, 256u);
    }
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    ImagePageInfo slice = fx.WholeSlice();
    EXPECT_HOST_ERROR(s->PageDataGet(70, 0, mode, data, slice), ERR_ASSERT,
                      "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
}

TEST_F(AdiHiffsTest, RefusedSettings) {
    struct Case {
        const char* name;
        SchemeGeometry geo;
        int version, boot;  // -1: option missing
        const char* text;
    };
    const Case cases[] = {
        {"boot loader past the boot partition", SchemeGeometries::Large8(64, 64, 4), 0, 9,
         "BootCode SizeBlock = 9 exceeds the boot partition of 8 blocks"},
        {"image past the device", SchemeGeometries::Large8(64, 65, 4), 0, 3, "Image blks exceed device blks"},
        {"RBA and boot partition past the device", SchemeGeometries::Large8(64, 64, 60), 0, 3,
         "RBA area exceeds device size."},
        {"image short of the RBA", SchemeGeometries::Large8(64, 10, 4), 0, 3,
         "Image blks (10) fewer than the boot partition and the RBA (14)"},
        {"no version", SchemeGeometries::Large8(64, 64, 4), -1, 3, "Missing parameter: HiFFS Version"},
        {"no boot size", SchemeGeometries::Large8(64, 64, 4), 0, -1, "Missing parameter: BootCode SizeBlock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LmTestEnv::TearDown();
        LmTestEnv::SetUp();
        host.ClearOption("HiFFS Version");
        host.ClearOption("BootCode SizeBlock");
        if (c.version >= 0) host.SetOption("HiFFS Version", (u32)c.version);
        if (c.boot >= 0) host.SetOption("BootCode SizeBlock", (u32)c.boot);
        SchemeFixture fx(host, c.geo);
        fx.MakeImage();
        EXPECT_HOST_ERROR(fx.Build(163), ERR_ALGO_FAIL, c.text);
        EXPECT_EQ(host.commits, 0);
    }
}

}  // namespace
