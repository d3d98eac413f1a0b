// Scheme 11 "File System style" through the scheme interface: the
// replacements from the reserved block area, the map in block 0 page 0 in
// the byte order host setting 8 asks for, and the checks.
#include "tests/bbm_schemes/tables/relocation/RelocTestUtil.h"

using namespace reloc_test;

namespace {

constexpr u32 kFs = 11;

class FileSystemStyle : public LmTestEnv {
protected:
    Bytes Page0(SchemeFixture& f, int dut, BadBlockMgr::DATA_MODE_E* modeOut = nullptr) {
        ImagePageInfo slice = f.WholeSlice();
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        f.scheme()->PageDataGet(0, 0, mode, data, slice);
        if (modeOut) *modeOut = mode;
        return Bytes(data[dut], data[dut] + f.geometry().PageBytes());
    }
};

struct FsCase {
    const char* name;
    std::vector<u32> bad;
    std::vector<std::pair<u32, u32>> map;  // {bad, replacement}
    Bytes head;                            // map bytes 8.. on an 8-bit part
};

}  // namespace

// Known lists on a 4096-block device with the limit 80 (the
// reserved block area starts at 4016).
TEST_F(FileSystemStyle, KnownListsGiveTheirMaps) {
    const std::vector<FsCase> cases = {
        {"no bad blocks", {}, {}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"10 and 4017", {10, 4017}, {{10, 4016}, {4017, 4018}}, {0x0A, 0x00, 0xB0, 0x0F, 0xB1, 0x0F, 0xB2, 0x0F}},
        {"4016 and 4017", {4016, 4017}, {{4016, 4018}, {4017, 4019}}, {0xB0, 0x0F, 0xB2, 0x0F, 0xB1, 0x0F, 0xB3, 0x0F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture f(host, SchemeGeometries::Large8(4096, 8, 80));
        f.Build(kFs);
        f.MakeImage();
        ASSERT_FALSE(f.PowerUp({{c.bad, {}, {}, {}}}));
        BadBlockMgr::DATA_MODE_E mode;
        const Bytes pg = Page0(f, 0, &mode);
        EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
        const Bytes img = f.ImagePage(0, 0);
        EXPECT_TRUE(std::equal(img.begin(), img.begin() + 8, pg.begin())) << "the image's first 8 bytes";
        EXPECT_EQ(c.head, Bytes(pg.begin() + 8, pg.begin() + 8 + (long)c.head.size()));
        bool rest = false;
        EXPECT_EQ(c.map, DecodeFsMap(pg, false, &rest));
        EXPECT_TRUE(rest);
        for (const auto& m : c.map) {
            u32 phys[4];
            f.scheme()->BlockNumTranslate(m.first, phys);
            EXPECT_EQ(m.second, phys[0]);
            EXPECT_EQ(m.first < 4016 ? m.first : m.first + 80, phys[1]);
        }
        EXPECT_EQ(8u, f.scheme()->NumBlocksProgGet());
    }
}

// On the x16 part the map's 16-bit values are stored most significant byte
// first when the host does not swap the image words (setting 8 = 0), least
// significant byte first when it does.
TEST_F(FileSystemStyle, X16ByteOrderFollowsHostSetting8) {
    for (int swap : {0, 1}) {
        SCOPED_TRACE(swap);
        host.SetHostFlag(HOST_FLAG_BYTE_SWAP, swap);
        SchemeFixture f(host, SchemeGeometries::X16(4096, 8, 80));
        f.Build(kFs);
        f.MakeImage();
        ASSERT_FALSE(f.PowerUp({{{10}, {}, {}, {}}}));
        const Bytes pg = Page0(f, 0);
        const Bytes want = swap ? Bytes{0x0A, 0x00, 0xB0, 0x0F} : Bytes{0x00, 0x0A, 0x0F, 0xB0};
        EXPECT_EQ(want, Bytes(pg.begin() + 8, pg.begin() + 12));
        bool rest = false;
        EXPECT_EQ((std::vector<std::pair<u32, u32>>{{10, 4016}}), DecodeFsMap(pg, swap == 0, &rest));
        EXPECT_TRUE(rest);
    }
}

// A reserve full of bad blocks pushes a replacement past the device end:
// that socket fails (operation 6) and keeps its numbers; the others go on.
// Block 0 bad fails the socket twice: the base's required-good check and
// the map's own.
TEST_F(FileSystemStyle, SocketFailures) {
    SchemeFixture f(host, SchemeGeometries::Large8(32, 24, 4));
    f.Build(kFs);
    f.MakeImage();
    EXPECT_FALSE(f.PowerUp({{{5}, {28, 29, 30, 31}, {0}, {}}}));
    EXPECT_TRUE(LogHas(host, "Replacement block 32 of bad block 28 exceeds device size on DUT2."));
    EXPECT_TRUE(LogHas(host, "Block 0 is bad on Skt2"));
    EXPECT_TRUE(LogHas(host, "Block 0 for map table is bad on DUT3."));
    ASSERT_EQ(3u, host.failures.size());
    EXPECT_EQ(0x04, host.failures[0].dutMask);  // base check first
    EXPECT_EQ(1, host.failures[0].expected);
    EXPECT_EQ(0x02, host.failures[1].dutMask);
    EXPECT_EQ(AlgorithmTypes::READ, host.failures[1].op);
    EXPECT_EQ(1, host.failures[1].expected);
    EXPECT_EQ(0x04, host.failures[2].dutMask);
    EXPECT_EQ(AlgorithmTypes::READ, host.failures[2].op);
    EXPECT_EQ(0, host.failures[2].expected);
    u32 phys[4];
    f.scheme()->BlockNumTranslate(5, phys);
    EXPECT_EQ(28u, phys[0]);
    EXPECT_EQ(5u, phys[1]);

    host.SetDutFailAnswer(0);
    host.failures.clear();
    EXPECT_TRUE(f.PowerUp({{{}, {28, 29, 30, 31}, {}, {}}}));
}

TEST_F(FileSystemStyle, InitializeTextsAndChecks) {
    {
        SchemeFixture f(host, SchemeGeometries::Large8(32, 24, 4));
        f.Build(kFs);
        EXPECT_TRUE(LogHas(host, "No image page get.\n"));
        EXPECT_TRUE(LogHas(host, "m_usRBAStartNo=28, m_usRBABlkAmount=4"));
        EXPECT_TRUE(LogHas(host, "m_usUBAStartNo=0"));
        EXPECT_TRUE(LogHas(host, "Max user data size = 3784704 bytes"));
    }
    SchemeFixture big(host, SchemeGeometries::Large8(32, 33, 4));
    EXPECT_HOST_ERROR(big.Build(kFs), ERR_ALGO_FAIL, "Image blks exceed device blks");
    host.SetParam(18, "3784705");
    SchemeFixture user(host, SchemeGeometries::Large8(32, 24, 4));
    EXPECT_HOST_ERROR(user.Build(kFs), ERR_USER_DATA_SIZE,
                       "User data image size exceeds maximum available size (3784705 bytes provided, 3784704 bytes max)");
}

TEST_F(FileSystemStyle, HostMemoryRefused) {
    host.FailHostMemAfter(1);
    SchemeFixture mem(host, SchemeGeometries::Large8(32, 24, 4));
    EXPECT_HOST_ERROR(mem.Build(kFs), ERR_ALGO_FAIL, "Allocation of FS map Failed.");
}
