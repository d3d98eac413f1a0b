// Word access to the boot structure's header by data-stream offset in an
// interleaved page (sector data, then that sector's spare bytes).
#include <gtest/gtest.h>

#include <vector>

#include "bbm_schemes/common/DpsHeaderWords.h"

namespace {

// Stream offsets past a sector's data bytes lie past its spare bytes; a
// word across the boundary is split round them; nothing past the page.
TEST(DpsHeaderWords, StreamOffsetsSkipEachSectorsSpare) {
    std::vector<u8> page(2112, 0xEE);
    DpsHeaderWords w(page.data(), (u32)page.size(), 16);
    EXPECT_EQ(w.PageOffset(511), 511u);
    EXPECT_EQ(w.PageOffset(512), 528u);
    EXPECT_EQ(w.PageOffset(528), 544u);
    EXPECT_EQ(w.PageOffset(1024), 1056u);
    EXPECT_TRUE(w.Put(536, 0x04030201u));
    EXPECT_EQ(std::vector<u8>(page.begin() + 552, page.begin() + 556), (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_TRUE(w.Put(510, 0xA4A3A2A1u));
    EXPECT_EQ(page[510], 0xA1);
    EXPECT_EQ(page[511], 0xA2);
    EXPECT_EQ(page[512], 0xEE);  // the first sector's spare bytes stay
    EXPECT_EQ(page[528], 0xA3);
    EXPECT_EQ(page[529], 0xA4);
    u32 v = 0;
    EXPECT_TRUE(w.Get(510, &v));
    EXPECT_EQ(v, 0xA4A3A2A1u);
    // The last data word of the page, and one byte further.
    EXPECT_TRUE(w.Put(2044, 7));
    EXPECT_EQ(page[2092], 7);  // sector 3, byte 508
    EXPECT_FALSE(w.Put(2045, 7));
    EXPECT_FALSE(w.Get(0xFFFFFFFEu, &v));
    // A 26-byte spare.
    DpsHeaderWords w26(page.data(), (u32)page.size(), 26);
    EXPECT_EQ(w26.PageOffset(528), 554u);
}

}  // namespace
