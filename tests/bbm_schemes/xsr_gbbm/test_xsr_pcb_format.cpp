// The XSR/GBBM2 control-block pieces on their own, in the variants that the
// family's other layouts use: six special blocks, a boot area without
// replacements, multi-sector maps, sector codes in assembled pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm_schemes/common/XsrPcbFormat.h"
#include "ecc/Hamming.h"

namespace {

typedef BadBlockMgr::BadBlkTable Rec;

std::vector<Rec> List(std::initializer_list<u32> bad) {
    std::vector<Rec> v;
    for (u32 b : bad) v.push_back({b, 0xAAAAAAAAu});
    return v;
}

struct AllocCase {
    const char* name;
    u32 numBottom, numTop, noReplaceBelow;
    std::vector<Rec> list;
    bool ok;
    std::vector<u32> bottom, top, replacements;
};

// Device of 64 blocks: unlocked area from 20, RBA 48..63.
class AllocTest : public ::testing::TestWithParam<AllocCase> {};

TEST_P(AllocTest, SpecialBlocksAndReplacements) {
    AllocCase c = GetParam();
    const Xsr::AllocLayout layout{64, 48, 20, c.numBottom, c.numTop, c.noReplaceBelow};
    u32 bottom[4] = {0}, top[2] = {0};
    ASSERT_EQ(Xsr::AllocateSocket(layout, c.list.data(), (u32)c.list.size(), bottom, top), c.ok);
    if (!c.ok) return;
    EXPECT_EQ(std::vector<u32>(bottom, bottom + c.numBottom), c.bottom);
    EXPECT_EQ(std::vector<u32>(top, top + c.numTop), c.top);
    std::vector<u32> rep;
    for (const Rec& r : c.list) rep.push_back(r.dwReplaceBlk);
    EXPECT_EQ(rep, c.replacements);
}

std::vector<Rec> Locked(u32 n) {
    std::vector<Rec> v;
    for (u32 b = 2; b < 2 + n; b++) v.push_back({b, 0});
    return v;
}
std::vector<u32> Down(u32 from, u32 n) {
    std::vector<u32> v;
    for (u32 i = 0; i < n; i++) v.push_back(from - i);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AllocTest,
    ::testing::Values(
        AllocCase{"SixBlocksClean", 4, 2, 0, {}, true, {48, 49, 50, 51}, {63, 62}, {}},
        // Listed blocks on the special places move them; the replacements
        // start beyond the last special block of each end.
        AllocCase{"SixBlocksMoved", 4, 2, 0, List({5, 30, 49, 62}), true, {48, 50, 51, 52},
                  {63, 61}, {60, 53, 49, 62}},
        // A boot area below block 8 gets no replacement at all.
        AllocCase{"BootAreaKept", 4, 2, 8, List({3, 9, 21}), true, {48, 49, 50, 51}, {63, 62},
                  {0, 61, 52}},
        // 16 RBA blocks: 3 special + 13 replacements end on adjacent blocks,
        // one more meets on the same block.
        AllocCase{"EndsAdjacent", 2, 1, 0, Locked(13), true, {48, 49}, {63}, Down(62, 13)},
        AllocCase{"EndsMeet", 2, 1, 0, Locked(14), false, {}, {}, {}},
        AllocCase{"UnlockedSideMeets", 2, 1, 0,
                  List({20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33}), false, {}, {},
                  {}}),
    [](const ::testing::TestParamInfo<AllocCase>& i) { return std::string(i.param.name); });

// Block numbers above 65535 keep their low 16 bits in the PCB page and the
// map records; records fill sector after sector, each with its header.
TEST(XsrPcbFormat, PcbPageAndMultiSectorMap) {
    std::vector<u8> buf(2112, 0);
    Xsr::BuildPcbPage(buf.data(), (u32)buf.size(), Xsr::kULockSignature, 70000);
    const std::vector<u8> head(buf.begin(), buf.begin() + 20);
    EXPECT_EQ(head, (std::vector<u8>{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, 0x70, 0x11, 0,
                                     0, 0, 0, 0, 0, 0, 0}));
    for (size_t i = 20; i < buf.size(); i++) ASSERT_EQ(buf[i], 0xFF) << i;

    std::vector<Rec> list;
    for (u32 b = 0; b < 200; b++) list.push_back({100000 + b, 100000 + 300 + b});
    list.push_back({5, 6});  // outside the range: not in the map
    const u32 n = Xsr::BuildMapSectors(buf.data(), (u32)buf.size(), list.data(), (u32)list.size(),
                                       100000, 200000, 100000, 4, Xsr::kMapHeader);
    EXPECT_EQ(n, 200u);
    for (int s = 0; s < 4; s++) {
        const u8* sec = buf.data() + 512 * s;
        EXPECT_EQ(std::vector<u8>(sec, sec + 4), (std::vector<u8>{0xFE, 0xFC, 0x01, 0x00}));
    }
    // Record 127 is the first of sector 1: block 100127 = 0x1871F, its
    // replacement 100427 - 100000 = 427.
    const u8* r = buf.data() + 512 + 4;
    EXPECT_EQ(std::vector<u8>(r, r + 4), (std::vector<u8>{0x1F, 0x87, 0xAB, 0x01}));
    EXPECT_EQ(buf[512 + 4 + 4 * 73], 0xFF);  // sector 1 holds 73 records
    EXPECT_EQ(buf[512 + 4 + 4 * 72], (u8)(100199 & 0xFF));
    for (size_t i = 2048; i < buf.size(); i++) ASSERT_EQ(buf[i], 0xFF);

    // A map asked for more records than its sectors hold writes what fits.
    EXPECT_EQ(Xsr::BuildMapSectors(buf.data(), (u32)buf.size(), list.data(), (u32)list.size(),
                                   100000, 200000, 100000, 1, Xsr::kMapHeader),
              200u);
    EXPECT_EQ(buf[4 + 4 * 126], (u8)(100126 & 0xFF));
    for (size_t i = 512; i < buf.size(); i++) ASSERT_EQ(buf[i], 0xFF);
}

// Assembly with sector codes: the complemented code of each protected sector
// as it stands in the page goes into bytes 8-10 of its chunk.
TEST(XsrPcbFormat, FourSectorAssemblyWithSectorCodes) {
    std::vector<u8> a(2112, 0xFF), map(2112, 0xFF), dst(2112, 0x00);
    for (int i = 0; i < 512; i++) a[i] = (u8)(i * 3);
    for (int i = 2048; i < 2064; i++) a[i] = (u8)(0xA0 + i - 2048);
    map[0] = 0xFE;
    map[1] = 0xFC;
    map[2] = 0x01;
    map[3] = 0x00;
    map[4] = 0x12;  // a record byte that a header sector must not carry
    const Xsr::SectorSrc s[4] = {{Xsr::SectorSrc::COPY, a.data()},
                                 {Xsr::SectorSrc::FILL, nullptr},
                                 {Xsr::SectorSrc::HEADER, map.data()},
                                 {Xsr::SectorSrc::KEEP, nullptr}};
    const u8* const chunks[4] = {a.data(), map.data(), a.data(), nullptr};
    Xsr::AssembleFourSector(dst.data(), s, chunks, 0x7);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 512, dst.begin()));
    EXPECT_TRUE(std::all_of(dst.begin() + 512, dst.begin() + 1024, [](u8 v) { return v == 0xFF; }));
    EXPECT_EQ(std::vector<u8>(dst.begin() + 1024, dst.begin() + 1029),
              (std::vector<u8>{0xFE, 0xFC, 0x01, 0x00, 0xFF}));
    EXPECT_TRUE(std::all_of(dst.begin() + 1536, dst.begin() + 2048, [](u8 v) { return v == 0; }));
    EccGen3(a.data(), true);
    const std::vector<u8> c0(ecc_gen, ecc_gen + 3);
    EXPECT_EQ(std::vector<u8>(dst.begin() + 2048, dst.begin() + 2064),
              (std::vector<u8>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, c0[0], c0[1], c0[2],
                               0xAB, 0xAC, 0xAD, 0xAE, 0xAF}));
    // An erased sector's complemented code is FF FF FF.
    EXPECT_EQ(std::vector<u8>(dst.begin() + 2064 + 8, dst.begin() + 2064 + 11),
              (std::vector<u8>{0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(std::all_of(dst.begin() + 2096, dst.end(), [](u8 v) { return v == 0; }));
}

// The pair swap is the whole buffer's, and only a 16-bit device whose host
// setting 8 reads 0 asks for it.
TEST(XsrPcbFormat, PairSwap) {
    std::vector<u8> v = {0x55, 0x4C, 0x4F, 0x43, 0x4B, 0x50, 0x43, 0x48, 0xFE, 0xFC, 0x01, 0x00};
    BadBlockMgr::SwapEndianBuff(v.data(), (u32)v.size());
    EXPECT_EQ(v, (std::vector<u8>{0x4C, 0x55, 0x43, 0x4F, 0x50, 0x4B, 0x48, 0x43, 0xFC, 0xFE, 0x00,
                                  0x01}));
}

}  // namespace
