// The special bad-block-mark arrays of the skip schemes 60, 150, 84, 88 and
// 94: the codes each builds for a bus width and the options, whether it
// claims them, and the offsets and widths it refuses.
#include <gtest/gtest.h>

#include "tests/bbm_schemes/skip_partition/PartitionModel.h"

using namespace PartModel;

namespace {

class SkipMarks : public LmTestEnv {};

// 16-bit, 2048 + 64 words: the x16 part with 64 spare words.
SchemeGeometry X16Spare64() { return {"x16_spare64", 32, 24, 4, 4, 2048, 64, 16}; }

struct MarkRow {
    const char* name;
    u32 id;
    SchemeGeometry geo;
    int offset;  // "Bad Block Marker Offset"; -1: not set
    int masks;   // "Bad Block Mark Masks"; -1: not set
    bool claimed;
    std::vector<u16> codes;  // up to and including the end code
};

TEST_F(SkipMarks, CodesByWidthAndOptions) {
    using namespace SchemeGeometries;
    const MarkRow rows[] = {
        // Spare bytes 0, 5 and the offset's, each its low byte.
        {"60 8-bit offset 2", 60, Large8(), 2, -1, true, Codes(32, {{0, 3}, {2, 3}, {5, 3}})},
        {"60 8-bit offset 3 mask 2", 60, Small8(), 3, 2, true, Codes(32, {{0, 3}, {3, 3}, {5, 3}})},
        // 16-bit: the mask option picks the word (0), low (1) or high (2) byte.
        {"60 16-bit offset 6 mask 2", 60, X16(), 6, 2, true, Codes(32, {{0, 5}, {5, 5}, {6, 5}})},
        {"60 16-bit offset 20 mask 1", 60, X16(), 20, 1, true, Codes(32, {{0, 3}, {5, 3}, {20, 3}})},
        {"60 16-bit offset 6 mask 3", 60, X16(), 6, 3, true, Codes(32, {})},
        // Units 1 to 4 are cleared after the offset's code on a 16-bit bus.
        {"60 16-bit offset 3", 60, X16(), 3, -1, true, Codes(32, {{0, 1}, {5, 1}})},
        {"150 8-bit", 150, Large8(), -1, -1, true, Codes(64, {{5, 3}})},
        {"84 8-bit", 84, Large8(), -1, -1, true, Codes(55, {{0, 3}, {53, 3}})},
        {"88 8-bit", 88, Large8(), -1, -1, false, Codes(64, {{5, 4}, {21, 4}, {37, 4}, {53, 4}})},
        {"88 16-bit", 88, X16Spare64(), -1, -1, false, Codes(64, {{0, 1}})},
        {"94 8-bit", 94, Large8(), -1, -1, false, Codes(64, {{5, 3}})},
        {"94 16-bit", 94, X16Spare64(), -1, -1, false, Codes(64, {{0, 1}})},
    };
    for (const MarkRow& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.offset >= 0) host.SetOption("Bad Block Marker Offset", (u32)r.offset);
        if (r.masks >= 0) host.SetOption("Bad Block Mark Masks", (u32)r.masks);
        if (r.id == 94) {
            host.SetOption("Required good block area: Start block", 0);
            host.SetOption("Required good block area: Number of blocks", 0);
        }
        SchemeFixture fx(host, r.geo);
        BadBlockMgr* s = fx.Build(r.id);
        EXPECT_EQ(s->HasSpecialBBmark(), r.claimed);
        EXPECT_EQ(MarkCodes(s->GetSpecialBBmark()), r.codes);
        fx.Destroy();
        EXPECT_EQ(host.HostMemOutstanding(), 0u);
        for (const char* o : {"Bad Block Marker Offset", "Bad Block Mark Masks",
                              "Required good block area: Start block",
                              "Required good block area: Number of blocks"})
            host.ClearOption(o);
    }
}

// An offset the 32 codes or the spare area cannot hold, a missing offset
// and a bus width the scheme does not serve are class 553.
TEST_F(SkipMarks, RefusedOffsetsAndWidths) {
    using namespace SchemeGeometries;
    struct Row {
        u32 id;
        SchemeGeometry geo;
        int offset;
        const char* msg;
    } rows[] = {
        {60, X16(), 31, "Bad Block Marker Offset 31 lies beyond the spare area (31 units)."},
        {60, X16(), 1000, "Bad Block Marker Offset 1000 lies beyond the spare area (31 units)."},
        {60, Small8(), 16, "Bad Block Marker Offset 16 lies beyond the spare area (16 units)."},
        {60, X16(), -1, "Missing parameter: Bad Block Marker Offset"},
        {150, X16(), -1, "device data width specified niether 16 nor 8!?"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.id << " on " << r.geo.name << " offset " << r.offset);
        if (r.offset >= 0) host.SetOption("Bad Block Marker Offset", (u32)r.offset);
        {
            SchemeFixture fx(host, r.geo);
            EXPECT_HOST_ERROR(fx.Build(r.id), ERR_ALGO_FAIL, r.msg);
        }
        EXPECT_EQ(host.HostMemOutstanding(), 0u);
        host.ClearOption("Bad Block Marker Offset");
    }
    // The last units each geometry holds are accepted.
    for (const auto& ok : {std::make_pair(X16(), 30u), std::make_pair(Small8(), 15u)}) {
        host.SetOption("Bad Block Marker Offset", ok.second);
        SchemeFixture fx(host, ok.first);
        EXPECT_EQ(fx.Build(60)->GetSpecialBBmark()[ok.second], ok.first.data_width == 8 ? 3 : 1);
    }
}

// A second set-up keeps the array of the first, whatever the options say.
TEST_F(SkipMarks, SecondInitializeKeepsTheArray) {
    host.SetOption("Bad Block Marker Offset", 9);
    SchemeFixture fx(host, SchemeGeometries::X16());
    BadBlockMgr* s = fx.Build(60);
    const SpecialBBmarkArray first = s->GetSpecialBBmark();
    host.SetOption("Bad Block Marker Offset", 7);
    host.SetOption("Bad Block Mark Masks", 2);
    s->Initialize();
    EXPECT_EQ(s->GetSpecialBBmark(), first);
    EXPECT_EQ(MarkCodes(first), Codes(32, {{0, 1}, {5, 1}, {9, 1}}));
    EXPECT_EQ(host.HostMemOutstanding(), 1u);
}

}  // namespace
