// Scheme 163 "ADI With HiFFS System" through the scheme interface: the boot
// partition skipped, user blocks replaced from the device's top, the map
// blocks on the first good RBA blocks and their map pages decoded by the
// tests' reader; the settings refused at Initialize.
#include <gtest/gtest.h>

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
        for (int d = 0; d < 4; d++) {
            SCOPED_TRACE("DUT" + std::to_string(d + 1));
            const Socket& s = kSockets[d];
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
                const AdiMapPage v = ReadAdiMapPage(At(got, d, s.mapBlocks[c], 0), part.geo.MainBytes(), swapped);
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
                EXPECT_EQ(rest, std::vector<u8>(part.geo.PageBytes(), 0xFF));
            }
        }
        fx_.reset();
        LmTestEnv::TearDown();
        LmTestEnv::SetUp();
    }
}

// More listed blocks inside the boot partition than 8 - "BootCode
// SizeBlock" fails that socket alone; block 0 is not counted here (the
// base checks refuse it).
TEST_F(AdiHiffsTest, BootPartitionShortFailsOneSocket) {
    Options(0, 6);
    SchemeFixture& fx = Make(SchemeGeometries::Large8(64, 64, 4));
    fx.Build(163);
    EXPECT_FALSE(fx.PowerUp({{{}, {1, 2, 3}, {4, 5}, {}}}));
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].dutMask, 0x2);
    EXPECT_EQ(host.failures[0].op, AlgorithmTypes::READ);
    EXPECT_TRUE(LogHas(host, "There are too many bad blocks in boot partition on the device need:2 blocks of "
                             "padding on DUT3 \n"));
    const auto map = fx.TranslateAll();
    EXPECT_EQ(map[2][4], 6u);
    EXPECT_EQ(map[0][4], 4u);
    // The host answering stop ends the detection.
    host.failures.clear();
    host.SetDutFailAnswer(0);
    EXPECT_TRUE(fx.PowerUp({{{}, {1, 2, 3}, {}, {}}}));
}

// An image short of the device: the map blocks still lie in the RBA at the
// device end but are the logical blocks after the image's user blocks, and
// that is where their pages go; more map blocks and more map pages.
TEST_F(AdiHiffsTest, MapBlocksFollowTheImageUserBlocks) {
    Options(3, 8);
    // RBA 130 + 3 = 133 blocks: two map pages per map block.
    SchemeFixture& fx = Make({"x8_2048_64", 256, 200, 2, 130, 2048, 64, 8});
    fx.Build(163);
    BadBlockMgr* s = fx.scheme();
    EXPECT_EQ(s->NumBlocksProgGet(), 70u);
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
