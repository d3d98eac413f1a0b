// Scheme 156 "Mixed style Multiple Partition" through the scheme interface:
// the partition styles and options, the table pages of the
// map partitions, the exchange of block 0 and the map block, the table
// read-back and the socket failures.
#include "bbm_schemes/tables/BBMgr_MixedStyleMPF.h"
#include "tests/bbm_schemes/tables/relocation/RelocTestUtil.h"

using namespace reloc_test;

namespace {

constexpr u32 kId = 156;

struct Part {
    u32 start, end, length, style;
};

void SetParts(SimHost& h, const std::vector<Part>& parts) {
    for (u32 n = 1; n <= 16; ++n)
        for (const char* f : {"Start", "End", "Length", "Style", "Attribute", "maxBB"})
            h.ClearOption("QMP Partition " + std::to_string(n) + " " + f);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string p = "QMP Partition " + std::to_string(i + 1) + " ";
        h.SetOption(p + "Start", parts[i].start);
        h.SetOption(p + "End", parts[i].end);
        h.SetOption(p + "Length", parts[i].length);
        h.SetOption(p + "Style", parts[i].style);
    }
}

// What the detection reads back from a page: one 16-bit value per bus word
// (an 8-bit part's byte in the low half).
std::vector<u16> AsWords(const Bytes& pg, bool x16) {
    std::vector<u16> w;
    if (x16)
        for (size_t i = 0; i + 1 < pg.size(); i += 2) w.push_back((u16)((pg[i] << 8) | pg[i + 1]));
    else
        for (u8 b : pg) w.push_back(b);
    return w;
}

class MixedStyle : public LmTestEnv {
protected:
    static BBMgr_MixedStyleMPF* Scheme(SchemeFixture& f) { return static_cast<BBMgr_MixedStyleMPF*>(f.scheme()); }
    // One page as delivered for programming (op 3), per DUT; empty = none.
    std::array<Bytes, 4> Deliver(SchemeFixture& f, u32 block, u32 page, BadBlockMgr::DATA_MODE_E* modeOut = nullptr) {
        return f.DeliveredPages(block, page, modeOut);
    }
};

SchemeGeometry Big() { return {"x8_2048+64_4096blk_2ppb", 4096, 4096, 2, 80, 2048, 64, 8}; }

}  // namespace

// A map partition at the device end of a 4096-block part with 2112-byte
// pages: page 0 of each map block is a table page ("Bbt0" for the block at
// the device end, "1tbB" below it; sector 1 flagged and holding blocks
// 2048-4095; sector 2 erased), page 1 is image data. In program, logical
// block 0 delivers the map block's image page, written there, and the map
// block delivers block 0's page. The tables read back through the table
// style of detection; the reader takes a sector 1 without signature and
// refuses a broken parity.
TEST_F(MixedStyle, DeviceEndMapPartitionTablesAndReadBack) {
    SetParts(host, {{0, 4093, 4000, 1}, {4094, 4095, 2, 2}});
    SchemeFixture f(host, Big());
    f.Build(kId);
    f.MakeImage();
    const BadLists bad = {{{7, 2049, 4090}, {}, {3000}, {}}};
    ASSERT_FALSE(f.PowerUp(bad));
    EXPECT_EQ(BBMARK_TABLE, f.scheme()->BB_QueryStyle());
    EXPECT_EQ(2, f.scheme()->BB_TableGetNumPages());
    EXPECT_FALSE(f.scheme()->BBMDisturbBlankCheck());

    host.SetCurrentOp(3);
    u32 phys[4];
    f.scheme()->BlockNumTranslate(0, phys);
    EXPECT_EQ(4095u, phys[0]);
    f.scheme()->BlockNumTranslate(4095, phys);
    EXPECT_EQ(0u, phys[0]);
    const auto swapped = Deliver(f, 4095, 1);
    EXPECT_EQ(f.ImagePage(0, 1), swapped[0]);
    const auto mapData = Deliver(f, 0, 1);
    EXPECT_EQ(f.ImagePage(4095, 1), mapData[0]);

    BadBlockMgr::DATA_MODE_E mode;
    const auto main = Deliver(f, 0, 0, &mode);  // the map block's table
    EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
    const auto mirror = Deliver(f, 4094, 0);
    std::array<u16*, 4> words{};
    std::array<std::vector<u16>, 4> store;
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        const MixedTable t = DecodeMixed(main[d], false, 0, 2048, 4096);
        EXPECT_EQ("Bbt0", t.signature);
        EXPECT_EQ(std::set<u32>(bad[d].begin(), bad[d].end()), t.bad);
        EXPECT_TRUE(t.parityOk);
        EXPECT_TRUE(t.sector1Flag);
        EXPECT_TRUE(std::all_of(main[d].begin() + 1056, main[d].begin() + 1568, [](u8 b) { return b == 0xFF; }))
            << "sector 2 starts at block 4096";
        EXPECT_EQ("1tbB", DecodeMixed(mirror[d], false, 0, 2048, 4096).signature);
        // Spare bytes outside the table fields keep the image's values.
        const Bytes img = f.ImagePage(4095, 0);
        EXPECT_EQ(img[512], main[d][512]);
        EXPECT_EQ(img[1584 + 512 + 1], main[d][1584 + 513]);
        store[d] = AsWords(main[d], false);
        words[d] = store[d].data();
    }
    host.SetCurrentOp(0);
    f.scheme()->BlockNumTranslate(0, phys);
    EXPECT_EQ(0u, phys[0]) << "no exchange outside program and verify";

    // Read-back at the next power-up: page 0 of blocks 4094 and 4095.
    auto readBack = [&](std::array<std::vector<u16>, 4>& pages) {
        BadBlockMgr* s = f.scheme();
        s->BB_InitialHandleBBMark();
        for (int q = 0; q < s->BB_TableGetNumPages(); ++q) {
            int blk = -1, pg = -1;
            EXPECT_EQ(1, s->BB_TableQueryPage(q, blk, pg));
            EXPECT_EQ(4094 + q, blk);
            EXPECT_EQ(0, pg);
            u16* w[4];
            for (int d = 0; d < 4; ++d) w[d] = pages[d].data();
            EXPECT_EQ(1, s->BB_TableAnalyzeResult(q, w));
        }
        std::vector<u8> info(4096, 0xEE);
        const int ok = s->BB_GetBadBlockInfo(info.data());
        return std::make_pair(ok, info);
    };
    auto r = readBack(store);
    ASSERT_EQ(1, r.first);
    std::vector<u8> want(4096, 0);
    for (int d = 0; d < 4; ++d)
        for (u32 b : bad[d]) want[b] |= (u8)(1u << d);
    EXPECT_EQ(want, r.second);

    // One wrong symbol per sector in both copies on DUT 3 (the entry of its
    // bad block 3000 in sector 1 reads 01, a parity bit of sector 0):
    // corrected, the same bad blocks come back.
    store[2][528 + (3000 - 2048) / 4] ^= (u8)(1u << (2 * (3000 % 4)));
    store[2][512 + 6] ^= 0x10;
    RamlogClear();
    r = readBack(store);
    ASSERT_EQ(1, r.first);
    EXPECT_EQ(want, r.second);
    // A second wrong symbol in sector 1: the page is no table on DUT 3.
    store[2][528 + 512 + 6] ^= 0x01;
    r = readBack(store);
    EXPECT_EQ(0, r.first);
    EXPECT_NE(std::string::npos, RamlogText().find("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n"));
    store[2][528 + 512 + 6] ^= 0x01;
    store[2][528 + (3000 - 2048) / 4] ^= (u8)(1u << (2 * (3000 % 4)));
    store[2][512 + 6] ^= 0x10;
    store[2][514] = 'X';
    r = readBack(store);
    EXPECT_EQ(0, r.first);
    EXPECT_NE(std::string::npos, RamlogText().find("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n"));
    SetActiveDuts(host, 0xB);  // a parked socket's table does not count
    r = readBack(store);
    EXPECT_EQ(1, r.first);
}

// Style 0 and 3: pages of a listed bad block are not programmed on that
// socket only. Style 3 keeps blocks in place and builds table pages; the
// blank check is told that bad blocks stay in place, once per module.
TEST_F(MixedStyle, InPlaceStylesAndTheBlankCheckAnswer) {
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(32, 32, 4), SchemeGeometries::X16(32, 32, 4)}) {
        SCOPED_TRACE(g.name);
        BBMgr_MixedStyleMPF::ResetModuleState();
        SetParts(host, {{0, 9, 10, 0}, {10, 21, 10, 1}, {22, 31, 10, 3}});
        SchemeFixture f(host, g);
        f.Build(kId);
        f.MakeImage();
        const BadLists bad = {{{4}, {12}, {25}, {}}};
        ASSERT_FALSE(f.PowerUp(bad));
        EXPECT_TRUE(f.scheme()->BBMDisturbBlankCheck());
        const auto sockets = f.ProgramAll();
        const bool x16 = g.data_width == 16;
        EXPECT_EQ(0u, sockets[0].pages.count({4, 3}));
        EXPECT_EQ(f.ImagePage(4, 3), sockets[1].pages.at({4, 3}).data);
        EXPECT_EQ(f.ImagePage(12, 3), sockets[1].pages.at({13, 3}).data) << "style 1 skips";
        EXPECT_EQ(0u, sockets[2].pages.count({25, 3}));
        EXPECT_EQ(f.ImagePage(25, 3), sockets[3].pages.at({25, 3}).data);
        // Block 0 and the map block 31 change turns: each block still ends
        // up with its own data, block 0 without a table; page 0 of every
        // map block is a table page.
        EXPECT_EQ(f.ImagePage(31, 5), sockets[0].pages.at({31, 5}).data);
        EXPECT_EQ(f.ImagePage(0, 5), sockets[0].pages.at({0, 5}).data);
        EXPECT_EQ(f.ImagePage(0, 0), sockets[0].pages.at({0, 0}).data);
        for (int d = 0; d < 4; ++d)
            for (u32 b : {22u, 24u, 31u}) {
                const MixedTable t = DecodeMixed(sockets[d].pages.at({b, 0}).data, x16, 0, g.MainBytes(), 32);
                EXPECT_EQ(b == 31 ? "Bbt0" : "1tbB", t.signature) << d << " " << b;
                EXPECT_EQ(std::set<u32>(bad[d].begin(), bad[d].end()), t.bad);
                EXPECT_TRUE(t.parityOk);
            }
        EXPECT_EQ(f.ImagePage(22, 1), sockets[0].pages.at({22, 1}).data) << "page 1 is image data";
    }
    // The first answer is kept for every later scheme object.
    SetParts(host, {{0, 31, 32, 2}});
    SchemeFixture g(host, SchemeGeometries::Large8(32, 32, 4));
    g.Build(kId);
    EXPECT_TRUE(g.scheme()->BBMDisturbBlankCheck());
    BBMgr_MixedStyleMPF::ResetModuleState();
    EXPECT_FALSE(g.scheme()->BBMDisturbBlankCheck());
}

// Style 2 skips backward from the partition end.
TEST_F(MixedStyle, ReverseSkip) {
    SetParts(host, {{0, 15, 16, 1}, {16, 31, 8, 2}});
    SchemeFixture f(host, SchemeGeometries::Large8(32, 32, 4));
    f.Build(kId);
    ASSERT_FALSE(f.PowerUp({{{31, 29}, {}, {}, {24}}}));
    host.SetCurrentOp(13);
    u32 phys[4];
    f.scheme()->BlockNumTranslate(31, phys);
    EXPECT_EQ((std::vector<u32>{30, 31, 31, 31}), std::vector<u32>(phys, phys + 4));
    f.scheme()->BlockNumTranslate(30, phys);
    EXPECT_EQ((std::vector<u32>{28, 30, 30, 30}), std::vector<u32>(phys, phys + 4));
    f.scheme()->BlockNumTranslate(24, phys);
    EXPECT_EQ((std::vector<u32>{22, 24, 24, 23}), std::vector<u32>(phys, phys + 4));
    // Block 20 lies in no partition: no socket has a block for it, unless
    // the host selects it for programming (its data would be lost).
    f.scheme()->BlockNumTranslate(20, phys);
    EXPECT_EQ(std::vector<u32>(4, 0xFFFFFFFFu), std::vector<u32>(phys, phys + 4));
    host.SetBlockEnabled(BLK_LIST_PROGRAM, 20, true);
    EXPECT_HOST_ERROR(f.scheme()->BlockNumTranslate(20, phys), ERR_OUT_OF_RANGE, nullptr);

    // A style-2 partition over the whole device holds every block.
    SetParts(host, {{0, 31, 32, 2}});
    SchemeFixture w(host, SchemeGeometries::Large8(32, 32, 4));
    w.Build(kId);
    ASSERT_FALSE(w.PowerUp({{{}, {}, {}, {}}}));
    for (u32 b : {0u, 17u, 31u}) {
        w.scheme()->BlockNumTranslate(b, phys);
        EXPECT_EQ((std::vector<u32>{b, b, b, b}), std::vector<u32>(phys, phys + 4));
    }
}

// Attribute: style in bits 0-6, no padding in bit 7, limit in bits 16-31.
TEST_F(MixedStyle, AttributeNoPaddingAndLimits) {
    SetParts(host, {{0, 9, 6, 1}, {10, 19, 10, 1}, {20, 31, 12, 0}});
    host.ClearOption("QMP Partition 1 Style");
    host.SetOption("QMP Partition 1 Attribute", 0xFFFF0081);
    host.SetOption("QMP Partition 3 maxBB", 1);
    host.SetOption("QMP Partition 2 maxBB", 0xFFFFFFFF);
    SchemeFixture f(host, SchemeGeometries::Large8(32, 28, 4));
    f.Build(kId);
    auto* s = Scheme(f);
    EXPECT_EQ(1u, s->m_PartStyle[0]);
    EXPECT_EQ((std::vector<u32>{0, 6, 16}), std::vector<u32>({s->m_PartDataStart[0], s->m_PartDataStart[1], s->m_PartDataStart[2]}));
    EXPECT_EQ(4u, s->m_PartMaxBB[0]) << "end - start - length + 1";
    EXPECT_TRUE(LogHas(host, "Partition#0: start = 0x0, end = 0x9, length = 0x6, (datafile start = #0) NO PADDING style = 0x1, maxBB = #4 [IN BLOCK]\n"));
    EXPECT_TRUE(LogHas(host, "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n"));
    u32 phys[4];
    f.scheme()->BlockNumTranslate(6, phys);
    EXPECT_EQ(10u, phys[0]) << "logical 6 is the first block of partition 2";
    f.scheme()->BlockNumTranslate(16, phys);
    EXPECT_EQ(20u, phys[0]);

    // Limits: no limit never fails; a count equal to the limit passes; one
    // more fails that socket with operation 7.
    ASSERT_FALSE(f.PowerUp({{{11, 12, 13, 14}, {20}, {21, 22}, {}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(0x04, host.failures[0].dutMask);
    EXPECT_EQ(AlgorithmTypes::BADBLOCK, host.failures[0].op);
    EXPECT_TRUE(LogHas(host, "There are too many bad blocks(2) in partition#2 on DUT2, only #1 BB allowed\n"));
    host.SetDutFailAnswer(0);
    EXPECT_TRUE(f.PowerUp({{{}, {}, {21, 22}, {}}}));
}

// Partition ranges: start, data and end inside the device (an inclusive end
// at the device's block count is outside it), the data inside the
// partition, and some block of the image in a used partition. A Start of
// 0xFFFFFFFF leaves a partition unused; an End of 0xFFFFFFFF is unset, which
// a reverse-skip map partition cannot be.
TEST_F(MixedStyle, PartitionRangesMustLieInsideTheDeviceAndHoldTheImage) {
    const u32 kNone = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        std::vector<Part> parts;
        const char* msg;  // null: accepted
    };
    const Case cases[] = {
        {"whole device", {{0, 31, 32, 1}}, nullptr},
        {"end at the block count", {{0, 32, 32, 1}}, "Partition End Address exceeds device size."},
        {"start at the block count", {{32, 40, 1, 1}}, "Partition Length is invalid value."},
        {"start beyond the device", {{33, 40, 1, 1}}, "Partition Start Address is invalid value."},
        {"start of -2", {{0xFFFFFFFEu, 31, 1, 1}}, "Partition Start Address is invalid value."},
        {"length of -1", {{0, 31, kNone, 1}}, "Partition Length is invalid value."},
        {"length above the size", {{0, 9, 20, 3}}, "Partition Length exceeds partition size."},
        {"end below the start", {{10, 5, 2, 0}}, "Partition End Address is below its Start Address."},
        {"only unused partitions", {{kNone, 31, 32, 1}}, "No block of the image lies in a used partition."},
        {"zero lengths", {{0, 15, 0, 1}, {16, 31, 0, 2}}, "No block of the image lies in a used partition."},
        {"an unused partition beside a used one", {{kNone, 9, 10, 1}, {10, 31, 8, 1}}, nullptr},
        // Its table blocks are the last of the partition.
        {"reverse-skip map partition without an end", {{0, kNone, 10, 2}, {10, 21, 10, 1}},
         "Partition End Address is not set for a BB map skip partition."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetParts(host, c.parts);
        SchemeFixture f(host, SchemeGeometries::Large8(32, 32, 4));
        if (c.msg) {
            EXPECT_HOST_ERROR(f.Build(kId), ERR_ALGO_FAIL, c.msg);
        } else {
            EXPECT_NE(nullptr, f.Build(kId));
        }
    }
}

// A device whose block count is a multiple of 4 x main bytes: only the
// pages below it are table pages (8192 blocks of a 2048-byte main area:
// page 0 only).
TEST_F(MixedStyle, TablePagesEndAtTheDeviceEnd) {
    SetParts(host, {{0, 1, 2, 3}});
    SchemeFixture f(host, {"x8_2048+64_8192blk_2ppb", 8192, 4, 2, 80, 2048, 64, 8});
    f.Build(kId);
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp({{{5000}, {}, {}, {}}}));
    EXPECT_EQ(2, f.scheme()->BB_TableGetNumPages());
    const auto p0 = Deliver(f, 1, 0);
    EXPECT_EQ("1tbB", DecodeMixed(p0[0], false, 0, 2048, 8192).signature);
    EXPECT_EQ(std::set<u32>{5000}, DecodeMixed(p0[0], false, 0, 2048, 8192).bad);
    BadBlockMgr::DATA_MODE_E mode;
    const auto p1 = Deliver(f, 1, 1, &mode);
    EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
    EXPECT_EQ(f.ImagePage(0, 1), p1[0]) << "block 1 delivers block 0's page (exchange)";
}

// Block 0 outside every partition: it is not programmed and the map block
// keeps its own place and data.
TEST_F(MixedStyle, Block0OutsideThePartitionsIsNotExchanged) {
    SetParts(host, {{4, 15, 12, 1}, {16, 31, 16, 3}});
    SchemeFixture f(host, SchemeGeometries::Large8(32, 32, 4));
    f.Build(kId);
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp({{{20}, {}, {}, {}}}));
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 0));
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 31));
    const auto sockets = f.ProgramAll();
    EXPECT_EQ(f.ImagePage(31, 1), sockets[0].pages.at({31, 1}).data);
    EXPECT_EQ("Bbt0", DecodeMixed(sockets[1].pages.at({31, 0}).data, false, 0, 2048, 32).signature);
    EXPECT_EQ(0u, sockets[1].pages.count({0, 1}));
    u32 phys[4];
    f.scheme()->BlockNumTranslate(0, phys);  // no socket has a block for it
    EXPECT_EQ(std::vector<u32>(4, 0xFFFFFFFFu), std::vector<u32>(phys, phys + 4));
    EXPECT_HOST_ERROR(Deliver(f, 0, 0), ERR_OUT_OF_RANGE, nullptr);
}
