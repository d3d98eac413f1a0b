// The MTK WCT family's per-socket pages and spare layouts, on small page
// buffers: each page read back field by field as the target reads it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bbm_schemes/vendor_fs/MtkPages.h"
#include "bbm_schemes/vendor_fs/MtkSpare.h"
#include "ecc/MtkEcc.h"

namespace {

using Bytes = std::vector<u8>;
using namespace MtkPages;

// Neither reader checks its bounds, so the caller must keep at + 4 (at + 2 for Le16) inside the
// buffer. Byte offsets are used throughout, also for word fields.
u32 Le32(const Bytes& b, u32 at) { return GetLE32(b.data() + at); }
u16 Le16(const Bytes& b, u32 at) { return GetLE16(b.data() + at); }

// Sixteen partitions of 4 blocks from block 2; socket references 1000 + b,
// physical blocks 500 + b.
struct Table {
    // Four parallel arrays indexed by partition. Make passes them on as pointers, and R does the
    // same with the vectors' data, so a Table has to outlive the calls that use the Layout or Refs
    // made from it.
    u32 start[16], size[16], attr[16], max_blks[16];
    std::vector<u32> phys, ref;
    Table() : phys(200), ref(200) {
        for (u32 i = 0; i < 16; ++i) {
            // Partition i covers blocks 2 + 4i to 5 + 4i, so partition 15 ends at block 65, well
            // inside the 200 references.
            start[i] = 2 + 4 * i;
            size[i] = 4;
            attr[i] = 0;
            max_blks[i] = 0;
        }
        // The two numberings differ on purpose of telling them apart: block 10 is 510 as a
        // physical block and 1010 as a reference, so a page built from the wrong array shows at
        // once.
        for (u32 b = 0; b < 200; ++b) {
            phys[b] = 500 + b;
            ref[b] = 1000 + b;
        }
    }
    // Only the first n partitions count for the layout, but the arrays still hold sixteen, so
    // attributes may be set beyond n. The default u of -1 stands for no U-image partition.
    Layout Make(u32 feature, u32 n, bool v306 = false, s32 u = -1, u32 main = 2048) const {
        return Layout{start, size, attr, max_blks, n, feature, v306, u, main};
    }
    Refs R() const { return Refs{phys.data(), ref.data(), 200}; }
    // First and Last compute the expected references without reading ref, so they hold only while
    // ref[b] is 1000 + b. Partition 3 starts at block 14 and gives 1014 and 1017.
    u32 First(u32 p) const { return 1000 + start[p]; }
    u32 Last(u32 p) const { return 1000 + start[p] + size[p] - 1; }
};

// A page whose every byte tells its position, so that kept bytes show.
Bytes ImagePage(u32 n = 2112) {
    Bytes b(n);
    // Wraps modulo 256: byte 36 is 255 and byte 37 is 6. Neighbouring bytes differ, so a field
    // written one byte off does not go unnoticed.
    for (u32 i = 0; i < n; ++i) b[i] = (u8)(i * 7 + 3);
    return b;
}

// One partition table setup and the space page expected from it. The extents vector needs exactly
// 14 entries, because the check indexes every slot. A -1 in front of a partition means that a
// left-out partition keeps its place as a zero extent and is not counted.
struct SpaceCase {
    std::string name;
    u32 feature, n;
    bool v306;
    std::map<u32, u32> attrs;
    s32 u_image;
    u32 count;
    std::vector<int> extents;  // the 14 extents: a partition, -1 zero
    int u_half, b_half;        // the special slot's halves: a partition, -1 0xFF
};

// The extents around the 16-byte slot after the tenth.
u32 ExtentAt(u32 slot) { return 8 + 12 * slot + (slot >= 10 ? 16 : 0); }

// The page under test has word 0 kept, the count at byte 4, ten extents from 8, the special slot
// at 128 to 143, four more extents from 144, zeros from 192 to 267 and the checksum at 268. What
// follows is the image's.
TEST(MtkPages, SpacePageExtentsCountAndChecksum) {
    const std::vector<int> z(14, -1);
    // Pads a short list with -1 to the 14 slots, so a case names only the leading extents.
    auto ext = [](std::vector<int> v) {
        v.resize(14, -1);
        return v;
    };
    // Layout 2 lists partitions from 2 on and layout 1 from 3 on, hence three extents for n = 5
    // and n = 6 alike. A U-image or B-image partition leaves the extents for its half of the
    // special slot. With V306 the U bit on the last partition has no such effect; the U-image
    // comes from the index passed in.
    const std::vector<SpaceCase> cases = {
        {"layout 2, two partitions", 2, 2, false, {}, -1, 0, z, -1, -1},
        {"layout 2, five", 2, 5, false, {}, -1, 3, ext({2, 3, 4}), -1, -1},
        {"layout 2, fourteen", 2, 16, false, {}, -1, 14,
         ext({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), -1, -1},
        {"layout 1, six", 1, 6, false, {}, -1, 3, ext({3, 4, 5}), -1, -1},
        {"layout 1, U-image last", 1, 6, false, {{5, ATTR_U_IMAGE}}, -1, 2, ext({3, 4}), 5, -1},
        {"V306, B-image last and U-image 3", 1, 6, true, {{5, ATTR_B_IMAGE}, {3, ATTR_U_IMAGE}}, 3, 1,
         ext({-1, 4}), 3, 5},
        {"V306, B-image last only", 1, 6, true, {{5, ATTR_B_IMAGE}}, -1, 2, ext({3, 4}), -1, 5},
        {"V306, U bit on the last without B", 1, 6, true, {{5, ATTR_U_IMAGE}}, -1, 3, ext({3, 4, 5}), -1, -1},
        {"V306, U-image index 0 is none", 1, 6, true, {{5, ATTR_B_IMAGE}}, 0, 2, ext({3, 4}), -1, 5},
    };
    for (const SpaceCase& c : cases) {
        Table t;
        for (auto& a : c.attrs) t.attr[a.first] = a.second;
        // Set in every case, so that one partition has a maximum larger than its size while the
        // others keep 0, which means no maximum.
        t.max_blks[3] = 40;
        Bytes page = ImagePage();
        const Bytes image = page;
        SpacePage(page.data(), t.Make(c.feature, c.n, c.v306, c.u_image), t.R());
        EXPECT_EQ(Le32(page, 0), Le32(image, 0)) << c.name;
        EXPECT_EQ(Le32(page, 4), c.count) << c.name;
        for (u32 s = 0; s < 14; ++s) {
            const u32 at = ExtentAt(s);
            const int p = c.extents[s];
            if (p < 0) {
                // The OR of the three words is zero only if each of them is, so one comparison
                // covers the whole extent.
                EXPECT_EQ(Le32(page, at) | Le32(page, at + 4) | Le32(page, at + 8), 0u) << c.name << " slot " << s;
                continue;
            }
            EXPECT_EQ(Le32(page, at), t.First(p)) << c.name << " slot " << s;
            EXPECT_EQ(Le32(page, at + 4), t.Last(p)) << c.name << " slot " << s;
            // The third word is the last block the partition may grow to. For partition 3 that is
            // 1014 + 40 - 1 = 1053, against a present end of 1017; without a maximum it repeats
            // the present end.
            EXPECT_EQ(Le32(page, at + 8), p == 3 ? t.First(p) + 39 : t.Last(p)) << c.name << " slot " << s;
        }
        const u32 slot = 8 + 12 * 10;
        for (int half = 0; half < 2; ++half) {
            const int p = half ? c.b_half : c.u_half;
            const u32 at = slot + 8 * half;
            // The halves carry only a first and a last reference. Partition 3 as U-image therefore
            // ends at 1017 here, although its maximum of 40 blocks is set. An absent image is 0xFF
            // bytes, unlike an absent extent, which is zero.
            if (p < 0) {
                EXPECT_EQ(Le32(page, at), 0xFFFFFFFFu) << c.name;
                EXPECT_EQ(Le32(page, at + 4), 0xFFFFFFFFu) << c.name;
            } else {
                EXPECT_EQ(Le32(page, at), t.First(p)) << c.name;
                EXPECT_EQ(Le32(page, at + 4), t.Last(p)) << c.name;
            }
        }
        // The image page has nonzero bytes in this range, so the builder has to clear it and
        // cannot just leave it alone.
        for (u32 i = 192; i < 268; ++i) ASSERT_EQ(page[i], 0) << c.name << " byte " << i;
        u32 sum = 0;
        // The 67 words are bytes 0 to 267, including the kept word 0 and the special slot, added
        // modulo 2^32. The checksum can thus be taken only after every other field is in place.
        for (u32 w = 0; w < 67; ++w) sum += Le32(page, 4 * w);
        EXPECT_EQ(Le32(page, 268), sum) << c.name;
        EXPECT_TRUE(std::equal(page.begin() + 272, page.end(), image.begin() + 272)) << c.name;
    }
}

// Entry k belongs to partition first + k. The count includes entry 0 even where that entry carries
// no block: layout 1 with n = 6 gives 4 for partitions 2 to 5.
struct ListCase {
    std::string name;
    u32 feature, n;
    bool v306;
    std::map<u32, u32> attrs;
    s32 u_image;
    u32 first, count;
    std::vector<int> blocks;  // per entry: its block field is that partition's start, -1 zero, -2 kept
    // When this names a partition it overrides blocks[0]; otherwise blocks[0] decides. With
    // ATTR_ENTRY0 on partitions 3 and 5 the later one, 5, supplies the block.
    int entry0;               // entry 0's block field: a partition, -1 zero
};

// Each of the ten 16-byte entries keeps its first 8 bytes, then has a block reference at +8 and a
// tag at +12. The count follows at byte 160, and bytes from 164 on stay as in the image.
TEST(MtkPages, ListPageEntriesTagsAndCount) {
    // Partition 3 in the first case has both tag bits, and ENFB wins over RESB. In the second case
    // partition 7 lies beyond n = 6, yet entry 5 (2 + 5 = 7) is still tagged while its block field
    // is zero. In the V306 case the U-image's entry is kept whole, so its ATTR_BLOCK_LIST bit
    // writes no tag.
    const std::vector<ListCase> cases = {
        {"layout 3", 3, 5, false, {{1, ATTR_BLOCK_LIST}, {2, ATTR_RESB}, {3, ATTR_BLOCK_LIST | ATTR_RESB}}, -1, 1, 4,
         {1, 2, 3, 4, -1, -1, -1, -1, -1, -1}, 1},
        {"layout 2", 2, 6, false, {{7, ATTR_BLOCK_LIST}}, -1, 2, 4, {2, 3, 4, 5, -1, -1, -1, -1, -1, -1}, 2},
        {"layout 1: entry 0 carries no block", 1, 6, false, {}, -1, 2, 4, {-1, 3, 4, 5, -1, -1, -1, -1, -1, -1}, -1},
        {"layout 1, two partitions for entry 0", 1, 8, false, {{3, ATTR_ENTRY0}, {5, ATTR_ENTRY0}}, -1, 2, 6,
         {-1, 3, 4, 5, 6, 7, -1, -1, -1, -1}, 5},
        {"layout 1, U-image last", 1, 6, false, {{5, ATTR_U_IMAGE}}, -1, 2, 3, {-1, 3, 4, -1, -1, -1, -1, -1, -1, -1},
         -1},
        {"V306, B last and U 3", 1, 7, true, {{6, ATTR_B_IMAGE}, {3, ATTR_U_IMAGE | ATTR_BLOCK_LIST}}, 3, 2, 3,
         {-1, -2, 4, 5, -1, -1, -1, -1, -1, -1}, -1},
    };
    for (const ListCase& c : cases) {
        Table t;
        for (auto& a : c.attrs) t.attr[a.first] = a.second;
        Bytes page = ImagePage();
        const Bytes image = page;
        ListPage(page.data(), t.Make(c.feature, c.n, c.v306, c.u_image), t.R());
        EXPECT_EQ(Le32(page, 160), c.count) << c.name;
        for (u32 k = 0; k < 10; ++k) {
            const u32 e = 16 * k;
            // The tag is looked up by this index even for entries past the last partition; the
            // highest reached is 2 + 9 = 11, inside the sixteen attributes.
            const u32 i = c.first + k;
            const int want = k == 0 ? (c.entry0 >= 0 ? c.entry0 : c.blocks[0]) : c.blocks[k];
            EXPECT_TRUE(std::equal(page.begin() + e, page.begin() + e + 8, image.begin() + e)) << c.name;
            // A kept entry is compared over its full 16 bytes, and the block and tag checks below
            // do not apply to it.
            if (want == -2) {
                EXPECT_TRUE(std::equal(page.begin() + e, page.begin() + e + 16, image.begin() + e)) << c.name << k;
                continue;
            }
            EXPECT_EQ(Le32(page, e + 8), want < 0 ? 0u : t.First(want)) << c.name << " entry " << k;
            const std::string tag(page.begin() + e + 12, page.begin() + e + 16);
            const u32 a = t.attr[i];
            if (a & ATTR_BLOCK_LIST)
                EXPECT_EQ(tag, "ENFB") << c.name << " entry " << k;
            else if (a & ATTR_RESB)
                EXPECT_EQ(tag, "RESB") << c.name << " entry " << k;
            else
                EXPECT_TRUE(std::equal(page.begin() + e + 12, page.begin() + e + 16, image.begin() + e + 12))
                    << c.name << " entry " << k;
        }
        EXPECT_TRUE(std::equal(page.begin() + 164, page.end(), image.begin() + 164)) << c.name;
    }
}

// Entries are 4 bytes, so a 2048-byte page holds 512 and a 512-byte page 128: size 200 splits into
// 128 and 72. A list that exactly fills its page is followed by a page that counts as built but
// gets no entries. ATTR_LIST_PAGE1 moves the list to page 1 in layout 1 only.
TEST(MtkPages, BlockListsCoverThePartitionPageByPage) {
    struct Case {
        std::string name;
        u32 feature, size, attr, main;
        std::vector<int> entries;  // per page: entries written, -1 the image page
    };
    const std::vector<Case> cases = {
        {"one page short", 2, 100, ATTR_BLOCK_LIST, 2048, {100, -1, -1}},
        {"ends at the page end", 2, 512, ATTR_BLOCK_LIST, 2048, {512, 0, -1}},
        {"two pages of 512 bytes", 3, 200, ATTR_BLOCK_LIST, 512, {128, 72, -1}},
        {"layout 1 from page 1", 1, 512, ATTR_BLOCK_LIST | ATTR_LIST_PAGE1, 2048, {-1, 512, 0, -1}},
        {"bit 5 outside layout 1", 2, 100, ATTR_BLOCK_LIST | ATTR_LIST_PAGE1, 2048, {100, -1}},
    };
    for (const Case& c : cases) {
        Table t;
        t.start[4] = 10;
        t.size[4] = c.size;
        t.attr[4] = c.attr;
        // Size 512 from block 10 needs references up to block 522, more than Table's 200, so this
        // test brings its own array.
        std::vector<u32> ref(700);
        for (u32 b = 0; b < ref.size(); ++b) ref[b] = 3000 + b;
        const Refs r{ref.data(), ref.data(), (u32)ref.size()};
        // Carries the position in the list from page to page, as each page has to continue where
        // the one before stopped.
        u32 covered = 0;
        for (u32 q = 0; q < c.entries.size(); ++q) {
            Bytes page = ImagePage(c.main + 64);
            const Bytes image = page;
            const bool built = BlockListPage(page.data(), t.Make(c.feature, 6, false, -1, c.main), r, 4, q);
            const int n = c.entries[q];
            // Built and unbuilt are separate from the number of entries: 0 entries still expects
            // true, and only -1 expects false with the page untouched.
            ASSERT_EQ(built, n >= 0) << c.name << " page " << q;
            if (n < 0) {
                EXPECT_EQ(page, image);
                continue;
            }
            // The list begins with the block after the partition's start: start 10 and size 100
            // give the references of blocks 11 to 110, that is 3011 to 3110.
            for (int e = 0; e < n; ++e) ASSERT_EQ(Le32(page, 4 * e), 3000 + 10 + 1 + covered + e) << c.name << q;
            EXPECT_TRUE(std::equal(page.begin() + 4 * n, page.end(), image.begin() + 4 * n)) << c.name << q;
            covered += n;
        }
        EXPECT_EQ(covered, c.size) << c.name;
    }
}

// Eight 64-byte records open the page. Each takes up to six 16-bit physical block numbers at +50,
// for the blocks after partition 0's start and before partition 1's, with zeros in the unused
// places.
TEST(MtkPages, BootRecordsCarryTheBlocksAfterPartitionZero) {
    Table t;
    t.start[0] = 3;
    t.start[1] = 7;  // blocks 4, 5, 6 lie before it
    std::vector<u32> phys(200);
    for (u32 b = 0; b < 200; ++b) phys[b] = 0x10000 + 40 + b;  // only the low 16 bits are written
    const Refs r{phys.data(), t.ref.data(), 200};
    Bytes rec(EX_RECORD_BYTES);
    for (u32 i = 0; i < rec.size(); ++i) rec[i] = (u8)(i * 13 + 1);
    u32 x = 0;
    // XOR over the record's 32 words. Layout 1 folds this value into the word at +24 of each boot
    // record; in layout 2, where no record is passed, that word stays the image's.
    for (u32 w = 0; w < 32; ++w) x ^= Le32(rec, 4 * w);
    for (bool layout1 : {false, true}) {
        Bytes page = ImagePage();
        const Bytes image = page;
        BootRecords(page.data(), t.Make(layout1 ? 1 : 2, 4), r, layout1 ? rec.data() : nullptr);
        for (u32 k = 0; k < 8; ++k) {
            const u32 b = 64 * k;
            EXPECT_EQ(Le32(page, b + 24), layout1 ? Le32(image, b + 24) ^ x : Le32(image, b + 24));
            // Block 4 is physical 0x10000 + 44, of which the low half, 44, is stored. Block 7
            // belongs to partition 1 and ends the list after three numbers.
            const u16 want[6] = {44, 45, 46, 0, 0, 0};
            for (u32 j = 0; j < 6; ++j) EXPECT_EQ(Le16(page, b + 50 + 2 * j), want[j]) << "record " << k << " " << j;
            for (u32 i = 0; i < 64; ++i)
                if (!(i >= 24 && i < 28) && !(i >= 50 && i < 62)) { ASSERT_EQ(page[b + i], image[b + i]); }
        }
        EXPECT_TRUE(std::equal(page.begin() + 512, page.end(), image.begin() + 512));
    }
    Bytes page = ImagePage();
    FotaHeader(page.data());
    EXPECT_EQ(std::string(page.begin(), page.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
    // The header text is written without a terminating zero: byte 31 of the image page is 220 and
    // has to survive.
    EXPECT_EQ(page[31], ImagePage()[31]);
}

// The record takes up to ten references, 8 bytes apart from byte 32, and stops at partition 1's
// last block, 25. Starting at block 20 that leaves six, while starting at block 0 fills all ten.
TEST(MtkPages, ExHeaderRecordPatchAndPlacement) {
    Table t;
    t.start[1] = 20;
    t.size[1] = 6;  // references of blocks 20 .. 25
    for (bool nonzero : {true, false}) {
        Bytes rec(EX_RECORD_BYTES, 0xA5);
        PatchExHeader(rec.data(), t.Make(1, 4), t.R(), nonzero);
        const u32 s = nonzero ? 20 : 0;
        for (u32 k = 0; k < 10; ++k) {
            const bool written = s + k <= 25;
            EXPECT_EQ(Le32(rec, 32 + 8 * k), written ? 1000 + s + k : 0xA5A5A5A5u) << k;
            // The upper word of each pair is kept. The tenth pair is left out because its upper
            // word, at 36 + 72 = 108, holds the reference of the partition's last block.
            if (k < 9) { EXPECT_EQ(Le32(rec, 36 + 8 * k), 0xA5A5A5A5u); }
        }
        EXPECT_EQ(Le32(rec, 108), 1025u);
    }
    // A record crossing into the next page: its first 40 bytes end page 3,
    // the other 88 open page 4.
    const ExPlace x = ExHeaderPlace(3 * 2048 + 2008, 2048);
    EXPECT_EQ(x.h, 3u);
    EXPECT_EQ(x.o, 2008u);
    Bytes rec(EX_RECORD_BYTES);
    for (u32 i = 0; i < rec.size(); ++i) rec[i] = (u8)i;
    Bytes p3(2112, 0xEE), p4(2112, 0xEE), p5(2112, 0xEE);
    EXPECT_EQ(ExHeaderPart(x, 3, p3.data(), rec.data(), true), 40u);
    EXPECT_EQ(ExHeaderPart(x, 4, p4.data(), rec.data(), true), 88u);
    EXPECT_EQ(ExHeaderPart(x, 5, p5.data(), rec.data(), true), 0u);
    for (u32 i = 0; i < 40; ++i) EXPECT_EQ(p3[2008 + i], i);
    for (u32 i = 0; i < 88; ++i) EXPECT_EQ(p4[i], 40 + i);
    EXPECT_EQ(p3[2007], 0xEE);
    // Byte 2048 is the first spare byte. The copy has to stop at the end of the main area and go
    // on in the next page's main area, not run into the spare.
    EXPECT_EQ(p3[2048], 0xEE);
    EXPECT_EQ(p4[88], 0xEE);
    // Ending exactly at the page end leaves nothing for the next page.
    const ExPlace end = ExHeaderPlace(2048 - 128, 2048);
    EXPECT_EQ(ExHeaderPart(end, 1, p5.data(), rec.data(), true), 0u);
    // This buffer went through both calls that returned 0, so neither may have written to it.
    EXPECT_EQ(p5, Bytes(2112, 0xEE));
}

TEST(MtkPages, MappingTableRecordsAndTrailer) {
    // Region 2's table of 2148 bytes over two pages; its trailer (bytes
    // 2132 .. 2147) lies in page 1.
    auto record = [](u16 region, u16 k, u8 g, u16 a) {
        Bytes r(RECORD_BYTES, 0xFF);
        PutLE16(r.data(), region);
        PutLE16(r.data() + 2, k);
        r[4] = g;
        PutLE16(r.data() + 6, (u16)(a + 1));
        PutLE16(r.data() + 8, a);
        return r;
    };
    Bytes records;
    for (const Bytes& r : {record(2, 5, 1, 0x1234), record(7, 6, 0, 0x5555), record(2, 1030, 3, 0x0A0B)})
        records.insert(records.end(), r.begin(), r.end());
    Bytes p0 = ImagePage(), p1 = ImagePage(), p2 = ImagePage();
    const Bytes image = ImagePage();
    EXPECT_TRUE(MappingTablePage(p0.data(), 2048, 2148, 0, records.data(), 3, 2));
    EXPECT_TRUE(MappingTablePage(p1.data(), 2048, 2148, 1, records.data(), 3, 2));
    EXPECT_FALSE(MappingTablePage(p2.data(), 2048, 2148, 2, records.data(), 3, 2));
    // The table is an array of 16-bit values, so index 5 lands at byte 10. Index 1030 lands at
    // byte 2060, which is byte 12 of page 1.
    EXPECT_EQ(Le16(p0, 10), 0x1234);
    EXPECT_EQ(Le16(p0, 12), Le16(image, 12));  // region 7's record is another table's
    EXPECT_EQ(Le16(p1, 2060 - 2048), 0x0A0B);
    // The trailer has 16-bit places too, chosen by the record's byte 4: 1 gives +2 and 3 gives +6.
    // Place 0 would be that of region 7's record, so it must keep the image's bytes.
    EXPECT_EQ(Le16(p1, 2132 - 2048 + 2), 0x1235);
    EXPECT_EQ(Le16(p1, 2132 - 2048 + 6), 0x0A0C);
    EXPECT_EQ(Le16(p1, 2132 - 2048 + 0), Le16(image, 2132 - 2048));
    int diff0 = 0, diff1 = 0;
    for (u32 i = 0; i < image.size(); ++i) {
        diff0 += p0[i] != image[i];
        diff1 += p1[i] != image[i];
    }
    // One 16-bit value goes to page 0 and three go to page 1, which allows 2 and 6 changed bytes.
    // These are upper limits, since a written byte may equal the image's.
    EXPECT_LE(diff0, 2);
    EXPECT_LE(diff1, 6);
    Bytes pat = ImagePage();
    // The value is expected twice in the page, at bytes 64 and 320.
    PatternValue(pat.data(), 15);
    EXPECT_EQ(Le32(pat, 64), 15u);
    EXPECT_EQ(Le32(pat, 320), 15u);
}

// ---------------------------------------------------------------------------
// Spare layouts

struct SpareCase {
    std::string name;
    u32 main, spare_bytes, spare_words;
    bool map, fmd5;
    std::vector<u32> code_at;  // spare offset of each sector's 4-byte code
    int value_at;              // -1 none
    int sum_at;                // -1 none
};

// Each case marks the bytes it expects to be written, and the last loop requires the others to be
// unchanged. That is how the 4096-byte page proves that only its first sector gets a code. The
// checksum sits at spare_words - 2, so a 16-bit part with 32 words has it at byte 30.
TEST(MtkSpare, VersionOneLayouts) {
    const std::vector<SpareCase> cases = {
        {"2048 data page", 2048, 64, 64, false, false, {44, 48, 52, 56}, -1, 62},
        {"2048 data page x16", 2048, 64, 32, false, false, {44, 48, 52, 56}, -1, 30},
        {"2048 map page FMD 4", 2048, 64, 64, true, false, {8, 24, 40, 56}, 4, -1},
        {"2048 map page FMD 5", 2048, 64, 64, true, true, {8, 24, 40, 56}, -1, -1},
        {"512 data page", 512, 16, 16, false, false, {8}, -1, 14},
        {"512 map page FMD 4", 512, 16, 16, true, false, {0}, 12, -1},
        {"4096 data page: first sector only", 4096, 128, 128, false, false, {8}, -1, 126},
    };
    for (const SpareCase& c : cases) {
        Bytes main(c.main);
        // The i / 512 term makes the sectors differ. Without it they would be identical, and a
        // code stored in another sector's place would still match.
        for (u32 i = 0; i < c.main; ++i) main[i] = (u8)(i * 31 + i / 512);
        Bytes spare(c.spare_bytes);
        for (u32 i = 0; i < spare.size(); ++i) spare[i] = (u8)(0xC0 + i);
        const Bytes before = spare;
        MtkSpare::SetSpareAreaValues({c.main, c.spare_bytes, c.spare_words, c.fmd5}, main.data(), spare.data(),
                                     c.map, 0x11223344);
        std::vector<bool> touched(spare.size(), false);
        for (u32 s = 0; s < c.code_at.size(); ++s) {
            u8 code[4];
            GetECCVal(main.data() + 512 * s, code);
            for (u32 i = 0; i < 4; ++i) {
                EXPECT_EQ(spare[c.code_at[s] + i], code[i]) << c.name << " sector " << s;
                touched[c.code_at[s] + i] = true;
            }
        }
        // The value is passed in each case, but only FMD 4 map pages store it.
        if (c.value_at >= 0) {
            EXPECT_EQ(Le32(spare, c.value_at), 0x11223344u) << c.name;
            for (int i = 0; i < 4; ++i) touched[c.value_at + i] = true;
        }
        if (c.sum_at >= 0) {
            // The sum covers the stored checksum's own bytes on a 16-bit part:
            // it is taken over the spare as it was before the store.
            Bytes pre = spare;
            pre[c.sum_at] = before[c.sum_at];
            pre[c.sum_at + 1] = before[c.sum_at + 1];
            u32 sum = 0;
            // Adds the 16-bit words except the last one, bytes 0 to 61 of a 64-byte spare. The
            // sector codes are part of the sum, so they have to be stored before it is taken.
            for (u32 w = 0; w + 1 < c.spare_bytes / 2; ++w) sum += Le16(pre, 2 * w);
            EXPECT_EQ(Le16(spare, c.sum_at), (u16)sum) << c.name;
            touched[c.sum_at] = touched[c.sum_at + 1] = true;
        }
        for (u32 i = 0; i < spare.size(); ++i)
            if (!touched[i]) { EXPECT_EQ(spare[i], before[i]) << c.name << " byte " << i; }
    }
}

// Each 512-byte sector owns a 16-byte spare slot. From +8 it holds two 3-byte codes, one per
// 256-byte half; on map pages a 2-byte code over the slot's first 8 bytes follows at +14. Data
// pages must leave those last two bytes alone.
TEST(MtkSpare, VersionTwoLayouts) {
    for (u32 main_bytes : {2048u, 512u}) {
        for (bool map : {false, true}) {
            Bytes main(main_bytes);
            for (u32 i = 0; i < main_bytes; ++i) main[i] = (u8)(i * 17 + 5);
            Bytes spare(main_bytes == 2048 ? 64 : 16);
            for (u32 i = 0; i < spare.size(); ++i) spare[i] = (u8)(0x30 + i);
            const Bytes before = spare;
            MtkSpare::SetSpareAreaValues_Ver2({main_bytes, (u32)spare.size(), (u32)spare.size(), false}, main.data(),
                                              spare.data(), map);
            std::vector<bool> touched(spare.size(), false);
            const u32 slots = main_bytes == 2048 ? 4 : 1;
            for (u32 s = 0; s < slots; ++s) {
                const u32 at = 16 * s + 8;
                u8 a[3], b[3], c[2];
                make_ecc_256_ECC2(main.data() + 512 * s, a);
                make_ecc_256_ECC2(main.data() + 512 * s + 256, b);
                // The code is computed from the saved spare, which is valid because the slot's
                // first 8 bytes are never written; the closing loop checks that they kept their
                // values.
                make_ecc_8_ECC2(before.data() + at - 8, c);
                for (u32 i = 0; i < 3; ++i) {
                    EXPECT_EQ(spare[at + i], a[i]);
                    EXPECT_EQ(spare[at + 3 + i], b[i]);
                }
                for (u32 i = 0; i < 6; ++i) touched[at + i] = true;
                if (map) {
                    EXPECT_EQ(spare[at + 6], c[0]) << main_bytes << " slot " << s;
                    EXPECT_EQ(spare[at + 7], c[1]) << main_bytes << " slot " << s;
                    touched[at + 6] = touched[at + 7] = true;
                }
            }
            for (u32 i = 0; i < spare.size(); ++i)
                if (!touched[i]) { EXPECT_EQ(spare[i], before[i]) << main_bytes << " map " << map << " byte " << i; }
        }
    }
}

}  // namespace
