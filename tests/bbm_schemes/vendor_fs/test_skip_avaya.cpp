// Scheme 267 "Skip Avaya" through the scheme interface: the boot directory
// of each socket read back with the format's reader (offsets, sizes and
// extents from each socket's skip, names, the spare marker and parity), the
// program selection, the partition options refused and a socket failed
// alone when its partitions pass the device end.
#include <string>

#include "bbm_schemes/vendor_fs/BBMgr_Skip_Avaya.h"
#include "tests/bbm_schemes/vendor_fs/AvayaDirReader.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"

using namespace avaya_test;

namespace {

struct Part {
    u32 start, end, length;
};
// Partition 1 at blocks 1 - 10 with 4 data blocks, partition 2 at 11 - 20
// with 2, then seven of ten blocks with one.
std::vector<Part> Layout() {
    std::vector<Part> p = {{1, 10, 4}, {11, 20, 2}};
    for (u32 k = 0; k < 7; ++k) p.push_back({21 + 10 * k, 30 + 10 * k, 1});
    return p;
}

class Avaya : public VendorFsTest {
protected:
    void SetParts(const std::vector<Part>& parts) {
        for (u32 n = 1; n <= 16; ++n)
            for (const char* f : {"Start", "End", "Length"})
                host.ClearOption("QMP Partition " + std::to_string(n) + " " + f);
        for (size_t n = 0; n < parts.size(); ++n) {
            const std::string base = "QMP Partition " + std::to_string(n + 1) + " ";
            host.SetOption(base + "Start", parts[n].start);
            host.SetOption(base + "End", parts[n].end);
            host.SetOption(base + "Length", parts[n].length);
        }
    }
};

const char* const kNames[9] = {"boot1", "boot2", "ctrl", "nvdata", "k0", "k1", "root0", "root1", "AvayaFS"};

}  // namespace

TEST_F(Avaya, Registered) { ExpectRegistryRow(267, "Skip Avaya", "..\\BBMgr_Skip_Avaya", &BBMgr_Skip_Avaya::Construct); }

// 64 pages of 2048 bytes: 0x20000 bytes per block. A bad block at 3 on one
// socket moves partition 1's end, and every later offset, by one block.
TEST_F(Avaya, DirectoriesFollowEachSocketsSkip) {
    SetParts(Layout());
    SchemeFixture& f = Make(SchemeGeometries::Large8(128, 100, 4));
    f.Build(267);
    for (u32 b : {0u, 1u, 4u, 11u, 12u, 21u, 81u}) EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
    for (u32 b : {5u, 10u, 13u, 20u, 22u, 82u, 91u, 127u}) EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
    ASSERT_FALSE(f.PowerUp({{{}, {3}, {15, 95}, {}}}));
    BadBlockMgr::DATA_MODE_E mode;
    const auto pages = f.DeliveredPages(0, 0, &mode);
    EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
    const u32 B = 0x20000;
    // Physical ends per socket: partition ends translated by the skip.
    const std::vector<std::vector<u32>> ends = {
        {10, 20, 30, 40, 50, 60, 70, 80, 90},
        {11, 21, 31, 41, 51, 61, 71, 81, 91},
        {10, 21, 31, 41, 51, 61, 71, 81, 91},
        {10, 20, 30, 40, 50, 60, 70, 80, 90},
    };
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const Dir dir = ReadDir(pages[d]);
        EXPECT_EQ(0xB005F1ADu, dir.magic);
        EXPECT_EQ(9u, dir.count);
        EXPECT_TRUE(dir.zeroTail);
        EXPECT_TRUE(dir.spareOk);
        const std::vector<Part> parts = Layout();
        u32 offset = B * 1, start = 1;
        for (u32 j = 0; j < 9; ++j) {
            const DirEntry want = {offset, B * parts[j].length, B * (ends[d][j] - start + 1), kNames[j]};
            EXPECT_EQ(want, dir.entries[j]) << "entry " << j;
            offset += want.extent;
            start = offset / B;
        }
    }
    EXPECT_EQ((DirEntry{0x20000, 0x80000, 0x140000, "boot1"}), ReadDir(pages[0]).entries[0]);
    EXPECT_EQ(0x160000u, ReadDir(pages[0]).entries[1].offset);
    EXPECT_EQ((Bytes{0xAD, 0xF1, 0x05, 0xB0, 0x09, 0, 0, 0}), Bytes(pages[3].begin(), pages[3].begin() + 8));
    // Every other page is the image's.
    EXPECT_EQ(f.ImagePage(0, 1), f.DeliveredPages(0, 1)[0]);
}

// A socket whose last partition's end passes the device fails alone.
TEST_F(Avaya, SocketWhosePartitionsPassTheDeviceEnd) {
    SetActiveDuts(host, 0xF);
    std::vector<Part> parts = Layout();
    parts.back().end = 127;
    SetParts(parts);
    SchemeFixture& f = Make(SchemeGeometries::Large8(128, 100, 4));
    f.Build(267);
    ASSERT_FALSE(f.PowerUp({{{}, {}, {40}, {}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(4u, host.failures[0].dutMask);
    EXPECT_EQ("Partitions pass the device end on Skt2", host.eventLog.back());
    const auto pages = f.DeliveredPages(0, 0);
    EXPECT_EQ(0u, ReadDir(pages[2]).magic);
    EXPECT_EQ(0x20000u * (127 - 81 + 1), ReadDir(pages[0]).entries[8].extent);
}

TEST_F(Avaya, RefusedPartitionsAndGeometries) {
    struct Row {
        const char* name;
        std::vector<Part> parts;
        u32 cls;
        const char* text;
    };
    std::vector<Part> eight = Layout(), gap = Layout(), longer = Layout(), outside = Layout(), later = Layout();
    eight.pop_back();
    gap[3].start = 32;  // partition 4 one block after partition 3's end
    longer[1].length = 11;
    outside.back().end = 128;
    std::vector<Part> first = Layout();
    first[0] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    later.push_back({91, 100, 1});
    later.push_back({0xFFFFFFFFu, 0xFFFFFFFFu, 0});
    later.push_back({101, 110, 1});
    const std::vector<Row> rows = {
        {"eight partitions", eight, ERR_ALGO_FAIL, "Boot directory needs partitions 1 to 9, partition 9 is not set"},
        {"partition 1 missing", first, ERR_ALGO_FAIL, "Boot directory needs partitions 1 to 9, partition 1 is not set"},
        {"a partition after an unused one", later, ERR_ALGO_FAIL, "Partition 12 is set but partition 11 is not"},
        {"length above the partition", longer, ERR_ALGO_FAIL, "Partition length exceeds partition size."},
        {"partition past the device", outside, ERR_ALGO_FAIL,
         "Partition 9 (blocks 81 to 128) lies outside the 128-block device"},
        {"not contiguous", gap, ERR_OUT_OF_RANGE, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.eventLog.clear();
        SetParts(r.parts);
        const size_t mem = host.HostMemOutstanding();
        SchemeFixture& f = Make(SchemeGeometries::Large8(128, 100, 4), false);
        EXPECT_HOST_ERROR(f.Build(267), r.cls, r.text);
        EXPECT_EQ(mem, host.HostMemOutstanding());
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 5)) << "nothing deselected";
    }
    EXPECT_TRUE(LogHas(host, "BBMgr_Skip_Avaya::Initialize===> Partition table check failed!"));
    EXPECT_TRUE(LogHas(host, "Partition 3 start 32 not contiguous with Parition 2 end 30\n"));
    SetParts(Layout());
    SchemeFixture& f = Make(SchemeGeometries::Small8(128, 100, 4), false);
    EXPECT_HOST_ERROR(f.Build(267), ERR_ALGO_UNSUPPORTED, "Boot directory page needs 2048 + 64 bytes, not 512 + 16");
}

// The directory head, then each socket's directory page, refused in turn.
TEST_F(Avaya, RefusedHostMemory) {
    SetParts(Layout());
    ExpectEachAllocRefused(267, SchemeGeometries::Large8(128, 100, 4), 1, 5, "Malloc is not successful.");
}
