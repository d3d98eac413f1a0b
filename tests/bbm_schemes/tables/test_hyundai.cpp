// Scheme 218 "HYUNDAI" through the scheme interface: the reserve that grows
// with the device, the maps, the table page of each socket read back with
// the format's reader (header, entries, 0xFF fill, the complemented
// Hamming code in the spare area), and the sockets failed for their own
// bad blocks.
#include <algorithm>

#include "bbm_schemes/tables/BBMgr_HyundaiTelecom.h"
#include "tests/bbm_schemes/tables/RbaTestUtil.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"
#include "tests/support/LmTestEnv.h"
#include "tests/support/SchemeFixture.h"

namespace {

using namespace rba_test;

class Hyundai : public LmTestEnv {
protected:
    // The mode is checked with EXPECT because an ASSERT cannot be used in a function that returns
    // a value.
    std::array<Bytes, 4> TablePages(SchemeFixture& f, u32 block) {
        BadBlockMgr::DATA_MODE_E mode;
        const auto out = f.DeliveredPages(block, 0, &mode);
        EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
        return out;
    }
};

// The table sits in page 0, so two pages per block are enough and keep the images small, even with
// 4096 blocks.
SchemeGeometry Geo(SchemeGeometry g) {
    g.pages_per_block = 2;
    return g;
}

// In entries a pair is bad block and replacement, with replacement 0 for a bad block that lies in
// the reserve itself. In moves a pair is logical block and the physical block expected for it,
// unmoved blocks included.
struct HyCase {
    const char* name;
    u32 blocks;
    std::vector<u32> bad;
    u32 count;
    std::vector<std::pair<u32, u32>> entries;
    std::vector<std::pair<u32, u32>> moves;
};

}  // namespace

TEST_F(Hyundai, Registered) {
    ExpectRegistryRow(218, "HYUNDAI", "..\\BBMgr_HyundaiTelecom", &BBMgrHYUNDAI::Construct);
}

TEST_F(Hyundai, KnownListsOnThreeDeviceSizes) {
    // Replacements are handed out downwards from the third block from the top, passing over bad
    // ones. On 4096 blocks 4093 is bad, so block 7 gets 4092 and block 300 gets 4091, while 4093
    // is listed with 0.
    const std::vector<HyCase> cases = {
        {"1024, block 5", 1024, {5}, 1, {{5, 1021}}, {{5, 1021}, {6, 6}, {1022, 1022}, {1023, 1023}}},
        {"2048, no bad blocks", 2048, {}, 0, {}, {{5, 5}, {2046, 2046}, {2047, 2047}}},
        {"2048, blocks 5 and 2045", 2048, {5, 2045}, 2, {{5, 2044}, {2045, 0}}, {{5, 2044}}},
        {"4096, blocks 7, 300 and 4093", 4096, {7, 300, 4093}, 3, {{7, 4092}, {300, 4091}, {4093, 0}},
         {{7, 4092}, {300, 4091}, {4094, 4094}, {4095, 4095}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied for each case, so a line left by the previous device cannot satisfy
        // the checks below.
        host.eventLog.clear();
        // The reserve is 20 blocks per 1024, so 4096 blocks set 80 aside.
        const u32 reserve = 20 * (c.blocks / 1024);
        SchemeFixture f(host, Geo(SchemeGeometries::Small8(c.blocks, c.blocks, 20)));
        f.Build(218);
        EXPECT_TRUE(LogHas(host, "Device Total Blocks=" + std::to_string(c.blocks) +
                                     ", Reserved Area Blocks = " + std::to_string(reserve)));
        EXPECT_TRUE(LogHas(host, "User Block Start=0"));
        EXPECT_EQ(c.blocks, f.scheme()->NumBlocksProgGet());
        // The reserve is out of the program list, the table copies in it.
        const u32 first = c.blocks - reserve - 2;
        // On 1024 blocks first is 1002: block 1001 is the last user block, 1002 to 1021 are the
        // reserve, and 1022 and 1023 hold the table copies. The edges of each range are probed.
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, first - 1));
        EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, first));
        EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, c.blocks - 3));
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, c.blocks - 2));
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, c.blocks - 1));
        f.MakeImage();
        // Sockets 0 and 2 share the bad list and the other two have none, so a table or map
        // leaking from one socket to its neighbour would show.
        ASSERT_FALSE(f.PowerUp({{c.bad, {}, c.bad, {}}}));
        u32 phys[4];
        for (const auto& m : c.moves) {
            f.scheme()->BlockNumTranslate(m.first, phys);
            EXPECT_EQ(m.second, phys[0]) << m.first;
            EXPECT_EQ(m.second, phys[2]) << m.first;
        }
        for (u32 block : {c.blocks - 2, c.blocks - 1}) {
            const auto pages = TablePages(f, block);
            const HyTable t = DecodeHy(pages[0], 512);
            EXPECT_TRUE(t.signature);
            EXPECT_EQ(c.count, t.count);
            EXPECT_EQ(c.entries, t.entries);
            EXPECT_TRUE(t.erasedFill);
            ExpectHySpare(pages[0], 512);
            EXPECT_EQ(pages[0], pages[2]);
            EXPECT_TRUE(DecodeHy(pages[1], 512).entries.empty());
        }
    }
    // The worked page of block 5 on 1024 blocks.
    SchemeFixture f(host, Geo(SchemeGeometries::Large8(1024, 1024, 20)));
    f.Build(218);
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp({{{5}, {}, {}, {}}}));
    const Bytes pg = TablePages(f, 1023)[0];
    // After the first two bytes come 16-bit values, low byte first: count 1, bad block 5,
    // replacement 0x03FD, which is 1021. The 0xFF after them is the start of the erased fill.
    const Bytes head = {0x81, 0x7E, 0x01, 0x00, 0x05, 0x00, 0xFD, 0x03, 0xFF};
    EXPECT_EQ(head, Bytes(pg.begin(), pg.begin() + (long)head.size()));
    ExpectHySpare(pg, 2048);
}

// 1024 blocks hand out 19 reserve blocks (1021 down to 1003): a twentieth
// bad user block fails that socket instead of landing on block 0; a bad
// table block fails its socket; the others are whole. A later power-up
// with fewer bad blocks keeps no earlier entry.
TEST_F(Hyundai, SocketFailuresAndRepeatedPowerUp) {
    // The blocks are 10, 20 and so on up to 200, all below the reserve, so each needs a
    // replacement. Block 10 takes 1021, block 190 as the nineteenth takes 1003, and block 200
    // finds none left.
    std::vector<u32> twenty;
    for (u32 b = 1; b <= 20; ++b) twenty.push_back(10 * b);
    SchemeFixture f(host, Geo(SchemeGeometries::Small8(1024, 1024, 20)));
    f.Build(218);
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp({{twenty, {1023}, {3}, {}}}));
    ASSERT_EQ(2u, host.failures.size());
    // Mask bit 0 is socket 0, which the message calls DUT4; socket 1 has mask 0x02 and is called
    // DUT3.
    EXPECT_EQ(0x01, host.failures[0].dutMask);
    EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
    EXPECT_EQ(0u, host.failures[0].address);
    EXPECT_EQ(1u, host.failures[0].expected);
    EXPECT_TRUE(LogHas(host, "Not enough reserved blocks for the bad blocks on DUT4 \n"));
    EXPECT_EQ(0x02, host.failures[1].dutMask);
    EXPECT_TRUE(LogHas(host, "Not enough blocks for bad block table area 1023 on DUT3 \n"));
    u32 phys[4];
    f.scheme()->BlockNumTranslate(190, phys);
    EXPECT_EQ(1003u, phys[0]);
    f.scheme()->BlockNumTranslate(200, phys);
    EXPECT_NE(0u, phys[0]) << "no block 0 for the last bad block";
    // Socket 2 still gets the first replacement, because each socket draws on its own reserve and
    // the two failed ones do not disturb it.
    f.scheme()->BlockNumTranslate(3, phys);
    EXPECT_EQ(1021u, phys[2]);

    host.failures.clear();
    // The scheme is not rebuilt, so its tables still come from the first power-up. Socket 0 goes
    // from twenty bad blocks to one, and the fill check below would catch any old entry left
    // behind the new one.
    ASSERT_FALSE(f.PowerUp({{{10}, {}, {}, {}}}));
    EXPECT_TRUE(host.failures.empty());
    const HyTable t = DecodeHy(TablePages(f, 1022)[0], 512);
    EXPECT_EQ((std::vector<std::pair<u32, u32>>{{10, 1021}}), t.entries);
    EXPECT_TRUE(t.erasedFill);
}

TEST_F(Hyundai, RefusedGeometries) {
    // The last row is too long by the header alone: 128 entries of 4 bytes fill the 512 bytes, and
    // the 4 bytes of header and count no longer fit.
    ExpectGeometriesRefused(host, 218, "..\\BBMgr_HyundaiTelecom", {
        {"below 1024 blocks", Geo(SchemeGeometries::Small8(512, 512, 20)), "RBA area exceeds device size."},
        {"image above the device", Geo(SchemeGeometries::Small8(1024, 1025, 20)), "Image blks exceed device blks"},
        {"table above the page", Geo(SchemeGeometries::Small8(8192, 8192, 128)),
         "Bad block table of 128 entries does not fit a page of 512 + 16 bytes"},
    });
    SchemeFixture f(host, Geo(SchemeGeometries::Small8(1024, 1024, 20)));
    // The allocation failure is armed after the fixture exists and before Build, so it strikes
    // while the scheme is being set up and has to surface as a host error.
    host.FailHostMemAfter(1);
    EXPECT_HOST_ERROR(f.Build(218), ERR_ALGO_FAIL, "No enough host memory for the bad block tables");
}
