// Scheme 234 "MPF MECC" through the scheme interface: partition layout per
// socket, the BBT pages each socket receives, their read-back in the table
// style of detection, the partition option checks and the socket failures.
#include <algorithm>
#include <map>
#include <set>

#include "bbm_schemes/tables/BBMgr_MPF_MECC.h"
#include "bbm_schemes/tables/TwoBitBbt.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;

namespace {

constexpr u32 kId = 234;
constexpr u32 D = 32;

// Three partitions on a 32-block device: two data partitions and the table
// partition at the top.
const PartitionList kParts = {{0, 11, 9}, {12, 23, 10}, {24, 31, 4}};

// Four sockets with different bad blocks: DUT 1 inside the data partitions,
// DUT 2 in the table partition (the last block among them), DUT 3 none,
// DUT 4 both.
const BadLists kBad = {{{3, 4, 15}, {29, 31}, {}, {5, 30}}};

std::map<u32, u32> ModelMap(const PartitionList& parts, const std::vector<u32>& bad,
                            bool table = true) {
    return TablePartitionModel(parts, bad, D, table);
}

class MpfMecc : public PartitionedSchemeTest<kParts> {
protected:
    static SchemeGeometry Geo() { return GetParam(); }
};

class MpfMeccX16 : public PartitionedSchemeTest<kParts> {};

size_t CountFailures(const SimHost& h, u8 mask) {
    return std::count_if(h.failures.begin(), h.failures.end(),
                         [&](const SimHost::Failure& f) { return f.dutMask == mask; });
}

}  // namespace

// Every selected image block lands where the partition skip puts it on each
// socket, pages 1 and up of the table blocks included; the unselected blocks
// are not programmed.
TEST_P(MpfMecc, ImageBlocksLandWhereThePartitionSkipPutsThem) {
    const SchemeGeometry g = Geo();
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    EXPECT_TRUE(host.failures.empty());

    const std::set<u32> selected = ProgramSelection(host, D);
    std::set<u32> want;
    for (u32 b = 0; b < 9; ++b) want.insert(b);
    for (u32 b = 12; b < 22; ++b) want.insert(b);
    for (u32 b = 28; b < 32; ++b) want.insert(b);
    EXPECT_EQ(want, selected);

    auto sockets = fx.ProgramAll();
    const auto& img = fx.image();
    const u32 pb = g.PageBytes();
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const auto model = ModelMap(kParts, kBad[d]);
        const auto& s = sockets[d];
        EXPECT_TRUE(s.rewrites.empty());
        EXPECT_TRUE(s.skipped.empty());
        EXPECT_EQ(selected.size() * g.pages_per_block, s.pages.size());
        for (u32 L : selected) {
            const u32 P = model.at(L);
            EXPECT_EQ(0u, std::count(kBad[d].begin(), kBad[d].end(), P));
            for (u32 p = 0; p < g.pages_per_block; ++p) {
                auto it = s.pages.find({P, p});
                ASSERT_NE(it, s.pages.end()) << "block " << L << " page " << p;
                EXPECT_EQ(L, it->second.logical_block);
                if (p == 0 && L >= D - 2) continue;  // the table pages
                const size_t at = ((size_t)L * g.pages_per_block + p) * pb;
                EXPECT_TRUE(std::equal(img.begin() + at, img.begin() + at + pb,
                                       it->second.data.begin()))
                    << "block " << L << " page " << p;
            }
        }
    }
    // Main and mirror table land on distinct good blocks also where block
    // D-1 is bad (DUT 2).
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(D - 1, phys);
    EXPECT_EQ(30u, phys[1]);
    fx.scheme()->BlockNumTranslate(D - 2, phys);
    EXPECT_EQ(28u, phys[1]);
}

// Page 0 of logical D-1 and D-2 of each socket carries that socket's
// entries, the signature, version 1, the sector codes and 0xFF elsewhere.
TEST_P(MpfMecc, BbtPagesCarryEachSocketsEntriesSignatureAndCode) {
    const SchemeGeometry g = Geo();
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    auto sockets = fx.ProgramAll();
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const auto model = ModelMap(kParts, kBad[d]);
        for (u32 copy = 0; copy < 2; ++copy) {
            const auto it = sockets[d].pages.find({model.at(D - 1 - copy), 0});
            ASSERT_NE(it, sockets[d].pages.end());
            const std::vector<u8>& raw = it->second.data;
            ASSERT_EQ(g.PageBytes(), raw.size());
            const DecodedBbt t = DecodeBbtPage(raw, g.data_width == 16, D);
            EXPECT_EQ(copy ? "1tbB" : "Bbt0", t.signature);
            EXPECT_EQ(1, t.version);
            EXPECT_EQ(std::set<u32>(kBad[d].begin(), kBad[d].end()), t.bad);
            EXPECT_TRUE(t.code0Ok);
            if (raw.size() >= 1056) {
                EXPECT_TRUE(t.code1Ok);
            }
            EXPECT_TRUE(t.restErased);
        }
    }
    // Debug level 1 (option absent): the closing line of each table page.
    EXPECT_TRUE(LogHas(host, "Added BB-TABLE in image.bin 31 0 42 62") ||
                LogHas(host, "Added BB-TABLE in image.bin 31 0 62 42"));
}

// The next power-up reads the tables back: exactly the bad blocks written;
// a corrupted or missing table answers "no table" so the algorithm falls
// back as its options say.
TEST_P(MpfMecc, ReadBackRecoversTheBadBlocksAndRefusesBrokenTables) {
    const SchemeGeometry g = Geo();
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    auto sockets = fx.ProgramAll();
    const std::vector<u8> expected = fx.BadBlockInfo();

    std::vector<u8> info;
    std::vector<std::pair<int, int>> asked;
    ASSERT_EQ(1, RunTableDetection(fx.scheme(), sockets, g, info, &asked));
    EXPECT_EQ(expected, info);
    const std::vector<std::pair<int, int>> last4 = {{28, 0}, {29, 0}, {30, 0}, {31, 0}};
    EXPECT_EQ(last4, asked);
    EXPECT_TRUE(host.failures.empty());
    EXPECT_TRUE(LogHas(host, "BB-Signature found in device: 4  block: 31  index: 3"));
    EXPECT_TRUE(LogHas(host, "BB-Signature found in device: 3  block: 30  index: 2"));

    // A broken signature on every socket, or erased devices: no table.
    auto broken = sockets;
    for (int d = 0; d < 4; ++d) {
        const u32 P = ModelMap(kParts, kBad[d]).at(D - 1);
        auto& raw = broken[d].pages.at({P, 0}).data;
        raw[g.data_width == 16 ? 513 : 512] = 'b';  // "Bbt0" -> "bbt0"
    }
    EXPECT_EQ(0, RunTableDetection(fx.scheme(), broken, g, info));
    std::array<SchemeFixture::Socket, 4> erased;
    EXPECT_EQ(0, RunTableDetection(fx.scheme(), erased, g, info));
    EXPECT_TRUE(host.failures.empty());

    // A table present only as the mirror copy is not found.
    auto mirrorOnly = sockets;
    for (int d = 0; d < 4; ++d) {
        const u32 P = ModelMap(kParts, kBad[d]).at(D - 1);
        mirrorOnly[d].pages.erase({P, 0});
    }
    EXPECT_EQ(0, RunTableDetection(fx.scheme(), mirrorOnly, g, info));
}

// A socket without a table among sockets with one is failed with 0x4242;
// the others' entries are returned. At the next detection the state of the
// previous devices is gone: a fresh device in a socket that had a table is
// not taken for a reprogrammed one.
TEST_P(MpfMecc, FreshDeviceAmongReprogrammedOnesFailsItsSocketOnly) {
    const SchemeGeometry g = Geo();
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    auto sockets = fx.ProgramAll();
    std::vector<u8> info;
    ASSERT_EQ(1, RunTableDetection(fx.scheme(), sockets, g, info));
    ASSERT_TRUE(host.failures.empty());

    sockets[0] = SchemeFixture::Socket{};  // DUT 1: a fresh device
    ASSERT_EQ(1, RunTableDetection(fx.scheme(), sockets, g, info));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
    EXPECT_EQ(0x1, host.failures[0].dutMask);
    EXPECT_EQ(0x4242u, host.failures[0].address);
    EXPECT_EQ(1, host.failures[0].expected);
    EXPECT_TRUE(LogHas(host, "Fresh and Reprogram devices are mixed 3"));
    std::vector<u8> want = fx.BadBlockInfo();
    for (auto& b : want) b &= (u8)~0x1;
    EXPECT_EQ(want, info);
}

INSTANTIATE_TEST_SUITE_P(Geometries, MpfMecc,
                         ::testing::ValuesIn(SchemeGeometries::All(D, D, 6)),
                         GeometryTestName);

// The block read is itself 00 in its table: not reported as bad, and the
// last device block is enabled again for erase and program.
TEST_F(MpfMeccX16, TableListingItsOwnBlockDoesNotReportIt) {
    const SchemeGeometry g = SchemeGeometries::Small8(D, D, 6);
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    auto sockets = fx.ProgramAll();
    // DUT 3 holds its table in block 31; mark block 31 bad in it, and give
    // block 30 an entry of 01 and block 29 one of 10 (both read as good).
    auto& raw = sockets[2].pages.at({31, 0}).data;
    raw[7] = (u8)((0x0 << 6) | (0x1 << 4) | (0x2 << 2) | 0x3);
    const auto code = RefSectorCode(raw.data());  // a table written so
    std::copy(code.begin(), code.end(), raw.begin() + 519);
    host.SetBlockEnabled(BLK_LIST_PROGRAM, 31, false);
    host.SetBlockEnabled(BLK_LIST_ERASE, 31, false);
    std::vector<u8> info;
    ASSERT_EQ(1, RunTableDetection(fx.scheme(), sockets, g, info));
    EXPECT_EQ(0, info[31] & 0x4);
    EXPECT_EQ(0, info[30] & 0x4);
    EXPECT_EQ(0, info[29] & 0x4);
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 31));
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_ERASE, 31));
    EXPECT_TRUE(LogHas(
        host, "BBmark found: s:2 b:31 i:3, Enabling Erase & Program for BBTABLE block."));
}

// Tables found in two of the last four blocks are combined.
TEST_F(MpfMeccX16, TablesInTwoOfTheLastFourBlocksAreCombined) {
    const SchemeGeometry g = SchemeGeometries::X16(D, D, 6);
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    auto sockets = fx.ProgramAll();
    // DUT 3 (no bad block, its table in 31) also holds DUT 1's table in 28.
    sockets[2].pages[{28, 0}] = sockets[0].pages.at({31, 0});
    std::vector<u8> info;
    ASSERT_EQ(1, RunTableDetection(fx.scheme(), sockets, g, info));
    for (u32 b = 0; b < D; ++b)
        EXPECT_EQ(b == 3 || b == 4 || b == 15, (info[b] & 0x4) != 0) << b;
}

// "Debug Messages in Eventlog" chooses the detail lines: 0 none of them,
// 2 also the entry and page lines.
TEST_F(MpfMeccX16, DebugLevelSelectsTheDetailLines) {
    const SchemeGeometry g = SchemeGeometries::X16(D, D, 6);
    for (u32 level : {0u, 2u}) {
        SCOPED_TRACE(level);
        host.eventLog.clear();
        host.SetOption("Debug Messages in Eventlog", level);
        SchemeFixture fx(host, g);
        fx.Build(kId);
        ASSERT_FALSE(fx.PowerUp(kBad));
        auto sockets = fx.ProgramAll();
        std::vector<u8> info;
        ASSERT_EQ(1, RunTableDetection(fx.scheme(), sockets, g, info));
        const bool on = level > 0;
        EXPECT_EQ(on, LogHas(host, "Added BB-TABLE in image.bin 31 0 62 42"));
        EXPECT_EQ(on, LogHas(host, "BB-Signature found in device: 4  block: 31  index: 3"));
        EXPECT_EQ(on, LogHas(host, "BBMgr_MPF_MECC- Searching BB-tbl pageindex:#0 Blk#:1c Psize:400"));
        EXPECT_EQ(on, LogHas(host, "Dut: 4 Tbl:1: Adding B.Blk#    3 loc:   0 dat:3f  3"));
        EXPECT_EQ(on, LogHas(host, "Dut: 4 Tbl:1: Adding B.Blk#    4 loc:   1 dat:fc  0"));
        EXPECT_EQ(on, LogHas(host, "BBMgr_MPF_MECC- Hello=>Dut:0 Page:1f indx:3 p_size:400 A_dut:f dut:0,42 62"));
        EXPECT_TRUE(LogHas(host, "PageDataGet Blk:31 P:0 S:2112 BBT-enabled? 0"));
    }
}

// Entries of blocks from 2048 on go to sector 1 (skipping the 16 spare
// bytes of sector 0), and both sectors are coded.
TEST_F(MpfMeccX16, LargeDeviceUsesSectorOne) {
    const u32 big = 4096;
    const SchemeGeometry g = SchemeGeometries::X16(big, big, 6);
    SetPartitions(host, {{0, 4000, 3900}, {4001, big - 1, 8}});
    SchemeFixture fx(host, g);
    fx.Build(kId);
    const BadLists bad = {{{2047, 2048, 4094}, {}, {}, {}}};
    ASSERT_FALSE(fx.PowerUp(bad));
    ImagePageInfo slice{};  // the table page takes nothing from the image
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    fx.scheme()->PageDataGet(big - 1, 0, mode, data, slice);
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
    std::vector<u8> raw(data[0], data[0] + g.PageBytes());
    const DecodedBbt t = DecodeBbtPage(raw, true, big);
    EXPECT_EQ("Bbt0", t.signature);
    EXPECT_EQ((std::set<u32>{2047, 2048, 4094}), t.bad);
    EXPECT_TRUE(t.code0Ok);
    EXPECT_TRUE(t.code1Ok);
    EXPECT_TRUE(t.restErased);
    // In the target's view: byte 511 = 0x3F, byte 528 = 0xFC, byte 1039 = 0xCF.
    EXPECT_EQ(0x3F, raw[510]);
    EXPECT_EQ(0xFC, raw[529]);
    EXPECT_EQ(0xCF, raw[1038]);
}

// Devices whose table does not fit the page are refused when a table is
// wanted: more than 4096 blocks, or sector 1 needed on a 512+16 page.
TEST_F(MpfMeccX16, TableThatDoesNotFitThePageIsRefused) {
    const char* msg = "The BB-table entries of this device do not fit in one page.";
    for (const SchemeGeometry& g :
         {SchemeGeometries::X16(4100, 4100, 6), SchemeGeometries::Small8(2052, 2052, 6)}) {
        SCOPED_TRACE(g.name);
        SetPartitions(host, {{0, 99, 90}, {100, g.dev_blocks - 1, 4}});
        SchemeFixture fx(host, g);
        EXPECT_HOST_ERROR(fx.Build(kId), ERR_ALGO_FAIL, msg);
        host.SetOption("BBT Enabled", 1);  // no table: accepted
        EXPECT_NO_THROW(fx.Build(kId));
        host.ClearOption("BBT Enabled");
    }
    // 2048 blocks on a 512+16 page fit sector 0.
    const SchemeGeometry g = SchemeGeometries::Small8(2048, 2048, 6);
    SetPartitions(host, {{0, 99, 90}, {100, 2047, 4}});
    SchemeFixture fx(host, g);
    EXPECT_NO_THROW(fx.Build(kId));
}

// Partition options: the checks' messages, class 553, never a crash.
TEST_F(MpfMeccX16, PartitionOptionErrors) {
    struct Row {
        const char* name;
        PartitionList parts;
        const char* msg;  // null: accepted
        u32 blocks = D;
    };
    const u32 U = 0xFFFFFFFFu;
    const Row rows[] = {
        {"overlap", {{0, 11, 9}, {11, 31, 4}}, "Partition overlap."},
        {"used after unused", {{U, U, U}, {0, 31, 4}}, "Partition overlap."},
        {"end at device size", {{0, 11, 9}, {12, D, 4}}, "Partition End Address exceeds device size."},
        {"end beyond device", {{0, 11, 9}, {12, 100, 4}}, "Partition End Address exceeds device size."},
        {"start without end", {{0, 11, 9}, {12, U, 4}}, "Partition End Address exceeds device size."},
        {"end below start", {{0, 11, 9}, {20, 19, 0}}, "Partition Start address exceeds end address."},
        {"length above size", {{0, 11, 13}, {12, 31, 4}}, "Partition length exceeds partition size."},
        {"no partition", {}, "No partition is used: the BB-table needs the last used partition."},
        {"more partitions than blocks",
         {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {5, 5, 1}, {6, 6, 1},
          {7, 7, 1}, {8, 8, 1}, {9, 9, 1}, {10, 10, 1}, {11, 11, 1}, {12, 12, 1},
          {13, 13, 1}, {14, 14, 1}, {15, 15, 1}},
         "Partition End Address exceeds device size.", 8},
        {"zero length", {{0, 11, 0}, {12, 31, 4}}, nullptr},
        {"sixteen partitions",
         {{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}, {8, 9, 1}, {10, 11, 1}, {12, 13, 1},
          {14, 15, 1}, {16, 17, 1}, {18, 19, 1}, {20, 21, 1}, {22, 23, 1}, {24, 25, 1},
          {26, 27, 1}, {28, 29, 2}, {30, 31, 2}},
         nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetPartitions(host, r.parts);
        SchemeFixture fx(host, SchemeGeometries::X16(r.blocks, r.blocks, 6));
        if (r.msg) {
            EXPECT_HOST_ERROR(fx.Build(kId), ERR_ALGO_FAIL, r.msg);
        } else {
            ASSERT_NO_THROW(fx.Build(kId));
            EXPECT_FALSE(fx.PowerUp({{{}, {}, {}, {}}}));
            auto sockets = fx.ProgramAll();
            EXPECT_TRUE(sockets[0].rewrites.empty());
        }
    }
    // A missing option names itself.
    SetPartitions(host, kParts);
    host.ClearOption("QMP Partition 3 Length");
    SchemeFixture fx(host, SchemeGeometries::X16(D, D, 6));
    EXPECT_HOST_ERROR(fx.Build(kId), ERR_ALGO_FAIL, "Missing parameter: QMP Partition 3 Length");
    // With no table wanted, no partition at all would program nothing of
    // the image: refused.
    SetPartitions(host, {});
    host.SetOption("BBT Enabled", 1);
    EXPECT_HOST_ERROR(fx.Build(kId), ERR_ALGO_FAIL, "No block of the image lies in a used partition.");
}

// A partition short of good blocks fails that socket only, with the texts
// and values of the scheme; the other sockets are mapped as usual.
TEST_F(MpfMeccX16, PartitionOutOfGoodBlocksFailsThatSocketOnly) {
    const SchemeGeometry g = SchemeGeometries::X16(D, D, 6);
    SchemeFixture fx(host, g);
    fx.Build(kId);
    // DUT 3 (socket 2): four bad blocks in partition 0, which spares three.
    // DUT 4 (socket 1): six bad blocks in the table partition, which then
    // has two good blocks for the four it must place.
    const BadLists bad = {{{3}, {}, {1, 2, 6, 7}, {24, 25, 26, 27, 28, 29}}};
    EXPECT_FALSE(fx.PowerUp(bad));
    ASSERT_EQ(3u, host.failures.size());
    EXPECT_EQ(1u, CountFailures(host, 0x4));
    EXPECT_EQ(2u, CountFailures(host, 0x8));
    for (const auto& f : host.failures) {
        EXPECT_EQ(AlgorithmTypes::READ, f.op);
        if (f.dutMask == 0x4) {
            EXPECT_EQ(0u, f.address);
            EXPECT_EQ(1, f.expected);
        }
    }
    EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 0 on DUT2 \n"));
    EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 2 on DUT1 \n"));
    EXPECT_TRUE(LogHas(host, "Too many bad (6) blocks in partition 2 on DUT1"));
    const auto it = std::find_if(host.failures.begin(), host.failures.end(),
                                 [](const SimHost::Failure& f) { return f.expected == 0x4444; });
    ASSERT_NE(it, host.failures.end());
    EXPECT_EQ(0x8, it->dutMask);
    EXPECT_EQ(6u, it->address);
    // The sockets that did not fail keep their layout.
    const auto map = fx.TranslateAll();
    for (u32 L : {0u, 2u, 3u, 8u}) EXPECT_EQ(ModelMap(kParts, bad[0]).at(L), map[0][L]);
    EXPECT_EQ(31u, map[1][D - 1]);
    EXPECT_EQ(30u, map[1][D - 2]);
}

// Logical blocks past a partition's last good block map on past its end
// without a check (partition 0..9 of length 5 with block 9 bad: logical 9
// is block 10), and the printout says so; a selected block whose place
// would lie beyond the device end is refused on an active socket.
TEST_F(MpfMeccX16, BlocksPastTheLastGoodBlockMapOnPastThePartitionEnd) {
    {
        SetPartitions(host, {{0, 9, 5}, {10, 23, 10}, {24, 31, 4}});
        SchemeFixture fx(host, SchemeGeometries::X16(D, D, 6));
        fx.Build(kId);
        const BadLists bad = {{{9}, {8, 9}, {}, {}}};
        EXPECT_FALSE(fx.PowerUp(bad));
        EXPECT_TRUE(host.failures.empty());
        const auto map = fx.TranslateAll();
        EXPECT_EQ(10u, map[0][9]);
        EXPECT_EQ(10u, map[1][8]);
        EXPECT_EQ(11u, map[1][9]);
        EXPECT_EQ(4u, map[1][4]);
        EXPECT_TRUE(LogHas(host, "SKT:4, Blocks mapped 9 --> 10"));
        EXPECT_TRUE(LogHas(host, "SKT:3, Blocks mapped 8 --> 10"));
        EXPECT_TRUE(LogHas(host, "SKT:3, Blocks mapped 9 --> 11"));
    }

    // No table: the last partition ends at the device end. DUT 3 has three
    // bad blocks where its partition spares two, so its selected logical
    // 29 would go to block 32.
    host.SetOption("BBT Enabled", 1);
    SetPartitions(host, {{0, 23, 20}, {24, 31, 6}});
    SchemeFixture fx2(host, SchemeGeometries::X16(D, D, 6));
    fx2.Build(kId);
    EXPECT_FALSE(fx2.PowerUp({{{}, {}, {26, 27, 28}, {}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(0x4, host.failures[0].dutMask);
    u32 phys[4];
    fx2.scheme()->BlockNumTranslate(28, phys);
    EXPECT_EQ(31u, phys[2]);
    EXPECT_HOST_ERROR(fx2.scheme()->BlockNumTranslate(29, phys), ERR_OUT_OF_RANGE, nullptr);
    // Out of the job, DUT 3 has no block there.
    SetActiveDuts(host, 0xB);
    fx2.scheme()->BlockNumTranslate(29, phys);
    EXPECT_EQ(0xFFFFFFFFu, phys[2]);
    EXPECT_EQ(29u, phys[0]);
    SetActiveDuts(host, 0xF);
}

// Every socket's partitions are checked for room, also a socket that is not
// in the job (the host decides what a failure there means).
TEST_F(MpfMeccX16, ShortageChecksCoverAllFourSockets) {
    SchemeFixture fx(host, SchemeGeometries::X16(D, D, 6));
    fx.Build(kId);
    SetActiveDuts(host, 0x3);  // DUTs 3 and 4 not in the job
    // DUT 3: four bad blocks in partition 0, which spares three. DUT 4: six
    // bad blocks in the table partition.
    const BadLists bad = {{{}, {}, {1, 2, 6, 7}, {24, 25, 26, 27, 28, 29}}};
    fx.PowerUp(bad);
    SetActiveDuts(host, 0xF);
    EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 0 on DUT2 \n"));
    EXPECT_TRUE(LogHas(host, "Too many bad (6) blocks in partition 2 on DUT1"));
    EXPECT_GE(CountFailures(host, 0x4), 1u);
    EXPECT_GE(CountFailures(host, 0x8), 1u);
    EXPECT_EQ(CountFailures(host, 0x4) + CountFailures(host, 0x8), host.failures.size());
}

// The summary printouts after the mapping, with the socket numbers.
TEST_F(MpfMeccX16, PartitionAndMappingPrintouts) {
    SchemeFixture fx(host, SchemeGeometries::X16(D, D, 6));
    fx.Build(kId);
    EXPECT_FALSE(fx.PowerUp(kBad));
    EXPECT_TRUE(LogHas(host, "Skt P StartB EndB Size BB"));
    EXPECT_TRUE(LogHas(host, "  4 0    0   11    9    2"));
    EXPECT_TRUE(LogHas(host, "  1 2   24   31    4    1"));
    EXPECT_TRUE(LogHas(host, "SKT:4, Blocks mapped 15 --> 16"));
    EXPECT_TRUE(LogHas(host, "SKT:3, Blocks mapped 31 --> 30"));
    EXPECT_TRUE(LogHas(host, "Mapped socket: 3  BB/PP-table blocks to: 30 "));
    EXPECT_TRUE(LogHas(host, "Mapped socket: 3  BB/PP-table blocks to: 28 "));
}

// "BBT Enabled" = 1: no table; every used partition is selected from its
// start and skipped; the pre-program block is still logical D-1.
TEST_F(MpfMeccX16, NoTableWhenBbtEnabledIsOne) {
    host.SetOption("BBT Enabled", 1);
    const SchemeGeometry g = SchemeGeometries::X16(D, D, 6);
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    for (u32 b = 24; b < 32; ++b)
        EXPECT_EQ(b < 28, host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
    auto sockets = fx.ProgramAll();
    for (int d = 0; d < 4; ++d) {
        const auto model = ModelMap(kParts, kBad[d], false);
        for (const auto& kv : model) {
            auto it = sockets[d].pages.find({kv.second, 0});
            ASSERT_NE(it, sockets[d].pages.end());
            EXPECT_EQ(kv.first, it->second.logical_block);
            EXPECT_EQ(fx.ImageByte(kv.first, 0, 512), it->second.data[512]);
        }
    }
    EXPECT_EQ(1u, fx.scheme()->GetNumBlocksPreProg());
    u32 phys[4];
    EXPECT_EQ((int)(D - 1), fx.scheme()->GetPreProgBlock(0, phys));
    EXPECT_TRUE(LogHas(host, "PreProgram (BB-table) Block # 31 "));
}

// Translation and the fixed answers of the interface.
TEST_F(MpfMeccX16, InterfaceAnswers) {
    SchemeFixture fx(host, SchemeGeometries::X16(D, D, 6));
    BadBlockMgr* s = fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    EXPECT_EQ(D, s->NumBlocksProgGet());
    EXPECT_EQ(D, s->NumBlocksReadGet());
    EXPECT_EQ(BBMARK_TABLE, s->BB_QueryStyle());
    EXPECT_EQ(4, s->BB_TableGetNumPages());
    int b = -1, p = -1;
    EXPECT_EQ(0, s->BB_TableQueryPage(4, b, p));
    EXPECT_TRUE(s->HasSpecialBBmark());
    u32 phys[4];
    EXPECT_EQ((int)(D - 1), s->GetPreProgBlock(0, phys));
    EXPECT_EQ(31u, phys[0]);
    EXPECT_EQ(30u, phys[1]);
    EXPECT_HOST_ERROR(s->BlockNumTranslate(D, phys), ERR_ALGO_UNSUPPORTED,
                        "Wrong Block # Passed In");
    EXPECT_TRUE(std::any_of(host.eventLog.begin(), host.eventLog.end(), [](const std::string& l) {
        const std::string tail = "    Bbt-P?:0 dbg:1";
        return l.rfind("BBMgr_MPF_MECC was built on ", 0) == 0 && l.size() > tail.size() &&
               l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
    }));
}

// Host memory: every buffer is given back; a refused allocation is the
// scheme's class 553 text and leaves nothing behind.
TEST_F(MpfMeccX16, HostMemoryIsGivenBackAndRefusalsReported) {
    {
        SchemeFixture fx(host, SchemeGeometries::X16(D, D, 6));
        fx.Build(kId);
        ASSERT_FALSE(fx.PowerUp(kBad));
        EXPECT_GT(host.HostMemOutstanding(), 0u);
        fx.Destroy();
        EXPECT_EQ(0u, host.HostMemOutstanding());
    }
    for (u64 n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        SchemeFixture fx(host, SchemeGeometries::X16(D, D, 6));
        // The n-th allocation of the scheme's set-up is refused.
        host.FailHostMemAfter(host.CallCount("HostMemAlloc") + n);
        EXPECT_HOST_ERROR(fx.Build(kId), ERR_ALGO_FAIL, "Malloc is not successful.");
        EXPECT_EQ(0u, host.HostMemOutstanding());
    }
    host.FailHostMemAfter(0);
}

// The special bad-block-mark program by device width, page size and the
// three mark options.
TEST_F(MpfMeccX16, SpecialBadBlockMarkArray) {
    struct Row {
        const char* name;
        SchemeGeometry g;
        u32 valid, offset, masks;
        std::map<int, u16> codes;  // nonzero codes besides code 63 = 15
    };
    const Row rows[] = {
        {"x8 small page", SchemeGeometries::Small8(D, D, 6), 0, 0, 0, {{5, 3}}},
        {"x8 large page", SchemeGeometries::Large8(D, D, 6), 0, 0, 0, {{0, 3}}},
        {"x8 with offset", SchemeGeometries::Large8(D, D, 6), 1, 7, 0, {{0, 3}, {7, 3}}},
        {"x16", SchemeGeometries::X16(D, D, 6), 0, 0, 0, {{0, 1}}},
        {"x16 with offset", SchemeGeometries::X16(D, D, 6), 1, 4, 0, {{0, 1}, {4, 1}}},
        {"x16 low byte mask", SchemeGeometries::X16(D, D, 6), 1, 4, 1, {{0, 3}, {4, 3}}},
        {"x16 high byte mask", SchemeGeometries::X16(D, D, 6), 1, 4, 2, {{0, 5}, {4, 5}}},
        {"x16 small page", {"x16_256+8", D, D, 32, 6, 256, 8, 16}, 1, 2, 1,
         {{0, 3}, {2, 3}, {5, 3}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.SetOption("Special BB Mark Valid", r.valid);
        host.SetOption("Bad Block Marker Offset", r.offset);
        host.SetOption("Bad Block Mark Masks", r.masks);
        SchemeFixture fx(host, r.g);
        BadBlockMgr* s = fx.Build(kId);
        const u16* a = s->GetSpecialBBmark();
        ASSERT_NE(nullptr, a);
        for (int i = 0; i < 64; ++i) {
            u16 want = i == 63 ? 15 : 0;
            if (r.codes.count(i)) want = r.codes.at(i);
            EXPECT_EQ(want, a[i]) << "code " << i;
        }
    }
    // An offset at the end code or beyond the spare area is refused.
    host.SetOption("Special BB Mark Valid", 1);
    host.SetOption("Bad Block Marker Offset", 63);
    SchemeFixture fx(host, SchemeGeometries::Large8(D, D, 6));
    EXPECT_HOST_ERROR(fx.Build(kId), ERR_ALGO_FAIL,
                        "Invalid setting for \"Bad Block Marker Offset\"");
}

// The 4-byte sector code against its definition.
TEST(MpfMeccCode, SectorCodeMatchesItsDefinition) {
    std::vector<u8> sector(512, 0xFF);
    u8 code[4];
    BBMgr_MPF_MECC::ComputeECC_V1(sector.data(), code, 0);
    EXPECT_EQ((std::vector<u8>{0xFF, 0xFF, 0xFF, 0xFF}), std::vector<u8>(code, code + 4));
    std::fill(sector.begin(), sector.end(), 0);
    sector[0] = 0x01;
    BBMgr_MPF_MECC::ComputeECC_V1(sector.data(), code, 0);
    EXPECT_EQ((std::vector<u8>{0xFF, 0xFF, 0xF0, 0x00}), std::vector<u8>(code, code + 4));
    // Pseudo-random sectors at an offset.
    std::vector<u8> buf(1056);
    u32 x = 12345;
    for (int round = 0; round < 20; ++round) {
        for (auto& b : buf) {
            x = x * 1103515245u + 12345u;
            b = (u8)(x >> 16);
        }
        BBMgr_MPF_MECC::ComputeECC_V1(buf.data(), code, 528);
        const auto ref = RefSectorCode(buf.data() + 528);
        EXPECT_TRUE(std::equal(ref.begin(), ref.end(), code)) << round;
    }
}

// The reader's check of a BBT page as read from flash: what each sector's
// code corrects and what makes the page untrusted.
TEST(MpfMeccCode, TablePageCorrection) {
    std::vector<u8> good(2112);
    TwoBitBbt::PageInit(good.data(), (u32)good.size(), false);
    for (u32 b : {3u, 700u, 2049u}) TwoBitBbt::PageAddBad(good.data(), (u32)good.size(), b, nullptr, nullptr);
    const auto c0 = RefSectorCode(good.data()), c1 = RefSectorCode(good.data() + 528);
    std::copy(c0.begin(), c0.end(), good.begin() + 519);
    std::copy(c1.begin(), c1.end(), good.begin() + 1047);
    struct Case {
        const char* name;
        std::vector<std::pair<u32, u8>> flips;  // byte, XOR
        bool trusted;
    };
    const Case cases[] = {
        {"clean", {}, true},
        {"one entry bit", {{0, 0x40}}, true},
        {"one bit in each sector", {{175, 0x01}, {528, 0x02}}, true},
        {"one code bit", {{521, 0x08}}, true},
        {"one of the always-set code bits", {{519, 0x80}}, true},
        {"two entry bits of a sector", {{0, 0x40}, {0, 0x80}}, false},
        {"two bits of sector 1", {{600, 0x01}, {1039, 0x80}}, false},
        {"an entry bit and a code bit", {{10, 0x01}, {520, 0x01}}, false},
        {"an entry bit and an always-set code bit", {{10, 0x01}, {521, 0x10}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> page = good;
        for (const auto& f : c.flips) page[f.first] ^= f.second;
        const bool dataHit = std::any_of(c.flips.begin(), c.flips.end(), [](const std::pair<u32, u8>& f) {
            return f.first < 512 || (f.first >= 528 && f.first < 1040);
        });
        std::vector<u8> flippedPage = page;
        EXPECT_EQ(c.trusted, BBMgr_MPF_MECC::CorrectBbtPage(page.data(), (u32)page.size()));
        if (c.trusted) {
            // The entries are as written; the code bytes are left as read.
            EXPECT_TRUE(std::equal(good.begin(), good.begin() + 512, page.begin()));
            EXPECT_TRUE(std::equal(good.begin() + 528, good.begin() + 1040, page.begin() + 528));
        } else if (!dataHit) {
            EXPECT_EQ(flippedPage, page);
        }
    }
    // A page too short to carry a code is never a table.
    std::vector<u8> shortPage(522, 0xFF);
    EXPECT_FALSE(BBMgr_MPF_MECC::CorrectBbtPage(shortPage.data(), (u32)shortPage.size()));
}
