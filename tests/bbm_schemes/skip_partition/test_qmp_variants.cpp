// The QMP copies with their own page delivery (153 blank pages, 221 valid
// page counts), the partition schemes with on-chip ECC areas (259, 257) and
// the XOR-remapped partition scheme (86), through the scheme interface.
#include <gtest/gtest.h>

#include "bbm_schemes/skip_partition/BBMgr_BH200_Broadcom.h"
#include "bbm_schemes/skip_partition/BBMgr_HarmanMPF.h"
#include "bbm_schemes/skip_partition/BBMgr_HarmanMPF_V2.h"
#include "bbm_schemes/skip_partition/BBMgr_MPF_IECC.h"
#include "bbm_schemes/skip_partition/BBMgr_SkipMPF_MLC.h"
#include "bbm_schemes/skip_partition/BBMgr_Skip_MPF_OMAP.h"
#include "bbm_schemes/skip_partition/BBMgr_Skip_MixedECC.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

class QmpVariants : public LmTestEnv {};

TEST_F(QmpVariants, Registrations) {
    ExpectRegistryRow(153, "Multiple Parition Skip for MLC", "..\\BBMgr_SkipMPF_MLC", &BBMgr_SkipMPF_MLC::Construct);
    ExpectRegistryRow(190, "Harman Multiple Partition style", "..\\BBMgr_HarmanMPF", &BBMgr_HarmanMPF::Construct);
    ExpectRegistryRow(217, "Qualcomm Multiple Partition style", "..\\BBMgr_Skip_MPF_OMAP",
                      &BBMgr_Skip_MPF_OMAP::Construct);
    ExpectRegistryRow(221, "Harman Multiple Partition V2 style", "..\\BBMgr_HarmanMPF_V2",
                      &BBMgr_HarmanMPF_V2::Construct);
    ExpectRegistryRow(257, "MPF IECC", "..\\BBMgr_MPF_IECC", &BBMgr_MPF_IECC::Construct);
    ExpectRegistryRow(259, "Skip with mixed ECC", "..\\BBMgr_Skip_MixedECC", &BBMgr_Skip_MixedECC::Construct);
    ExpectRegistryRow(86, "BroadCom XOR Remapping", "..\\BBMgr_BH200_Broadcom", &BBMgr_BH200_Broadcom::Construct);
}

// 217 lays the device out as 26 does: the same program selection in the
// same calls, the same maps and the same mark array.
TEST_F(QmpVariants, SecondQualcommIdGivesTheSameLayout) {
    const std::vector<Part> parts = {{2, 9, 5}, {12, 23, 8}};
    const BadLists bad = {{{}, {4}, {13, 14}, {3, 5, 7, 8}}};
    std::vector<SimHost::Call> calls[2];
    std::array<std::vector<u32>, MAX_SOCKET_NUM> maps[2];
    std::vector<u16> marks[2];
    std::vector<std::string> log[2];
    const u32 ids[2] = {26, 217};
    for (int i = 0; i < 2; ++i) {
        host.calls.clear();
        host.eventLog.clear();
        SchemeFixture fx(host, SchemeGeometries::Large8());
        SetQmp(host, parts);
        fx.Build(ids[i]);
        for (const auto& c : host.calls)
            if (c.name == "BlockEnableSet" || c.name == "BlockEnableCommit") calls[i].push_back(c);
        fx.PowerUp(bad);
        maps[i] = fx.TranslateAll();
        marks[i] = MarkCodes(fx.scheme()->GetSpecialBBmark());
        for (const auto& l : host.eventLog)
            if (l.find("Not enough") == 0) log[i].push_back(l);
    }
    ASSERT_EQ(calls[0].size(), calls[1].size());
    for (size_t k = 0; k < calls[0].size(); ++k) {
        EXPECT_EQ(calls[0][k].name, calls[1][k].name) << k;
        EXPECT_EQ(calls[0][k].args, calls[1][k].args) << k;
    }
    EXPECT_EQ(maps[0], maps[1]);
    EXPECT_EQ(marks[0], marks[1]);
    EXPECT_EQ(marks[1].size(), 64u);
    EXPECT_EQ(log[0], log[1]);
    EXPECT_EQ(log[1], std::vector<std::string>{"Not enough blocks in partition 0 on SKT 1 \n"});
}

// ---- pages left erased during program ----

TEST_F(QmpVariants, BlankPagesAreLeftOutOfProgramOnly) {
    const SchemeGeometry g = X16Layout(32, 4);
    SchemeFixture fx(host, g);
    SetQmp(host, {{0, 15, 10}});
    fx.MakeImage();
    std::vector<u8>& image = fx.MutableImage();
    const u32 pb = g.PageBytes();
    auto page = [&](u32 b, u32 p) { return image.begin() + ((size_t)b * g.pages_per_block + p) * pb; };
    std::fill(page(2, 1), page(2, 1) + pb, 0xFF);                  // blank
    std::fill(page(3, 0), page(3, 0) + pb, 0xFF);
    *(page(3, 0) + pb - 1) = 0xFE;                                  // one spare byte written
    std::fill(page(4, 3), page(4, 3) + pb, 0xFF);
    *(page(4, 3) + pb / 2 + 7) = 0x00;                              // one byte in the second half
    host.SetImage(image);
    fx.Build(153);
    fx.PowerUp({});
    RamlogClear();
    host.SetCurrentOp(HOST_OP_PROGRAM);
    auto got = fx.ProgramAll();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        EXPECT_EQ(got[d].skipped, (std::vector<std::pair<u32, u32>>{{2, 1}})) << "DUT " << d + 1;
        EXPECT_EQ(got[d].pages.count({3, 0}), 1u);
        EXPECT_EQ(got[d].pages.count({4, 3}), 1u);
    }
    EXPECT_NE(RamlogText().find("Page Skip on Blk = 2, Page = 1\n"), std::string::npos);
    // Verify compares the blank page with the erased device page.
    host.SetCurrentOp(10);
    got = fx.ProgramAll();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        EXPECT_TRUE(got[d].skipped.empty());
        ASSERT_EQ(got[d].pages.count({2, 1}), 1u);
        EXPECT_EQ(got[d].pages.at({2, 1}).data, std::vector<u8>(pb, 0xFF));
    }
}

// Partitions 1 .. 4 of two blocks with one data block, partition 5 the same
// with 4 valid pages, partition 6 blocks 10 .. 15 with 3 data blocks and 10
// valid pages: in its third data block (block 12) pages 0 .. 2 are
// programmed, page 3 is not (4 pages per block).
TEST_F(QmpVariants, ValidPageCountLeavesTheLastDataBlocksTail) {
    const SchemeGeometry g = X16Layout(32, 4);
    SchemeFixture fx(host, g);
    SetQmp(host, {{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}, {8, 9, 1}, {10, 15, 3}});
    host.SetOption("QMP Partition 5 validpagecnt", 2);
    host.SetOption("QMP Partition 6 validpagecnt", 10);
    fx.MakeImage();
    fx.Build(221);
    EXPECT_EQ(static_cast<BBMgr_HarmanMPF_V2*>(fx.scheme())->m_lead_part_cnt, 6u);
    fx.PowerUp({{{}, {11}, {}, {}}});
    for (const int op : {(int)HOST_OP_PROGRAM, 10}) {
        host.SetCurrentOp(op);
        const auto got = fx.ProgramAll();
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            // Partition 5: pages up to and including 2 of its one data block.
            EXPECT_EQ(got[d].skipped, (std::vector<std::pair<u32, u32>>{{8, 3}, {12, 3}})) << "DUT " << d + 1;
        }
        // DUT 2's block 12 is physical 13: pages 0 .. 2 there.
        EXPECT_EQ(got[1].pages.count({13, 2}), 1u);
        EXPECT_EQ(got[1].pages.count({13, 3}), 0u);
    }
    // A read delivers the whole block.
    ImagePageInfo slice = fx.WholeSlice();
    u8* data = nullptr;
    fx.scheme()->PageDataGetRead(12, 3, data, slice);
    EXPECT_NE(data, nullptr);

    host.ClearOption("QMP Partition 6 validpagecnt");
    EXPECT_HOST_ERROR(fx.Build(221), ERR_ALGO_FAIL, "Missing parameter: QMP Partition 6 validpagecnt");
    EXPECT_EQ(host.errors.back().file, "..\\BBMgr_HarmanMPF_V2");
}

TEST_F(QmpVariants, ValidPageCountsOnlyForLeadingPartitions) {
    // Partition 3 unused: two leading partitions, no count read, nothing
    // left out.
    SchemeFixture fx(host, X16Layout(32, 4));
    SetQmp(host, {{0, 1, 1}, {2, 3, 1}, {kNone, kNone, kNone}, {6, 7, 1}, {8, 9, 1}, {10, 11, 1},
                  {12, 13, 1}, {14, 15, 1}});
    fx.MakeImage();
    fx.Build(221);
    EXPECT_EQ(static_cast<BBMgr_HarmanMPF_V2*>(fx.scheme())->m_lead_part_cnt, 2u);
    fx.PowerUp({});
    host.SetCurrentOp(HOST_OP_PROGRAM);
    for (const auto& s : fx.ProgramAll()) EXPECT_TRUE(s.skipped.empty());
}

// ---- on-chip ECC areas ----

TEST_F(QmpVariants, MixedEccFromPartition2) {
    SchemeFixture fx(host, X16Layout(32, 4));
    SetQmp(host, {{0, 9, 8}, {10, 31, 20}});
    fx.Build(259);
    for (u32 b = 0; b < 32; ++b) EXPECT_EQ(fx.scheme()->QueryExpOnChipECCState((int)b), b < 10 ? 0u : 15u) << b;
    SetQmp(host, {{0, 9, 8}});
    fx.Build(259);
    for (u32 b = 0; b < 32; ++b) EXPECT_EQ(fx.scheme()->QueryExpOnChipECCState((int)b), 0u) << b;
}

TEST_F(QmpVariants, IeccAreaAndStartLine) {
    SchemeFixture fx(host, X16Layout(64, 4));
    SetQmp(host, {{0, 31, 20}});
    host.SetOption("Internal ECC Starting Block #", 20);
    host.SetOption("Debug Messages in Eventlog", 3);
    fx.Build(257);
    for (u32 b = 0; b < 64; ++b) EXPECT_EQ(fx.scheme()->QueryExpOnChipECCState((int)b), b < 20 ? 0u : 15u) << b;
    auto startLine = [&]() {
        for (const auto& l : host.eventLog)
            if (l.find("BBMgr_MPF_IECC was built on ") == 0) return l;
        return std::string();
    };
    EXPECT_NE(startLine().find("  Int. ECC Block# :20 dbg:3"), std::string::npos) << startLine();
    host.eventLog.clear();
    host.ClearOption("Internal ECC Starting Block #");
    host.ClearOption("Debug Messages in Eventlog");
    fx.Build(257);
    for (u32 b = 0; b < 64; ++b) EXPECT_EQ(fx.scheme()->QueryExpOnChipECCState((int)b), 15u) << b;
    const std::string line = startLine();
    EXPECT_EQ(line.size() - line.rfind("  Int. ECC Block# :0 dbg:1"), std::string("  Int. ECC Block# :0 dbg:1").size())
        << line;
}

struct IeccCheck {
    const char* name;
    std::vector<Part> parts;
    const char* msg;
};

const IeccCheck kIeccChecks[] = {
    {"Overlap", {{0, 99, 90}, {99, 199, 95}}, "Partition overlap."},
    {"UsedAfterUnused", {{kNone, kNone, kNone}, {100, 199, 95}}, "Partition overlap."},
    {"LengthAboveSize", {{0, 99, 101}}, "Partition length exceeds partition size."},
    {"EndBeyondDevice", {{0, 257, 10}}, "Partition End Address exceeds device size."},
    {"EndBelowStart", {{50, 40, 1}}, "Partition Start address exceeds end address."},
    // An end of 0xFFFFFFFF passes the end checks; the start still holds the
    // data inside the device.
    {"DataBeyondDevice", {{250, kNone, 10}}, "Partition Length is invalid value."},
};

class IeccChecks : public LmTestEnv, public ::testing::WithParamInterface<IeccCheck> {};

TEST_P(IeccChecks, RefusedAtInitialize) {
    SchemeFixture fx(host, X16Layout(256, 4));
    SetQmp(host, GetParam().parts);
    EXPECT_HOST_ERROR(fx.Build(257), ERR_ALGO_FAIL, GetParam().msg);
    EXPECT_EQ(host.CallCount("BlockEnableSet"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Iecc, IeccChecks, ::testing::ValuesIn(kIeccChecks),
                         [](const ::testing::TestParamInfo<IeccCheck>& i) { return i.param.name; });

TEST_F(QmpVariants, IeccMapsAndLogs) {
    SchemeFixture fx(host, X16Layout(256, 4));
    SetQmp(host, {{0, 99, 90}, {100, 199, 95}});
    fx.Build(257);
    std::set<u32> sel;
    for (u32 b = 0; b < 90; ++b) sel.insert(b);
    for (u32 b = 100; b < 195; ++b) sel.insert(b);
    ExpectSelection(host, 256, sel);
    EXPECT_EQ(host.commits, 1);
    EXPECT_EQ(fx.scheme()->BB_QueryStyle(), BBMARK_TABLE);
    for (int i = 0; i < 5; ++i) {
        int block = -1, page = -1;
        EXPECT_EQ(fx.scheme()->BB_TableQueryPage(i, block, page), i < 4 ? 1 : 0);
        if (i < 4) {
            EXPECT_EQ(block, 252 + i);
            EXPECT_EQ(page, 0);
        }
    }

    host.eventLog.clear();
    SetActiveDuts(host, 0x5);  // DUTs 1 and 3
    EXPECT_FALSE(fx.PowerUp({{{5}, {}, {120, 121}, {}}}));
    const auto maps = fx.TranslateAll();
    EXPECT_EQ(maps[0][5], 6u);
    EXPECT_EQ(maps[0][4], 4u);
    EXPECT_EQ(maps[0][99], 100u);  // partition 1's reserve pushed on by one
    EXPECT_EQ(maps[2][120], 122u);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        // Outside the partitions every block keeps its number.
        for (u32 b = 200; b < 256; ++b) ASSERT_EQ(maps[d][b], b) << "DUT " << d + 1;
    }
    const std::vector<std::string> want = {
        "Skt P StartB EndB Size BB", "  2 0    0   99   90    0", "  2 1  100  199   95    2",
        "Skt P StartB EndB Size BB", "  4 0    0   99   90    1", "  4 1  100  199   95    0",
        "SKT:2, Blocks mapped 120 --> 122", "SKT:2, Blocks mapped 121 --> 123",
        "SKT:4, Blocks mapped 5 --> 6"};
    // After the base's bad-block lines.
    auto from = std::find(host.eventLog.begin(), host.eventLog.end(), want[0]);
    EXPECT_EQ(std::vector<std::string>(from, host.eventLog.end()), want);

    u32 phys[4];
    EXPECT_HOST_ERROR(fx.scheme()->BlockNumTranslate(256, phys), ERR_ALGO_UNSUPPORTED, "Wrong Block # Passed In");
    fx.scheme()->BlockNumTranslate(255, phys);
    EXPECT_EQ(phys[0], 255u);
}

TEST_F(QmpVariants, IeccWithoutPartitions) {
    SchemeGeometry g = X16Layout(32, 4);
    g.img_blocks = 0;
    SchemeFixture fx(host, g);
    SetQmp(host, {});
    fx.Build(257);
    ExpectSelection(host, 32, {});
    fx.PowerUp({{{3}, {}, {}, {}}});
    const auto maps = fx.TranslateAll();
    for (u32 b = 0; b < 32; ++b) EXPECT_EQ(maps[0][b], b);
}

TEST_F(QmpVariants, IeccRefusedMemory) {
    for (u64 nth = 1; nth <= 5; ++nth) {
        SchemeFixture fx(host, X16Layout(32, 4));
        SetQmp(host, {{0, 15, 8}});
        host.FailHostMemAfter(host.CallCount("HostMemAlloc") + nth);
        SCOPED_TRACE(testing::Message() << "allocation " << nth);
        EXPECT_HOST_ERROR(fx.Build(257), ERR_ALGO_FAIL,
                          nth <= 4 ? "Malloc is not successful."
                                   : "Not Enough Available Memory., NULL == m_bb_mark_array\n");
        host.FailHostMemAfter(0);
        EXPECT_EQ(host.HostMemOutstanding(), 0u);
    }
}

// ---- XOR remapping ----

struct RemapCase {
    u32 blocks;  // of 128 KiB
    u32 offset;
    std::vector<std::pair<u32, u32>> pairs;  // physical, remapped
};

TEST_F(QmpVariants, XorRemappingTables) {
    const RemapCase cases[] = {
        {4096, 0, {{0, 4064}, {31, 4095}, {32, 4032}, {4095, 31}, {4065, 1}, {5, 4069}}},
        {2048, 0x10000000, {{0, 2016}, {31, 2047}, {32, 1984}, {2047, 31}}},
        {1024, 0x18000000, {{0, 992}, {31, 1023}, {32, 960}, {1023, 31}}},
    };
    for (const RemapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blocks << " blocks");
        SchemeFixture fx(host, SchemeGeometries::X16(c.blocks, 32, 8));
        SetQmp(host, {{0, 31, 30}});
        RamlogClear();
        fx.Build(86);
        const auto* s = static_cast<BBMgr_BH200_Broadcom*>(fx.scheme());
        EXPECT_EQ(s->BlockBytes(), 128u * 1024);
        EXPECT_EQ(s->m_dwStartOffset, c.offset);
        char line[96];
        std::snprintf(line, sizeof line, "m_dev_blocks = %u, m_dwStartOffset = 0x%4X\n", c.blocks, c.offset);
        EXPECT_NE(RamlogText().find(line), std::string::npos) << line;
        for (const auto& p : c.pairs) {
            EXPECT_EQ(s->Remapped(p.first), p.second) << "physical " << p.first;
            EXPECT_EQ(s->Physical(p.second), p.first) << "remapped " << p.second;
        }
        // Every block of the device is one remapped block.
        std::set<u32> seen;
        for (u32 m = 0; m < c.blocks; ++m) seen.insert(s->Physical(m));
        EXPECT_EQ(seen.size(), c.blocks);
        EXPECT_LT(*seen.rbegin(), c.blocks);
    }
}

TEST_F(QmpVariants, XorRemappedPlacementAndSort) {
    SchemeFixture fx(host, SchemeGeometries::X16(4096, 32, 8));
    SetQmp(host, {{0, 31, 30}});
    fx.Build(86);
    ExpectSelection(host, 4096, DataBlocks({{0, 31, 30}}));
    EXPECT_FALSE(fx.PowerUp({{{}, {4065}, {5, 4064}, {}}}));
    const auto* s = static_cast<BBMgr_BH200_Broadcom*>(fx.scheme());
    const auto maps = fx.TranslateAll();
    for (u32 k = 0; k < 30; ++k) EXPECT_EQ(maps[0][k], k ^ 4064u) << k;
    EXPECT_EQ(maps[1][0], 4064u);
    EXPECT_EQ(maps[1][1], 4066u);
    EXPECT_EQ(maps[1][29], 4094u);
    // Physical 5 and 4064 are remapped 4069 and 0, listed in that order.
    EXPECT_EQ(s->m_remapped_bad[2][0].dwBadBlk, 0u);
    EXPECT_EQ(s->m_remapped_bad[2][1].dwBadBlk, 4069u);
    EXPECT_EQ(maps[2][0], 4065u);  // remapped 0 is bad: logical 0 takes remapped 1
    EXPECT_EQ(s->m_part_bad_cnt[2][0], 1u);
    EXPECT_EQ(maps[0][100], kNone);  // outside the partitions
}

struct RemapRefusal {
    const char* name;
    SchemeGeometry geo;
    std::vector<Part> parts;
};

TEST_F(QmpVariants, XorRemappingRefusals) {
    // 16 KiB blocks (512 + 16 bytes, 32 pages).
    auto small = [](u32 blocks) { return SchemeGeometry{"x8_16k", blocks, 32, 32, 4, 512, 16, 8}; };
    const RemapRefusal cases[] = {
        // 16 MiB: remapped 0 lies at physical 7936.
        {"BlockBeyondTheDevice", small(1024), {{0, 31, 30}}},
        // 1 GiB: the remapping holds, but partition 2 starts at byte
        // 0x20000000.
        {"PartitionStartAtTheLimit", small(65536), {{0, 31, 30}, {32768, 32799, 30}}},
        // 4 GiB of main area.
        {"FourGiB", small(262144), {{0, 31, 30}}},
    };
    for (const RemapRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture fx(host, c.geo);
        SetQmp(host, c.parts);
        EXPECT_THROW(fx.Build(86), HostError);
        ASSERT_FALSE(host.errors.empty());
        EXPECT_EQ(host.errors.back().errClass, (u32)ERR_ALGO_UNSUPPORTED) << host.errors.back().msg;
        EXPECT_EQ(host.CallCount("BlockEnableSet"), 0u);
        host.calls.clear();
    }
    // The same 1 GiB device with partition 2 one block lower passes.
    SchemeFixture fx(host, small(65536));
    SetQmp(host, {{0, 31, 30}, {32767, 32799, 30}});
    fx.Build(86);
}

}  // namespace
