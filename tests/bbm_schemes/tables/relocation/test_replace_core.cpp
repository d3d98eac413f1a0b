// The shared replacement pieces: the rank-based top-down choice, the
// bounded list translation and the bounded field writers.
#include <gtest/gtest.h>

#include <vector>

#include "bbm_schemes/tables/ReplaceTableCore.h"

using namespace ReplaceTableCore;

namespace {

std::vector<BadBlkTable> List(const std::vector<u32>& bad) {
    std::vector<BadBlkTable> l;
    for (u32 b : bad) l.push_back({b, 0});
    return l;
}

struct RankCase {
    const char* name;
    std::vector<u32> bad;  // list order
    u32 top;
    std::vector<u32> want;
    bool ok;
};

}  // namespace

// The r-th lowest bad block takes the r-th block downward from top - 1
// that holds no record; listed blocks in the reserve are stepped over.
TEST(RankReplaceTopDown, Cases) {
    const std::vector<RankCase> cases = {
        {"two low blocks", {5, 300}, 4096, {4095, 4094}, true},
        {"top block bad", {5, 300, 4095}, 4096, {4094, 4093, 4092}, true},
        {"list order is kept", {300, 5}, 4096, {4094, 4095}, true},
        {"reserve bad blocks stepped over", {10, 30, 31}, 32, {29, 28, 27}, true},
        {"top below the device end", {2, 20}, 24, {23, 22}, true},
        {"empty list", {}, 32, {}, true},
        {"no block left", {0, 1, 2}, 3, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = List(c.bad);
        std::vector<u32> out(c.bad.size(), 0);
        EXPECT_EQ(c.ok, RankReplaceTopDown(l.data(), (u32)l.size(), c.top, out.data()));
        EXPECT_EQ(c.want, out);
    }
}

// Only the first `valid` records translate; others keep the number.
TEST(ReplaceListTranslate, BoundedByTheValidRecords) {
    auto l = List({7, 9, 7});
    l[0].dwReplaceBlk = 100;
    l[1].dwReplaceBlk = 101;
    const u32 repl[3] = {200, 201, 202};
    EXPECT_EQ(100u, ReplaceListTranslate(l.data(), 3, nullptr, 7));
    EXPECT_EQ(200u, ReplaceListTranslate(l.data(), 3, repl, 7));  // first match
    EXPECT_EQ(201u, ReplaceListTranslate(l.data(), 2, repl, 9));
    EXPECT_EQ(9u, ReplaceListTranslate(l.data(), 1, repl, 9));
    EXPECT_EQ(9u, ReplaceListTranslate(l.data(), 0, repl, 9));
    EXPECT_EQ(8u, ReplaceListTranslate(l.data(), 3, repl, 8));
    EXPECT_EQ(5u, ReplaceListTranslate(nullptr, 3, repl, 5));
}

TEST(FieldWriter, OrdersAndBounds) {
    std::vector<u8> buf(6, 0xEE);
    FieldWriter lsb(buf.data(), 6, FIELD_LSB_FIRST);
    EXPECT_TRUE(lsb.Put16(0, 0x1234));
    EXPECT_TRUE(lsb.Put32(2, 0xA1B2C3D4));
    EXPECT_EQ((std::vector<u8>{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}), buf);
    FieldWriter msb(buf.data(), 6, FIELD_MSB_FIRST);
    EXPECT_TRUE(msb.Put16(4, 0x1234));
    EXPECT_EQ(0x12, buf[4]);
    EXPECT_EQ(0x34, buf[5]);
    // Fields that do not fit whole are not written.
    EXPECT_FALSE(msb.Put16(5, 0xFFFF));
    EXPECT_FALSE(msb.Put32(3, 0));
    EXPECT_FALSE(msb.PutBytes(0xFFFFFFFFu, "ab", 2));
    EXPECT_EQ(0x34, buf[5]);
    msb.Fill(4, 100, 0x00);
    EXPECT_EQ((std::vector<u8>{0x34, 0x12, 0xD4, 0xC3, 0x00, 0x00}), buf);

    FieldOrder o;
    EXPECT_TRUE(DeviceWordOrder(1, &o));
    EXPECT_EQ(FIELD_LSB_FIRST, o);
    EXPECT_TRUE(DeviceWordOrder(2, &o));
    EXPECT_EQ(FIELD_MSB_FIRST, o);
    EXPECT_FALSE(DeviceWordOrder(4, &o));
}
