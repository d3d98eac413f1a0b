// Base bookkeeping: Initialize and its options, the per-DUT lists, the base
// bad-block checks that stop a socket, the per-socket summary and the
// comma-cutting log function.
#include <algorithm>
#include <numeric>

#include "BbmTestUtil.h"
#include "bbm/HeapArray.h"

namespace {

class Base : public BbmTest {};

TEST_F(Base, RequiredGoodAreaMustLieInsideTheDevice) {
    struct Case {
        u32 start, size;
        bool ok;
    };
    // 32 device blocks. The last two would pass a 32-bit start + size test.
    const Case cases[] = {
        {0, 0, true},  {31, 1, true},          {32, 0, true},           {0, 32, true},
        {1, 32, false}, {33, 0, false},        {0, 33, false},          {0xFFFFFFFFu, 2, false},
        {2, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.size);
        host.SetOption("Required good block area: Start block", c.start);
        host.SetOption("Required good block area: Number of blocks", c.size);
        SchemeFixture fx(host, SchemeGeometries::X16(32, 24, 4));
        const int pool = theLM_Phapi.AlignedBufCount();
        if (c.ok) {
            BadBlockMgr* s = fx.Build(1);
            EXPECT_EQ(c.start, s->m_needed_good_blk_start);
            EXPECT_EQ(c.size, s->m_needed_good_blk_size);
            EXPECT_EQ(1u, s->m_prog_spare);
            EXPECT_EQ(1, s->m_init_flag);
        } else {
            EXPECT_HOST_ERROR(fx.Build(1), ERR_ALGO_FAIL, "NeededGoodBlock area exceeds device size.");
            EXPECT_EQ(pool, theLM_Phapi.AlignedBufCount());
        }
    }
}

TEST_F(Base, SpareAreaOptionIsNamedInTheEventLog) {
    const char* names[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field", "ecc imx31",
                           "unkonw option"};
    for (u32 v = 0; v < 7; ++v) {
        host.SetOption("Spare area", v);
        host.eventLog.clear();
        SchemeFixture fx(host, SchemeGeometries::Small8());
        fx.Build(1);
        ASSERT_EQ(2u, host.eventLog.size());
        EXPECT_EQ(std::string("Spare Area settings = ") + names[v], host.eventLog[1]);
    }
    host.ClearOption("Spare area");
    host.eventLog.clear();
    SchemeFixture fx(host, SchemeGeometries::Small8());
    fx.Build(1);
    EXPECT_EQ(std::vector<std::string>{"Bad blocking scheme = Skip Bad Blocks"}, host.eventLog);
}

TEST_F(Base, GeometryWordsAndBytes) {
    struct Case {
        SchemeGeometry geo;
        u32 mainBytes, spareBytes, pageBytes, wordSize;
    };
    const Case cases[] = {
        {SchemeGeometries::X16(), 2048, 64, 2112, 2},
        {SchemeGeometries::Large8(), 2048, 64, 2112, 1},
        {SchemeGeometries::Small8(), 512, 16, 528, 1},
    };
    for (const Case& c : cases) {
        SchemeFixture fx(host, c.geo);
        BadBlockMgr* s = fx.ConstructOnly(1);
        EXPECT_EQ(c.mainBytes, s->m_mainarea_sz_bytes) << c.geo.name;
        EXPECT_EQ(c.spareBytes, s->m_spare_sz_bytes);
        EXPECT_EQ(c.pageBytes, s->m_page_sz_bytes);
        EXPECT_EQ(c.pageBytes, s->m_page_bytes);
        EXPECT_EQ(c.wordSize, s->m_dev_word_size);
        EXPECT_EQ(c.geo.page_size + c.geo.spare_size, s->m_page_sz_words);
        // Before Initialize only the main area is programmed.
        EXPECT_EQ(c.geo.page_size, s->NumWordsProgPerPageGet(0, 0));
        s->Initialize();
        EXPECT_EQ(c.geo.page_size + c.geo.spare_size, s->NumWordsProgPerPageGet(3, 1));
        EXPECT_EQ(c.geo.page_size + c.geo.spare_size, s->NumWordsReadPerPageGet(3, 1));
    }
}

TEST_F(Base, ListsRefuseBeforeInitializeAndFollowTheDutMask) {
    SchemeFixture fx(host, SchemeGeometries::X16(32, 24, 4));
    BadBlockMgr* s = fx.ConstructOnly(1);
    EXPECT_HOST_ERROR(s->NewDevicesNotify(), ERR_ASSERT, "not intialized");
    EXPECT_HOST_ERROR(s->ReportBadBlock(1, 3), ERR_ASSERT, "not intialized");
    s->Initialize();
    s->NewDevicesNotify();
    EXPECT_EQ(0, s->ReportBadBlock(0x5, 9));
    EXPECT_EQ(0, s->ReportBadBlock(0x4, 12));
    u32* table = nullptr;
    EXPECT_EQ(1u, s->GetBadBlockTable(0, &table));
    EXPECT_EQ(9u, table[0]);
    EXPECT_EQ(0u, table[1]);
    EXPECT_EQ(0u, s->GetBadBlockTable(1, &table));
    EXPECT_EQ(2u, s->GetBadBlockTable(2, &table));
    EXPECT_EQ(9u, table[0]);
    EXPECT_EQ(12u, table[1]);
    EXPECT_EQ(0u, s->GetBadBlockTable(3, &table));
    EXPECT_HOST_ERROR(s->GetBadBlockTable(4, &table), ERR_ASSERT,
                      "assert failed: nDUT < MAX_SOCKET_NUM");
    EXPECT_HOST_ERROR(s->GetBadBlockTable(0, nullptr), ERR_ASSERT, "assert failed: pBBTable != NULL");

    // The list keeps one record more than the limit; found keeps counting.
    for (u32 b = 1; b <= 10; ++b) s->ReportBadBlock(0x2, b);
    EXPECT_EQ(5u, s->m_bad_blk_cnt[1]);
    EXPECT_EQ(10u, s->m_bad_blk_found[1]);
    EXPECT_EQ(5u, s->m_bad_blk_table[1][4].dwBadBlk);
    // A new set of devices starts empty.
    s->NewDevicesNotify();
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(0u, s->m_bad_blk_cnt[d]);
        EXPECT_EQ(0u, s->m_bad_blk_found[d]);
        EXPECT_EQ(0u, s->m_bad_blk_table[d][0].dwBadBlk);
    }
}

TEST_F(Base, FailedHeapAllocationsAreClass553) {
    for (u64 n = 1; n <= 5; ++n) {
        SchemeFixture fx(host, SchemeGeometries::X16());
        fx.ConstructOnly(1);
        HeapRefuseFrom(n);
        EXPECT_HOST_ERROR(fx.scheme()->Initialize(), ERR_ALGO_FAIL,
                          n <= 4 ? "No enough memory for bad block list"
                                 : "No enough memory for bad block table");
        HeapRefuseFrom(0);
        // What was allocated is freed with the object (the leak checker
        // of the sanitizer build sees it).
    }
    SchemeFixture fx(host, SchemeGeometries::X16());
    fx.Build(1);
    fx.PowerUp({});
    HeapRefuseFrom(1);
    EXPECT_HOST_ERROR(fx.scheme()->PostBadBlockInfo(), ERR_ALGO_FAIL,
                      "No enough memory for bad block summary");
}

// A heap array holds one block at a time: holding a new one gives the old
// one back, holding the same again keeps it, and the last goes with the
// holder (a leak or a double free fails the sanitizer build).
TEST_F(Base, HeapArrayHoldsOneBlockAtATime) {
    HeapArray<u32> a;
    EXPECT_EQ(a.get(), nullptr);
    u32* first = a.Hold(BBHeapAlloc(4, sizeof(u32)));
    ASSERT_NE(first, nullptr);
    a[2] = 7;
    EXPECT_EQ(first[2], 7u);
    EXPECT_EQ(a.Hold(first), first);
    EXPECT_EQ(a[2], 7u);
    u32* second = a.Hold(BBHeapAlloc(4, sizeof(u32)));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(a.get(), second);
    a.Free();
    EXPECT_EQ(a.get(), nullptr);
    a.Hold(BBHeapAlloc(2, sizeof(u32)));
}

// A list never gets more records than the device has blocks, whatever
// limit a scheme set before the base's Initialize; a later Initialize with
// another limit gets lists of the new length.
TEST_F(Base, ListLengthFollowsTheLimitUpToTheDeviceBlocks) {
    SchemeFixture fx(host, SchemeGeometries::X16(32, 24, 4));
    BadBlockMgr* s = fx.ConstructOnly(1);
    s->m_blk_bad_max = 0x7FFFFFFF;
    s->Initialize();
    EXPECT_EQ(31u, s->m_blk_bad_max);
    EXPECT_EQ(32u, s->m_bad_blk_records);
    s->m_blk_bad_max = 20;
    s->Initialize();
    EXPECT_EQ(21u, s->m_bad_blk_records);
    s->m_blk_bad_max = 30;
    s->Initialize();
    EXPECT_EQ(31u, s->m_bad_blk_records);
    // The lists of the last set-up take every record.
    std::vector<u32> many(30);
    std::iota(many.begin(), many.end(), 1u);
    EXPECT_FALSE(fx.PowerUp({{many, {}, {}, {}}}));
    EXPECT_EQ(30u, s->m_bad_blk_cnt[0]);
    EXPECT_EQ(30u, s->m_bad_blk_table[0][29].dwBadBlk);
}

struct CheckCase {
    const char* name;
    BadLists bad;
    u32 areaStart, areaSize;
    int dutFailAnswer;
    std::vector<std::string> texts;  // event-log lines of the checks, in DUT order
    std::vector<u8> failedMasks;     // DutFail masks, in DUT order
    bool stop;
};

TEST_F(Base, BaseChecksStopOnlyTheFailingSocket) {
    std::vector<u32> many(100);
    std::iota(many.begin(), many.end(), 1u);
    const std::vector<CheckCase> cases = {
        {"no bad blocks", {}, 0, 0, 1, {}, {}, false},
        {"limit reached, not passed", {{{1, 2, 3, 4}, {}, {}, {}}}, 0, 0, 1, {}, {}, false},
        {"one over the limit on DUT 1",
         {{{1, 2, 3, 4, 5}, {6}, {}, {}}}, 0, 0, 1,
         {"To many bad blocks on Skt4, need:6 blocks"}, {0x1}, false},
        {"100 on DUT 2 prints the limit + 2",
         {{{}, many, {}, {}}}, 0, 0, 1,
         {"To many bad blocks on Skt3, need:6 blocks"}, {0x2}, false},
        {"block 0 on DUT 3 without an area",
         {{{}, {}, {0, 7}, {}}}, 0, 0, 1, {"Block 0 is bad on Skt2"}, {0x4}, false},
        {"inside the required-good area on DUT 4",
         {{{7}, {}, {}, {6}}}, 4, 3, 1,
         {"Bad block in Required good block area on Skt1"}, {0x8}, false},
        {"first block past the area passes", {{{7}, {}, {}, {}}}, 4, 3, 1, {}, {}, false},
        {"area start block itself", {{{4}, {}, {}, {}}}, 4, 3, 1,
         {"Bad block in Required good block area on Skt4"}, {0x1}, false},
        {"host says stop", {{{0}, {}, {0}, {}}}, 0, 0, 0,
         {"Block 0 is bad on Skt4", "Block 0 is bad on Skt2"}, {0x1, 0x4}, true},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.SetOption("Required good block area: Start block", c.areaStart);
        host.SetOption("Required good block area: Number of blocks", c.areaSize);
        host.SetDutFailAnswer(c.dutFailAnswer);
        host.failures.clear();
        SchemeFixture fx(host, SchemeGeometries::Small8(128, 100, 4));
        fx.Build(1);
        host.eventLog.clear();
        EXPECT_EQ(c.stop, fx.PowerUp(c.bad));
        // The summary comes first (4 lines or more), then the checks.
        std::vector<std::string> checks;
        for (const std::string& l : host.eventLog)
            if (l.rfind("Skt", 0) != 0 && l.rfind(" ", 0) != 0) checks.push_back(l);
        EXPECT_EQ(c.texts, checks);
        ASSERT_EQ(c.failedMasks.size(), host.failures.size());
        for (size_t i = 0; i < host.failures.size(); ++i) {
            EXPECT_EQ(AlgorithmTypes::READ, host.failures[i].op);
            EXPECT_EQ(c.failedMasks[i], host.failures[i].dutMask);
            EXPECT_EQ(0u, host.failures[i].address);
            EXPECT_EQ(1u, host.failures[i].expected);
        }
        // A list over the limit is cut to the limit by the checks.
        for (int d = 0; d < 4; ++d) EXPECT_LE(fx.scheme()->m_bad_blk_cnt[d], 4u);
    }
}

TEST_F(Base, NoneNeverFailsASocket) {
    host.SetOption("Required good block area: Start block", 2);
    host.SetOption("Required good block area: Number of blocks", 4);
    SchemeFixture fx(host, SchemeGeometries::X16(32, 24, 4));
    fx.Build(0);
    EXPECT_FALSE(fx.PowerUp({{{0, 1, 2, 3, 4, 5, 6, 7}, {0}, {3}, {}}}));
    EXPECT_TRUE(host.failures.empty());
}

TEST_F(Base, SummaryLinePerSocket) {
    SetActiveDuts(host, 0x7);  // DUT 4 (socket 1) not active
    SchemeFixture fx(host, SchemeGeometries::Small8(2048, 2000, 8));
    fx.Build(1);
    host.eventLog.clear();
    fx.PowerUp({{{17, 250, 1033}, {}, {5}, {40, 41}}});
    const std::vector<std::string> expect = {
        "Skt4 bad blocks= < 3> 17, 250, 1033,",
        "Skt3 bad blocks= < 0>",
        "Skt2 bad blocks= < 1> 5,",
        "Skt1 bad blocks= <disabled>  40, 41,",
    };
    EXPECT_EQ(expect, host.eventLog);
    EXPECT_EQ(1u, fx.scheme()->m_post_info_cnt);
}

TEST_F(Base, SummaryShowsFoundBeyondTheList) {
    SchemeFixture fx(host, SchemeGeometries::Small8(128, 100, 4));
    fx.Build(1);
    std::vector<u32> bad(10);
    std::iota(bad.begin(), bad.end(), 20u);
    host.eventLog.clear();
    fx.PowerUp({{{}, bad, {}, {}}});
    ASSERT_GE(host.eventLog.size(), 2u);
    EXPECT_EQ("Skt3 bad blocks= <10> found(only  5 listed) 20, 21, 22, 23, 24,", host.eventLog[1]);
}

TEST_F(Base, LongSummaryIsCutAfterTheLastComma) {
    SchemeFixture fx(host, SchemeGeometries::Small8(4096, 100, 80));
    fx.Build(1);
    std::vector<u32> bad;
    for (u32 b = 1000; b < 1000 + 3 * 30; b += 3) bad.push_back(b);
    host.eventLog.clear();
    fx.PowerUp({{bad, {}, {}, {}}});
    std::string full = "Skt4 bad blocks= <30>";
    for (u32 b : bad) full += " " + std::to_string(b) + ",";
    // The first socket's lines are those before "Skt3".
    std::vector<std::string> lines;
    for (const std::string& l : host.eventLog) {
        if (l.rfind("Skt3", 0) == 0) break;
        lines.push_back(l);
    }
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 85u);
        if (i + 1 < lines.size()) {
            EXPECT_EQ(',', lines[i].back()) << lines[i];
            // Cut after the last comma that fits: the next entry would not.
            EXPECT_GT(lines[i].size() + 6, 85u) << lines[i];
        }
        if (i > 0) {
            EXPECT_EQ(' ', lines[i][0]);
        }
        joined += lines[i];
    }
    EXPECT_EQ(full, joined);
}

TEST_F(Base, MgrLogMsgCutsAfterTheLastCommaInEach85Window) {
    SchemeFixture fx(host, SchemeGeometries::X16());
    BadBlockMgr* s = fx.Build(1);
    struct Case {
        const char* name;
        std::string text;
        int size;
        std::vector<std::string> lines;
    };
    const std::string s85(85, 'a');
    const std::string list86 = std::string(80, 'b') + ", 12,3";  // 86 characters
    const std::string noComma(90, 'c');
    const std::vector<Case> cases = {
        {"exactly 85", s85, 200, {s85}},
        {"86 with commas", list86, 200, {std::string(80, 'b') + ", 12,", "3"}},
        {"no comma in the window", noComma, 200, {"c", "c", "c", "c", "c", std::string(85, 'c')}},
        {"size bounds the length", s85 + "zzz", 85, {s85}},
        {"empty", "", 10, {""}},
        {"size 0 posts the text whole", noComma, 0, {noComma}},
    };
    for (const Case& c : cases) {
        host.eventLog.clear();
        s->MgrLogMsg(c.text.c_str(), c.size);
        EXPECT_EQ(c.lines, host.eventLog) << c.name;
    }
}

}  // namespace
