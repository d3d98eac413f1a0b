// Scheme 237 "Skip MPF BTSS" through the scheme interface: the CRC-16, the
// table and status pages of block 0 decoded by an independent reader (CRC
// recomputed bit by bit, BCH parity by the code's encoder), the partition
// walk per DUT, block 0 kept where no partition covers it, and the option,
// work-space and geometry limits.
#include "bbm_schemes/tables/BBMgr_Skip_MPF_BTSS.h"
#include "ecc/CRC16.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/bbm_schemes/tables/BootAreaPages.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"
#include "tests/ecc/EccOracle.h"

using namespace tables_test;
using PartModel::Part;

namespace {

typedef std::vector<u8> Bytes;

class Btss : public LmTestEnv {
protected:
    void SetParts(const std::vector<Part>& parts) {
        PartModel::SetQmp(host, parts);
        for (u32 n = 1; n <= 16; ++n) host.SetOption("QMP Partition " + std::to_string(n) + " Attribute", n);
    }
};

}  // namespace

TEST_F(Btss, RegistrationAndCrc) {
    ExpectRegistryRow(237, "Skip MPF BTSS", "..\\BBMgr_Skip_MPF_BTSS", &BBMgr_MPF_BTTS::Construct);
    const Bytes empty = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00};
    EXPECT_EQ(0xF734, Crc16MsbUpdate(0x4F4E, empty.data(), 6));
    EXPECT_EQ(0x34F7, BBMgr_MPF_BTTS::CalcCRC(empty.data(), 6));
    const char* digits = "123456789";
    EXPECT_EQ(0x2771, Crc16MsbUpdate(0x4F4E, (const u8*)digits, 9));
    EXPECT_EQ(0x4F4E, Crc16MsbUpdate(0x4F4E, nullptr, 0));
    const Bytes r = oracle::RandomBytes(300, 237);
    EXPECT_EQ(RefCrc(r.data(), r.size()), Crc16MsbUpdate(0x4F4E, r.data(), (u32)r.size()));
}

// Four DUTs with different bad blocks on both 2112-byte layouts: block 0's
// pages 0-2 carry each DUT's table, page 3 its status page, pages 4 on the
// image; every partition's data lands where its own skip puts it.
TEST_F(Btss, TablePagesAndPartitionWalk) {
    const std::vector<Part> parts = {{0, 19, 16}, {20, 47, 24}};
    const BadLists bad = {{{}, {3}, {5, 21, 22}, {10, 11, 12, 30, 33}}};
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(64, 48, 8), SchemeGeometries::X16(64, 48, 8)}) {
        SCOPED_TRACE(g.name);
        SetParts(parts);
        SchemeFixture f(host, g);
        f.Build(237);
        f.MakeImage();
        std::set<u32> sel = PartModel::DataBlocks(parts);
        PartModel::ExpectSelection(host, 64, sel);
        ASSERT_FALSE(f.PowerUp(bad));
        const auto sockets = f.ProgramAll();
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(d + 1);
            const Bytes& t = sockets[d].pages.at({0, 0}).data;
            const BtssPages p = DecodeBtss(t, sockets[d].pages.at({0, 3}).data);
            EXPECT_TRUE(p.ok) << p.why;
            EXPECT_EQ(bad[d], p.table);
            EXPECT_EQ(t, sockets[d].pages.at({0, 1}).data);
            EXPECT_EQ(t, sockets[d].pages.at({0, 2}).data);
            EXPECT_EQ(f.ImagePage(0, 4), sockets[d].pages.at({0, 4}).data);
            const std::vector<u32> map = PartModel::Map(64, parts, bad[d]);
            for (u32 L : sel) {
                if (L == 0) continue;
                ASSERT_EQ(f.ImagePage(L, 7), sockets[d].pages.at({map[L], 7}).data) << "logical " << L;
            }
            size_t want = 64 * (sel.size());
            EXPECT_EQ(want, sockets[d].pages.size());
        }
    }
}

// No partition covers block 0: it is still selected, stays at physical
// block 0 on every DUT and carries the table pages.
TEST_F(Btss, Block0OutsideThePartitions) {
    SetParts({{4, 40, 30}});
    SchemeFixture f(host, SchemeGeometries::Large8(64, 48, 8));
    f.Build(237);
    f.MakeImage();
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 0));
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 1));
    ASSERT_FALSE(f.PowerUp({{{}, {7}, {}, {9, 10}}}));
    const auto sockets = f.ProgramAll();
    for (int d = 0; d < 4; ++d) {
        const BtssPages p = DecodeBtss(sockets[d].pages.at({0, 0}).data, sockets[d].pages.at({0, 3}).data);
        EXPECT_TRUE(p.ok) << d << " " << p.why;
        EXPECT_EQ(f.ImagePage(0, 5), sockets[d].pages.at({0, 5}).data);
    }
    const Bytes& t = sockets[0].pages.at({0, 0}).data;
    EXPECT_EQ((Bytes{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7, 0xFF}), Bytes(t.begin(), t.begin() + 9));
}

// A partition short of good blocks fails that DUT alone; the others keep
// their layout.
TEST_F(Btss, ShortPartitionFailsItsDut) {
    SetParts({{0, 19, 16}, {20, 47, 24}});
    SchemeFixture f(host, SchemeGeometries::Large8(64, 48, 8));
    f.Build(237);
    f.MakeImage();
    EXPECT_FALSE(f.PowerUp({{{}, {21, 22, 23, 24, 25}, {}, {}}}));
    EXPECT_EQ(std::vector<u8>{0x2}, PartModel::ReadFailMasks(host));
    EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 1 on DUT3 \n"));
    const auto sockets = f.ProgramAll();
    EXPECT_EQ(f.ImagePage(20, 0), sockets[0].pages.at({20, 0}).data);
}

// Geometries, a table longer than the page, a missing attribute and a
// small work space refused at Initialize (the partition tables: with 261).
TEST_F(Btss, Refusals) {
    struct Row {
        const char* name;
        std::vector<Part> parts;
        SchemeGeometry g;
        u32 errClass;
        const char* msg;
    } rows[] = {
        {"512-byte pages", {{0, 9, 5}}, SchemeGeometries::Small8(64, 48, 8), ERR_ALGO_UNSUPPORTED,
         "Pages of 512 + 16 bytes, 32 per block, 64 blocks: the table pages need 2048 + 64 bytes, 4 pages and at "
         "most 65536 blocks."},
        {"more than 65536 blocks", {{0, 9, 5}}, SchemeGeometries::Large8(65537, 48, 8), ERR_ALGO_UNSUPPORTED,
         "Pages of 2048 + 64 bytes, 64 per block, 65537 blocks: the table pages need 2048 + 64 bytes, 4 pages and "
         "at most 65536 blocks."},
        {"table longer than the page", {{0, 9, 5}}, SchemeGeometries::Large8(2048, 48, 1021), ERR_ALGO_UNSUPPORTED,
         "BB: max allowed 1021: the table page holds at most 1020 bad blocks."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetParts(r.parts);
        SchemeFixture f(host, r.g);
        EXPECT_HOST_ERROR(f.Build(237), r.errClass, r.msg);
    }
    SetParts({{0, 9, 5}});
    host.ClearOption("QMP Partition 3 Attribute");
    {
        SchemeFixture f(host, SchemeGeometries::Large8(64, 48, 8));
        EXPECT_HOST_ERROR(f.Build(237), ERR_ALGO_FAIL, "Missing parameter: QMP Partition 3 Attribute");
    }
    SetParts({{0, 9, 5}});
    host.SetWorkSpace(16895);
    {
        SchemeFixture f(host, SchemeGeometries::Large8(64, 48, 8));
        EXPECT_HOST_ERROR(f.Build(237), ERR_CHECK_DATABASE, "Work Space not large enough, check Database !!!");
    }
    host.SetWorkSpace(16896);
    SchemeFixture f(host, SchemeGeometries::Large8(64, 48, 8));
    f.Build(237);
}
