// Scheme 118 "Pantech Bad Block Management" through the scheme interface:
// the sector code, the three regions' skips and padding, the system block
// of each socket read back with the format's reader, the options and
// geometries refused, and a socket failed alone for its own bad blocks.
#include <algorithm>
#include <cstring>

#include "bbm_schemes/vendor_fs/BBMgr_PantechH9_Skip.h"
#include "tests/bbm_schemes/vendor_fs/PantechSysReader.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"

using namespace pantech_test;

namespace {

const char* const kBoot = "Pantech_Skip: Boot and DMSS Size (in blocks)";
const char* const kData1 = "Pantech_Skip: Data 1 Size (in blocks)";
const char* const kData2 = "Pantech_Skip: Data 2 Size (in blocks)";

// 2048 blocks of eight pages (the system block's eight pages).
SchemeGeometry Geo(u32 img = 1030, u32 bad_max = 8) {
    SchemeGeometry g = SchemeGeometries::Large8(2048, img, bad_max);
    g.pages_per_block = 8;
    return g;
}

class Pantech : public VendorFsTest {
protected:
    void Options(u32 boot, u32 d1, u32 d2) {
        host.SetOption(kBoot, boot);
        host.SetOption(kData1, d1);
        host.SetOption(kData2, d2);
    }
    static BBMgr_PantechH9_Skip* Scheme(SchemeFixture& f) { return static_cast<BBMgr_PantechH9_Skip*>(f.scheme()); }
    // Every DUT's block for logical block L (padding blocks raise).
    static std::array<u32, 4> Translate(SchemeFixture& f, u32 L) {
        std::array<u32, 4> p{};
        f.scheme()->BlockNumTranslate(L, p.data());
        return p;
    }
    SysBlock Sys(SchemeFixture& f, int d) {
        std::vector<Bytes> pages;
        for (u32 p = 0; p < 8; ++p) pages.push_back(f.DeliveredPages(0, p)[d]);
        return ReadSysBlock(pages);
    }
};

}  // namespace

TEST_F(Pantech, Registered) {
    ExpectRegistryRow(118, "Pantech Bad Block Management", "..\\BBMgr_PantechH9_Skip",
                      &BBMgr_PantechH9_Skip::Construct);
}

TEST_F(Pantech, SectorCode) {
    Options(10, 10, 10);
    SchemeFixture& f = Make(Geo());
    f.Build(118);
    u8 p[8];
    const Bytes zero(520, 0x00), ff(520, 0xFF);
    Scheme(f)->shm_gen_ecc520(zero.data(), p);
    EXPECT_EQ(Bytes(8, 0x00), Bytes(p, p + 8));
    Scheme(f)->shm_gen_ecc520(ff.data(), p);
    EXPECT_EQ((Bytes{0x0A, 0xDD, 0xC5, 0xF4, 0x61, 0x41, 0xF2, 0xCB}), Bytes(p, p + 8));
    u32 x = 3;
    for (int round = 0; round < 8; ++round) {
        Bytes sec(528);
        for (auto& b : sec) {
            x = x * 1103515245u + 12345u;
            b = (u8)(x >> 16);
        }
        Scheme(f)->shm_gen_ecc520(sec.data(), sec.data() + 520);
        EXPECT_TRUE(SectorParityOk(sec.data())) << round;
    }
}

// Skips inside each region, what each table records, the padding between
// the regions' data, and the system block's fixed fields.
TEST_F(Pantech, RegionsTablesAndSystemBlock) {
    Options(100, 20, 6);
    SchemeFixture& f = Make(Geo());
    f.Build(118);
    EXPECT_EQ(1030u, f.scheme()->NumBlocksProgGet());
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 100));
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 383));
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 99));
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 403));
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 404));
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 1029));
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 1030));
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 2046));
    ASSERT_FALSE(f.PowerUp({{{5, 6, 200, 400}, {}, {384, 1024}, {1, 1027}}}));
    struct Move {
        int d;
        u32 logical, physical;
    };
    for (const Move& m : std::vector<Move>{{0, 4, 4},
                                           {0, 5, 7},
                                           {0, 99, 101},
                                           {0, 384, 384},
                                           {0, 400, 401},
                                           {1, 1029, 1029},
                                           {2, 384, 385},
                                           {2, 1024, 1025},
                                           {3, 0, 0},
                                           {3, 1, 2},
                                           {3, 1026, 1026},
                                           {3, 1027, 1028}})
        EXPECT_EQ(m.physical, Translate(f, m.logical)[m.d]) << "DUT " << m.d + 1 << " logical " << m.logical;
    u32 phys[4];
    EXPECT_HOST_ERROR(f.scheme()->BlockNumTranslate(100, phys), ERR_ALGO_FAIL,
                      "A bad block (unused) padding sector is being translated.");

    struct Tables {
        int d;
        std::vector<u32> t[3];
    };
    for (const Tables& want : std::vector<Tables>{{0, {{5, 6}, {400}, {}}},
                                                  {1, {{}, {}, {}}},
                                                  {2, {{}, {384}, {1024}}},
                                                  {3, {{1}, {}, {1027}}}}) {
        SCOPED_TRACE("DUT " + std::to_string(want.d + 1));
        const SysBlock s = Sys(f, want.d);
        EXPECT_TRUE(s.parityOk);
        EXPECT_TRUE(s.spareFilled);
        for (u32 m = 0; m < 3; ++m) {
            bool ok = false;
            EXPECT_EQ(want.t[m], Table(s, m, &ok)) << "table " << m;
            EXPECT_TRUE(ok) << "table " << m;
        }
        const std::string ver = "OKNFS_SYS_FAT_100S";
        EXPECT_EQ(ver, std::string((const char*)s.bytes.data()));
        EXPECT_EQ(ver, std::string((const char*)s.bytes.data() + 0x3E00));
        EXPECT_EQ(0xFF, s.bytes[ver.size() + 1]);
        const std::vector<std::pair<u32, u32>> fields = {
            {0x200, 3},       {0x204, 13},     {0x208, 11},     {0x210, 0x00010001}, {0x214, 16},
            {0x218, 6128},    {0x2B4, 0x10001}, {0x2B8, 6144},  {0x2BC, 10240},      {0x358, 0x10001},
            {0x35C, 16384},   {0x360, 16384},  {0x20C, 0xFFFFFFFF}};
        for (const auto& fl : fields) EXPECT_EQ(fl.second, Le32(s.bytes, fl.first)) << std::hex << fl.first;
    }
    // The bytes as they lie on page 0: reversed 4-byte groups.
    const Bytes p0 = f.DeliveredPages(0, 0)[0];
    EXPECT_EQ((Bytes{0x46, 0x4E, 0x4B, 0x4F, 0x59, 0x53, 0x5F, 0x53}), Bytes(p0.begin(), p0.begin() + 8));
    EXPECT_EQ((Bytes{0, 0, 0, 3}), Bytes(p0.begin() + 528, p0.begin() + 532));
    // Table 0's first entry, 5 * 16, on page 1 at system-block offset 0xA0C.
    const Bytes p1 = f.DeliveredPages(0, 1)[0];
    const size_t at = 528 * ((0xA0C - 2048) / 512) + (0xA0C - 2048) % 512;
    EXPECT_EQ((Bytes{0, 0, 0, 0x50}), Bytes(p1.begin() + (long)at, p1.begin() + (long)at + 4));
    // Other pages of block 0 and every other block come from the image.
    EXPECT_EQ(f.ImagePage(1, 3), f.DeliveredPages(1, 3)[0]);
}

// A region that its socket's bad blocks overrun fails that socket alone;
// the others keep their maps and system pages.
TEST_F(Pantech, SocketWithTooManyBadBlocksForARegion) {
    SetActiveDuts(host, 0xF);
    Options(382, 20, 6);
    SchemeFixture& f = Make(Geo());
    f.Build(118);
    ASSERT_FALSE(f.PowerUp({{{}, {10, 11, 12}, {10, 11}, {}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(2u, host.failures[0].dutMask);
    EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
    EXPECT_EQ(0u, host.failures[0].address);
    EXPECT_EQ(1u, host.failures[0].expected);
    EXPECT_EQ("Device Block in block map exceeds device FS start.", host.eventLog.back());
    const auto pages = f.DeliveredPages(0, 0);
    EXPECT_TRUE(pages[1].empty());
    EXPECT_FALSE(pages[2].empty());
    EXPECT_EQ(383u, Translate(f, 381)[2]);
    bool ok = false;
    EXPECT_EQ((std::vector<u32>{10, 11}), Table(Sys(f, 2), 0, &ok));

    // Too many bad blocks on a socket and the host stops the job: nothing
    // is built and the answer says so.
    host.SetDutFailAnswer(0);
    EXPECT_TRUE(f.PowerUp({{{}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, {}}}));
    EXPECT_TRUE(f.DeliveredPages(0, 0)[0].empty());
}

TEST_F(Pantech, RefusedOptionsAndGeometries) {
    struct Row {
        const char* name;
        SchemeGeometry g;
        std::vector<std::pair<const char*, u32>> opts;  // 0xFFFFFFFF: missing
        u32 cls;
        std::string text;
    };
    SchemeGeometry fewBlocks = Geo();
    fewBlocks.dev_blocks = 2047;
    fewBlocks.img_blocks = 1000;
    SchemeGeometry fewPages = Geo();
    fewPages.pages_per_block = 4;
    const std::vector<Row> rows = {
        {"boot region", Geo(), {{kBoot, 385}, {kData1, 1}, {kData2, 1}}, ERR_ALGO_FAIL,
         "Too many bytes in Boot and DMSS Code"},
        {"data 1", Geo(), {{kBoot, 384}, {kData1, 641}, {kData2, 1}}, ERR_ALGO_FAIL, "Data 1 Size too large"},
        {"data 2", Geo(), {{kBoot, 1}, {kData1, 640}, {kData2, 1024}}, ERR_ALGO_FAIL, "Data 2 Size too large"},
        {"boot missing", Geo(), {{kData1, 1}, {kData2, 1}}, ERR_ALGO_FAIL, std::string("Missing parameter: ") + kBoot},
        {"data 1 missing", Geo(), {{kBoot, 1}, {kData2, 1}}, ERR_ALGO_FAIL,
         std::string("Missing parameter: ") + kData1},
        {"data 2 missing", Geo(), {{kBoot, 1}, {kData1, 1}}, ERR_ALGO_FAIL,
         std::string("Missing parameter: ") + kData2},
        {"small pages", SchemeGeometries::Small8(2048, 1030, 8), {{kBoot, 1}, {kData1, 1}, {kData2, 1}},
         ERR_ALGO_UNSUPPORTED,
         "Pantech layout needs 2048 + 64-byte pages, 8 pages per block and 2048 blocks, not 512 + 16, 32, 2048"},
        {"x16 of 2048 + 64 bytes is fine but 2047 blocks", fewBlocks, {{kBoot, 1}, {kData1, 1}, {kData2, 1}},
         ERR_ALGO_UNSUPPORTED,
         "Pantech layout needs 2048 + 64-byte pages, 8 pages per block and 2048 blocks, not 2048 + 64, 8, 2047"},
        {"four pages per block", fewPages, {{kBoot, 1}, {kData1, 1}, {kData2, 1}}, ERR_ALGO_UNSUPPORTED,
         "Pantech layout needs 2048 + 64-byte pages, 8 pages per block and 2048 blocks, not 2048 + 64, 4, 2048"},
        {"table room", Geo(1030, 508), {{kBoot, 1}, {kData1, 1}, {kData2, 1}}, ERR_ALGO_UNSUPPORTED,
         "Bad block tables hold 507 entries, not the maximum of 508 bad blocks"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const char* n : {kBoot, kData1, kData2}) host.ClearOption(n);
        for (const auto& o : r.opts) host.SetOption(o.first, o.second);
        const size_t mem = host.HostMemOutstanding();
        SchemeFixture& f = Make(r.g, false);
        EXPECT_HOST_ERROR(f.Build(118), r.cls, r.text.c_str());
        EXPECT_EQ(mem, host.HostMemOutstanding());
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 500)) << "nothing deselected";
    }
    Options(384, 640, 1023);
    SchemeFixture& f = Make(SchemeGeometries::X16(2048, 1030, 507), false);
    EXPECT_NO_THROW(f.Build(118));
}

// Each of the twelve buffers (maps, system blocks, page images of the four
// sockets) refused in turn.
TEST_F(Pantech, RefusedHostMemory) {
    Options(12, 8, 5);
    ExpectEachAllocRefused(118, Geo(), 1, 12, "Malloc is not successful.");
}
