// Scheme 240 "BBM ICERA 4bit ECC" through the scheme interface: the 52-bit
// parity of each chunk (checked by polynomial division), the header with the
// boot area's last block, the bitmap pages read back in the table style,
// damaged copies that fail the parity check, and the option limits.
#include <random>

#include "bbm_schemes/tables/BBMgr_ICERA_4bitECC.h"
#include "tests/bbm_schemes/tables/IceraPages.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"
#include "tests/support/SkipModel.h"

using namespace tables_test;

namespace {

typedef std::vector<u8> Bytes;

const char* const kIceraOptions[] = {
    "ICERA: Header Copies", "ICERA: Boot Code Blocks", "ICERA: Boot Code Copies", "ICERA: Filesystem Start Block",
    "ICERA: Max BB in Header Area", "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks"};

class Icera4 : public LmTestEnv {
protected:
    void TearDown() override {
        for (const char* n : kIceraOptions) host.ClearOption(n);
        LmTestEnv::TearDown();
    }
};

u64 Parity(const Bytes& chunk) {
    std::vector<u32> words(chunk.size() / 4);
    for (size_t j = 0; j < words.size(); ++j) words[j] = GetLE32(&chunk[4 * j]);
    u32 p[2];
    BBMgr_ICERA_4bitECC::CalculateParity(words.data(), (u32)chunk.size(), p);
    return (u64)p[1] << 32 | p[0];
}

}  // namespace

TEST_F(Icera4, RegistrationChecksumAndParity) {
    ExpectRegistryRow(240, "BBM ICERA 4bit ECC", "..\\BBMgr_ICERA_4bitECC", &BBMgr_ICERA_4bitECC::Construct);
    const Bytes zeros(56, 0);
    EXPECT_EQ(0xFFFFFFFFu, BBMgr_ICERA::CalculateChecksumI4(zeros.data(), 56));
    const Bytes group = {0x01, 0x02, 0x03, 0x04};  // adds 0x020103, folded to 0x0103 | 0x02
    EXPECT_EQ(~0x0103u, BBMgr_ICERA::CalculateChecksumI4(group.data(), 4));
    const Bytes fold = {0x23, 0x01, 0x45, 0x00};  // 0x00012345 folds to 0x2345
    EXPECT_EQ(0xFFFFDCBAu, BBMgr_ICERA::CalculateChecksumI4(fold.data(), 4));

    EXPECT_EQ(0u, Parity(Bytes(528, 0)));
    for (u32 len : {528u, 520u}) {
        const Bytes r = oracle::RandomBytes(len, len);
        EXPECT_EQ(IceraParity4(r.data(), len), Parity(r)) << len;
    }
    // A single bit: the register after one feedback step, then shifted.
    Bytes one(528, 0);
    one[527] = 0x80;
    EXPECT_EQ(0x974798D860000ull, Parity(one));

    // On a 2112-byte page the last chunk (bytes 1584-2103) covers the first
    // three chunks' parity, so the chunks are coded in order.
    Bytes page = oracle::RandomBytes(2112, 9);
    BBMgr_ICERA_4bitECC::Calculate4bitECC(page.data(), 2048, 2112);
    EXPECT_TRUE(IceraParity4Ok(page, 2048));
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(0u, page[2048 + 16 * i + 15]) << "top byte of chunk " << i;
}

// Defaults on both layouts with different bad blocks per DUT: each header
// copy's header page (checksum, device size, copy, boot-copy starts, boot
// area end) and bitmap page, parity in every chunk, the image skipped past
// the bad blocks in the boot area and the file system.
TEST_F(Icera4, HeaderCopiesBootAndFileSystem) {
    const BadLists bad = {{{}, {5}, {4, 6, 20}, {7, 17, 40}}};
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(64, 48, 8), SchemeGeometries::X16(64, 48, 8)}) {
        SCOPED_TRACE(g.name);
        const bool x16 = g.data_width == 16;
        SchemeFixture f(host, g);
        f.Build(240);
        f.MakeImage();
        for (u32 b = 8; b < 16; ++b) EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
        ASSERT_FALSE(f.PowerUp(bad));
        const auto sockets = f.ProgramAll();
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(d + 1);
            for (u32 copy = 0; copy < 4; ++copy) {
                const Bytes h = Icera8BitLayout(sockets[d].pages.at({copy, 0}).data, x16);
                const IceraHeader hd = DecodeIceraHeader(h);
                EXPECT_TRUE(hd.checksumOk);
                EXPECT_EQ(64u, hd.devBlocks);
                EXPECT_EQ(copy, hd.copy);
                for (u32 k = 0; k < 4; ++k) EXPECT_EQ(RefSkip(bad[d], 4 + k, 4), hd.boot[k]) << k;
                EXPECT_EQ(RefSkip(bad[d], 7, 4), hd.bootEnd);
                EXPECT_TRUE(IceraParity4Ok(h, g.MainBytes()));
                const Bytes img = Icera8BitLayout(f.ImagePage(copy, 0), x16);
                EXPECT_TRUE(std::equal(img.begin() + 40, img.begin() + 56, h.begin() + 40));
                EXPECT_TRUE(std::equal(img.begin() + 60, img.begin() + g.MainBytes(), h.begin() + 60));
                const Bytes m = Icera8BitLayout(sockets[d].pages.at({copy, 1}).data, x16);
                bool rest = false;
                EXPECT_EQ(std::set<u32>(bad[d].begin(), bad[d].end()), DecodeIceraBitmap(m, g.MainBytes(), 64, &rest, 8));
                EXPECT_TRUE(rest);
                EXPECT_TRUE(IceraParity4Ok(m, g.MainBytes()));
            }
            for (u32 L = 4; L < 8; ++L) EXPECT_EQ(L, sockets[d].pages.at({RefSkip(bad[d], L, 4), 3}).logical_block);
            for (u32 L = 16; L < 48; ++L)
                EXPECT_EQ(L, sockets[d].pages.at({RefSkip(bad[d], L, 16), 3}).logical_block);
        }
    }
}

// The bitmaps read back recover every DUT's bad blocks; one flipped bit in a
// copy's page (main data or parity) fails the parity check, so detection
// answers no table and falls back as its options say.
TEST_F(Icera4, BitmapsReadBackAndDamagedCopies) {
    const BadLists bad = {{{}, {5}, {4, 6, 20}, {17, 40}}};
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(64, 48, 8), SchemeGeometries::X16(64, 48, 8)}) {
        for (u32 flip : {0u, 3u, 600u, 2048u + 8u, 2048u + 56u + 6u}) {
            SCOPED_TRACE(g.name + " flip " + std::to_string(flip));
            SchemeFixture f(host, g);
            f.Build(240);
            f.MakeImage();
            ASSERT_FALSE(f.PowerUp(bad));
            auto sockets = f.ProgramAll();
            if (flip) sockets[2].pages.at({1, 1}).data[flip] ^= 0x10;
            std::vector<u8> info;
            const int r = RunTableDetection(f.scheme(), sockets, g, info);
            if (flip) {
                EXPECT_EQ(0, r);
                continue;
            }
            ASSERT_EQ(1, r);
            std::vector<u8> want(64, 0);
            for (int d = 0; d < 4; ++d)
                for (u32 b : bad[d]) want[b] |= (u8)(1u << d);
            EXPECT_EQ(want, info);
        }
    }
}

// Pages read back at random: random bitmaps with their parity recomputed
// are taken, bits past the device's end ignored; random parity damage is
// refused. Never a block outside the device.
TEST_F(Icera4, RandomReadBackPages) {
    const SchemeGeometry g = SchemeGeometries::Large8(60, 48, 8);
    std::mt19937 rng(240);
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        SchemeFixture f(host, g);
        f.Build(240);
        f.MakeImage();
        ASSERT_FALSE(f.PowerUp({}));
        auto sockets = f.ProgramAll();
        const bool damage = run % 2 == 1;
        for (int d = 0; d < 4; ++d)
            for (u32 c = 0; c < 4; ++c) {
                Bytes& pg = sockets[d].pages.at({c, 1}).data;
                for (u32 i = 0; i < 2048; ++i) pg[i] = (u8)rng();
                BBMgr_ICERA_4bitECC::Calculate4bitECC(pg.data(), 2048, 2112);
                if (damage && d == run % 4 && c == 3) pg[2048 + 16 * (rng() % 4) + 8 + rng() % 7] ^= 1;
            }
        // The blocks of every copy, as the read-back merges them.
        std::vector<u8> merged(60, 0);
        for (int d = 0; d < 4; ++d)
            for (u32 c = 0; c < 4; ++c)
                for (u32 b = 0; b < 60; ++b)
                    if ((sockets[d].pages.at({c, 1}).data[b / 8] >> (b % 8)) & 1) merged[b] |= (u8)(1u << d);
        std::vector<u8> info;
        const int r = RunTableDetection(f.scheme(), sockets, g, info);
        if (damage) {
            EXPECT_EQ(0, r);
        } else {
            ASSERT_EQ(1, r);
            EXPECT_EQ(merged, info);
        }
    }
}

// The limits this scheme is tested for beside those it shares with scheme
// 152 (in its tests); every refusal names this scheme's file.
TEST_F(Icera4, Limits) {
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, u32>> options;
        SchemeGeometry g;
        u32 errClass;
        const char* msg;
    } rows[] = {
        {"two copies, one bad allowed", {{"ICERA: Header Copies", 2}, {"ICERA: Max BB in Header Area", 1}},
         SchemeGeometries::Large8(64, 48, 8), ERR_ALGO_FAIL, "Too many BB allowed in header area!"},
        {"two copies", {{"ICERA: Header Copies", 2}}, SchemeGeometries::Large8(64, 48, 8), 0, nullptr},
        {"file system inside the boot copies", {{"ICERA: Filesystem Start Block", 7}},
         SchemeGeometries::Large8(64, 48, 8), ERR_ALGO_FAIL, "Filesystem start block error"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const char* n : kIceraOptions) host.ClearOption(n);
        for (const auto& o : r.options) host.SetOption(o.first, o.second);
        SchemeFixture f(host, r.g);
        const HostError e = Raised([&] { f.Build(240); });
        EXPECT_EQ(r.errClass, e.errClass) << e.msg;
        if (r.msg) {
            EXPECT_EQ(r.msg, e.msg);
        }
        if (r.errClass) {
            EXPECT_EQ("..\\BBMgr_ICERA_4bitECC", e.file);
        }
    }
}

// Too many bad blocks in the boot area or a partition fails that DUT alone.
TEST_F(Icera4, AreaShortOfGoodBlocksFailsItsDut) {
    host.SetOption("ICERA: Filesystem 1st Partition Blocks", 10);
    host.SetOption("ICERA: Filesystem 2nd Partition Start Block", 30);
    SchemeFixture f(host, SchemeGeometries::Large8(64, 48, 12));
    f.Build(240);
    f.MakeImage();
    EXPECT_FALSE(f.PowerUp({{{4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, {16, 17, 18, 19, 20}, {6}}}));
    ASSERT_EQ(2u, host.failures.size());
    EXPECT_EQ(0x1, host.failures[0].dutMask);
    EXPECT_EQ(0x4, host.failures[1].dutMask);
    EXPECT_TRUE(LogHas(host, "There are too many bad blocks(9) within boot code copy area on DUT4, only #8 BB allowed\n"));
    EXPECT_TRUE(LogHas(host, "There are too many bad blocks(5) within FS partition(0) on DUT2, only #4 BB allowed\n"));
}
