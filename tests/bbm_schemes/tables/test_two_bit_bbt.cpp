// The two-bit table: entry coding, the BBT page layout and its reader.
#include <vector>

#include "bbm_schemes/tables/TwoBitBbt.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

namespace {

std::vector<u32> ScanBad(const std::vector<u8>& page, u32 mainBytes, u32 devBlocks) {
    std::vector<u32> out;
    TwoBitBbt::PageScanBad(
        page.data(), (u32)page.size(), mainBytes, devBlocks,
        [](u32 b, void* ctx) { static_cast<std::vector<u32>*>(ctx)->push_back(b); }, &out);
    return out;
}

}  // namespace

TEST(TwoBitBbt, EntryCodingInThePage) {
    struct Row {
        std::vector<u32> bad;
        u32 offset;
        u8 value;
    };
    const Row rows[] = {
        {{2047}, 511, 0x3F}, {{2048}, 528, 0xFC}, {{4 * 7 + 2}, 7, 0xCF},
        {{4 * 9, 4 * 9 + 3}, 9, 0x3C}, {{4095}, 1039, 0x3F},
    };
    for (const Row& r : rows) {
        std::vector<u8> page(2112);
        TwoBitBbt::PageInit(page.data(), (u32)page.size(), false);
        for (u32 b : r.bad) EXPECT_TRUE(TwoBitBbt::PageAddBad(page.data(), (u32)page.size(), b, nullptr, nullptr));
        EXPECT_EQ(r.value, page[r.offset]) << r.bad[0];
        u32 changed = 0;
        for (u32 i = 0; i < 512; ++i) changed += page[i] != 0xFF;
        for (u32 i = 528; i < 1040; ++i) changed += page[i] != 0xFF;
        EXPECT_EQ(1u, changed);
        EXPECT_EQ(r.bad, ScanBad(page, 2048, 4096));
    }
    // Outside the page, or beyond the layout: ignored.
    std::vector<u8> small(528);
    TwoBitBbt::PageInit(small.data(), 528, false);
    EXPECT_FALSE(TwoBitBbt::PageAddBad(small.data(), 528, 2048, nullptr, nullptr));
    EXPECT_FALSE(TwoBitBbt::PageAddBad(small.data(), 528, 4096, nullptr, nullptr));
}

TEST(TwoBitBbt, PageHeaderAndItsRecognition) {
    std::vector<u8> page(528);
    TwoBitBbt::PageInit(page.data(), 528, false);
    EXPECT_EQ((std::vector<u8>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF}),
              std::vector<u8>(page.begin() + 512, page.begin() + 520));
    EXPECT_TRUE(TwoBitBbt::PageHasMainTable(page.data(), 528));
    page[516] = 0x02;  // another version
    EXPECT_FALSE(TwoBitBbt::PageHasMainTable(page.data(), 528));
    TwoBitBbt::PageInit(page.data(), 528, true);
    EXPECT_EQ((std::vector<u8>{0x31, 0x74, 0x62, 0x42}),
              std::vector<u8>(page.begin() + 512, page.begin() + 516));
    EXPECT_FALSE(TwoBitBbt::PageHasMainTable(page.data(), 528));  // the mirror is not taken
}

TEST(TwoBitBbt, ReaderTakesOnlyZeroEntriesAsBadWithinTheDevice) {
    std::vector<u8> page(528, 0xFF);
    // Blocks 0..3: 11, 01, 10, 00 -> only block 3 is bad.
    page[0] = (u8)(0x3 | 0x1 << 2 | 0x2 << 4 | 0x0 << 6);
    // Byte 2 holds 00 for blocks 8 to 11; a device of 10 blocks has no
    // blocks 10 and 11.
    page[2] = 0x00;
    EXPECT_EQ((std::vector<u32>{3, 8, 9}), ScanBad(page, 512, 10));
    // The scan stays inside the main-area byte count.
    EXPECT_EQ((std::vector<u32>{3}), ScanBad(page, 1, 10));
    EXPECT_TRUE(TwoBitBbt::PageFits(2048, 528));
    EXPECT_FALSE(TwoBitBbt::PageFits(2049, 528));
    EXPECT_TRUE(TwoBitBbt::PageFits(4096, 1056));
    EXPECT_FALSE(TwoBitBbt::PageFits(4097, 2112));
    EXPECT_FALSE(TwoBitBbt::PageFits(16, 520));
}
