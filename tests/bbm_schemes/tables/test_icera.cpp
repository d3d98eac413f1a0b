// Scheme 152 "BBM ICERA" through the scheme interface: the header and
// bitmap pages of each header copy with their checksum and fragment codes,
// the boot and file-system layout, the bitmaps read back in the table style
// (damaged pages included), and the option limits.
#include "bbm_schemes/tables/BBMgr_ICERA.h"
#include "tests/bbm_schemes/tables/IceraPages.h"
#include "tests/ecc/EccOracle.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;

namespace {

typedef std::vector<u8> Bytes;

class Icera : public LmTestEnv {
protected:
    void ClearIcera() {
        for (const char* n :
             {"ICERA: Header Copies", "ICERA: Boot Code Blocks", "ICERA: Boot Code Copies",
              "ICERA: Filesystem Start Block", "ICERA: Max BB in Header Area",
              "ICERA: Filesystem 2nd Partition Start Block", "ICERA: Filesystem 1st Partition Blocks",
              "ICERA: Filesystem 2nd Partition Blocks"})
            host.ClearOption(n);
    }
};

// Skip from `start` over the DUT's list.
u32 SkipFrom(const std::vector<u32>& bad, u32 logical, u32 start) {
    std::set<u32> s(bad.begin(), bad.end());
    u32 b = start;
    for (u32 n = start; n < logical || s.count(b); ++b)
        if (!s.count(b)) ++n;
    return b;
}

}  // namespace

TEST_F(Icera, RegistrationAndCodes) {
    ExpectRegistryRow(152, "BBM ICERA", "..\\BBMgr_ICERA", &BBMgr_ICERA::Construct);
    const Bytes zeros(56, 0);
    EXPECT_EQ(0xFFFFFFFFu, BBMgr_ICERA::CalculateChecksumI4(zeros.data(), 56));
    const Bytes r = oracle::RandomBytes(528, 4);
    Bytes withHead(60, 0);
    std::copy(r.begin(), r.begin() + 56, withHead.begin() + 4);
    EXPECT_EQ(IceraChecksum(withHead.data()), BBMgr_ICERA::CalculateChecksumI4(r.data(), 56));
    EXPECT_EQ(IceraFragmentCode(r.data()), BBMgr_ICERA::mphalnand_ECCCalculate(r.data(), 528));
    Bytes one(528, 0);
    one[527] = 0x01;  // odd parity at index 527; c = 01: checks 0 and 2 and 3
    EXPECT_EQ((527u << 4) | 0xD, BBMgr_ICERA::mphalnand_ECCCalculate(one.data(), 528));
}

// Defaults on both layouts: header copies 0-3 with each DUT's header page
// (checksum, device size, copy number, the four boot copies past its bad
// blocks) and bitmap page, codes in every fragment; boot copies skip from
// block 4, blocks 8-15 are not programmed, the file system from 16.
TEST_F(Icera, HeaderCopiesBootAndFileSystem) {
    const BadLists bad = {{{}, {5}, {4, 6, 20}, {17, 40}}};
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(64, 48, 8), SchemeGeometries::X16(64, 48, 8)}) {
        SCOPED_TRACE(g.name);
        const bool x16 = g.data_width == 16;
        SchemeFixture f(host, g);
        f.Build(152);
        f.MakeImage();
        for (u32 b = 8; b < 16; ++b) EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 16));
        ASSERT_FALSE(f.PowerUp(bad));
        const auto sockets = f.ProgramAll();
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(d + 1);
            const std::set<u32> badSet(bad[d].begin(), bad[d].end());
            for (u32 copy = 0; copy < 4; ++copy) {
                const Bytes h = Icera8BitLayout(sockets[d].pages.at({copy, 0}).data, x16);
                const IceraHeader hd = DecodeIceraHeader(h);
                EXPECT_TRUE(hd.checksumOk);
                EXPECT_EQ(64u, hd.devBlocks);
                EXPECT_EQ(copy, hd.copy);
                std::vector<u32> boot;
                for (u32 k = 0; k < 4; ++k) boot.push_back(SkipFrom(bad[d], 4 + k, 4));
                EXPECT_EQ(boot, hd.boot);
                EXPECT_TRUE(IceraCodesOk(h, g.MainBytes()));
                // The rest is the image's page.
                const Bytes img = Icera8BitLayout(f.ImagePage(copy, 0), x16);
                EXPECT_TRUE(std::equal(img.begin() + 4, img.begin() + 16, h.begin() + 4));
                EXPECT_TRUE(std::equal(img.begin() + 40, img.begin() + g.MainBytes(), h.begin() + 40));
                const Bytes m = Icera8BitLayout(sockets[d].pages.at({copy, 1}).data, x16);
                bool rest = false;
                EXPECT_EQ(badSet, DecodeIceraBitmap(m, g.MainBytes(), 64, &rest));
                EXPECT_TRUE(rest);
                EXPECT_TRUE(IceraCodesOk(m, g.MainBytes()));
                EXPECT_EQ(f.ImagePage(copy, 2), sockets[d].pages.at({copy, 2}).data);
            }
            for (u32 L = 4; L < 8; ++L) {
                EXPECT_EQ(L, sockets[d].pages.at({SkipFrom(bad[d], L, 4), 3}).logical_block);
            }
            for (u32 L = 16; L < 48; ++L) {
                EXPECT_EQ(L, sockets[d].pages.at({SkipFrom(bad[d], L, 16), 3}).logical_block);
            }
        }
    }
}

// The bitmaps written, read back in the table style: every DUT's blocks
// come back; a changed code byte on one DUT's copy gives answer 0, and so
// does an unprogrammed (erased) copy.
TEST_F(Icera, BitmapsReadBack) {
    const BadLists bad = {{{}, {5}, {4, 6, 20}, {17, 40}}};
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(64, 48, 8), SchemeGeometries::X16(64, 48, 8)}) {
        for (int damage = 0; damage < 3; ++damage) {
            SCOPED_TRACE(g.name + " damage " + std::to_string(damage));
            SchemeFixture f(host, g);
            f.Build(152);
            f.MakeImage();
            ASSERT_FALSE(f.PowerUp(bad));
            auto sockets = f.ProgramAll();
            if (damage == 1) sockets[2].pages.at({2, 1}).data[g.MainBytes() + 8 + 16] ^= 0x04;
            if (damage == 2) sockets[1].pages.erase({3, 1});
            std::vector<std::pair<int, int>> asked;
            std::vector<u8> info;
            const int r = RunTableDetection(f.scheme(), sockets, g, info, &asked);
            if (damage) {
                EXPECT_EQ(0, r);
                continue;
            }
            ASSERT_EQ(1, r);
            EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 1}, {3, 1}}), asked);
            std::vector<u8> want(64, 0);
            for (int d = 0; d < 4; ++d)
                for (u32 b : bad[d]) want[b] |= (u8)(1u << d);
            EXPECT_EQ(want, info);
        }
    }
}

// A bitmap bit past the device's last block is not taken as a block.
TEST_F(Icera, BitmapBitsPastTheDeviceEnd) {
    const SchemeGeometry g = SchemeGeometries::Large8(60, 48, 8);
    SchemeFixture f(host, g);
    f.Build(152);
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp({{{7}, {}, {}, {}}}));
    auto sockets = f.ProgramAll();
    for (u32 c = 0; c < 4; ++c) {
        Bytes& pg = sockets[0].pages.at({c, 1}).data;
        pg[7] |= 0x80;  // block 63
        for (u32 fr = 0; fr < 4; ++fr) {
            pg[2048 + 16 * fr + 8] = pg[2048 + 16 * fr + 9] = 0;
            const u16 code = IceraFragmentCode(&pg[528 * fr]);
            pg[2048 + 16 * fr + 8] = (u8)code;
            pg[2048 + 16 * fr + 9] = (u8)(code >> 8);
        }
    }
    std::vector<u8> info;
    ASSERT_EQ(1, RunTableDetection(f.scheme(), sockets, g, info));
    std::vector<u8> want(60, 0);
    want[7] = 1;
    EXPECT_EQ(want, info);
}

// A bad header block, for 152 and its 4-bit ECC variant 240: with no bad
// block allowed there the DUT fails; with one allowed the DUT passes and
// that block gets no page on it.
TEST_F(Icera, BadHeaderBlock) {
    const std::pair<u32, u32> rows[] = {{152, 0}, {152, 1}, {240, 0}, {240, 1}};  // id, allowed
    for (const auto& r : rows) {
        const u32 id = r.first, allowed = r.second;
        SCOPED_TRACE(std::to_string(id) + " allowed " + std::to_string(allowed));
        host.failures.clear();
        host.SetOption("ICERA: Max BB in Header Area", allowed);
        SchemeFixture f(host, SchemeGeometries::Large8(64, 48, 8));
        f.Build(id);
        f.MakeImage();
        EXPECT_EQ(allowed != 0, f.scheme()->BBMDisturbBlankCheck());
        EXPECT_FALSE(f.PowerUp({{{}, {2}, {}, {}}}));
        if (!allowed) {
            ASSERT_EQ(1u, host.failures.size());
            EXPECT_EQ(0x2, host.failures[0].dutMask);
            EXPECT_TRUE(LogHas(host,
                               "There are too many bad blocks(1) within header copy area on DUT3, only #0 BB allowed\n"));
            continue;
        }
        EXPECT_TRUE(host.failures.empty());
        const auto sockets = f.ProgramAll();
        for (u32 p = 0; p < 64; ++p) {
            EXPECT_EQ(0u, sockets[1].pages.count({2, p})) << p;
        }
        EXPECT_EQ(1u, sockets[0].pages.count({2, 5}));
    }
    ClearIcera();
}

// Two file-system partitions: each fills from its own start, blocks of no
// partition are not programmed, a partition's bad blocks beyond its reserve
// fail the DUT.
TEST_F(Icera, FileSystemPartitions) {
    host.SetOption("ICERA: Filesystem 1st Partition Blocks", 10);
    host.SetOption("ICERA: Filesystem 2nd Partition Start Block", 30);
    host.SetOption("ICERA: Filesystem 2nd Partition Blocks", 8);
    SchemeFixture f(host, SchemeGeometries::Large8(64, 48, 8));
    f.Build(152);
    f.MakeImage();
    auto* s = static_cast<BBMgr_ICERA*>(f.scheme());
    EXPECT_EQ(4u, s->m_FSMaxBB[0]);  // 30 - (16 + 10)
    EXPECT_EQ(8u, s->m_FSMaxBB[1]);
    for (u32 b : {26u, 29u, 38u, 47u}) EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
    for (u32 b : {16u, 25u, 30u, 37u}) EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
    EXPECT_FALSE(f.PowerUp({{{17}, {30, 31}, {16, 18, 19, 20, 21}, {}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(0x4, host.failures[0].dutMask);
    EXPECT_TRUE(LogHas(host, "There are too many bad blocks(5) within FS partition(0) on DUT2, only #4 BB allowed\n"));
    u32 phys[4];
    f.scheme()->BlockNumTranslate(30, phys);
    EXPECT_EQ(30u, phys[0]);
    EXPECT_EQ(32u, phys[1]);
    f.scheme()->BlockNumTranslate(25, phys);
    EXPECT_EQ(26u, phys[0]);
    ClearIcera();
}

// The header, boot and partition limits, and the layouts refused, for both
// header-copy schemes.
TEST_F(Icera, Limits) {
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, u32>> options;
        SchemeGeometry g;
        u32 errClass;
        const char* msg;
    } rows[] = {
        {"no header copy", {{"ICERA: Header Copies", 0}}, SchemeGeometries::Large8(64, 48, 8), ERR_ALGO_FAIL,
         "No header copy set!"},
        {"one header copy", {{"ICERA: Header Copies", 1}}, SchemeGeometries::Large8(64, 48, 8), ERR_ALGO_FAIL,
         "Too many BB allowed in header area!"},
        {"3 of 4 bad allowed", {{"ICERA: Max BB in Header Area", 3}}, SchemeGeometries::Large8(64, 48, 8),
         ERR_ALGO_FAIL, "Too many BB allowed in header area!"},
        {"2 of 4 bad allowed", {{"ICERA: Max BB in Header Area", 2}}, SchemeGeometries::Large8(64, 48, 8), 0,
         nullptr},
        {"boot copies past the file system", {{"ICERA: Boot Code Blocks", 4}}, SchemeGeometries::Large8(64, 48, 8),
         ERR_ALGO_FAIL, "Filesystem start block error"},
        {"boot copies just fit", {{"ICERA: Boot Code Blocks", 3}}, SchemeGeometries::Large8(64, 48, 8), 0, nullptr},
        {"boot blocks x copies wrapping", {{"ICERA: Boot Code Blocks", 0x80000000u}, {"ICERA: Boot Code Copies", 2}},
         SchemeGeometries::Large8(64, 48, 8), ERR_ALGO_FAIL, "Filesystem start block error"},
        {"file system past the device", {{"ICERA: Filesystem Start Block", 0xFFFFFFF0u}},
         SchemeGeometries::Large8(64, 48, 8), ERR_ALGO_FAIL, "Filesystem start block error"},
        {"partitions overlap",
         {{"ICERA: Filesystem 1st Partition Blocks", 10}, {"ICERA: Filesystem 2nd Partition Start Block", 20}},
         SchemeGeometries::Large8(64, 48, 8), ERR_ALGO_FAIL, "FS partition settings overlapped!"},
        {"bitmap past the main area", {}, SchemeGeometries::Small8(4104, 48, 8), ERR_ALGO_UNSUPPORTED, nullptr},
        {"bitmap fills the main area", {}, SchemeGeometries::Small8(4096, 48, 8), 0, nullptr},
    };
    // The header-copy variant with the 52-bit code (240) shares the limits.
    for (const Row& r : rows)
        for (u32 id : {152u, 240u}) {
            SCOPED_TRACE(std::string(r.name) + " " + std::to_string(id));
            ClearIcera();
            for (const auto& o : r.options) host.SetOption(o.first, o.second);
            SchemeFixture f(host, r.g);
            const HostError e = Raised([&] { f.Build(id); });
            EXPECT_EQ(r.errClass, e.errClass) << e.msg;
            if (r.msg) {
                EXPECT_EQ(r.msg, e.msg);
            }
        }
    ClearIcera();
}
