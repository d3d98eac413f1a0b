// Scheme 177 "Skip_MX51" through the scheme interface on 4096 + 224-byte
// pages: the skip map below the reserve and the last four blocks counted
// down from the device end, each DUT's patched boot structure (fields
// 40-71, the entries, the 14-byte parity of its first two 538-byte
// sectors), the "BBDT" page, the program selection, the mark array, and
// what it refuses.
#include "bbm_schemes/tables/BBMgr_Skip_MX51.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"
#include "tests/bbm_schemes/tables/imx/ImxTestUtil.h"

using namespace imx_test;

namespace {

class SkipMx51 : public LmTestEnv {};

constexpr u32 D = 32, M = 6, SPARE = 26, LAST4 = D - 4, BBT = 10, WS = 86400;
SchemeGeometry Geo4k(u32 img = D, u32 bad_max = M) { return {"4096+224", D, img, 16, bad_max, 4096, 224, 8}; }

// Entry 3's block is the first zero after a nonzero one: the "BBDT" page
// is in entry 2's block. Entry 9 (stream offset 528) names a block of the
// last four.
const std::vector<Entry> kEntries = {{1, 2},    {1, 5},    {2, BBT},  {2, 0},    {255, 77},
                                     {255, 78}, {255, 79}, {255, 80}, {255, 81}, {6, 29}};

void PlantImage(SchemeFixture& f, bool bbdt = true, const std::vector<Entry>& entries = kEntries) {
    const SchemeGeometry& g = f.geometry();
    Bytes& img = f.MutableImage();
    PlantBoot(img, g.PageBytes(), g.pages_per_block, LAST4, SPARE, entries);
    u8* bbt = &img[(size_t)BBT * g.pages_per_block * g.PageBytes()];
    if (bbdt) std::copy_n("BBDT", 4, bbt);
    f.host().SetImage(img);
}

u32 Place(const std::vector<u32>& bad, u32 L) { return RefSkipAndEnd(bad, D, M, 4, L); }

}  // namespace

TEST_F(SkipMx51, Registration) {
    ExpectRegistryRow(177, "Skip_MX51", "..\\BBMgr_Skip_MX51", &BBMgr_Skip_MX51::Construct);
}

TEST_F(SkipMx51, EachDutGetsItsPlacesStructureAndBadBlockPage) {
    const BadLists bad = {{{}, {31}, {3, 29}, {2, 5, 6, 20, 28, 30}}};
    SchemeFixture f(host, Geo4k());
    host.SetWorkSpace(WS);
    PlantImage(f);
    f.Build(177);
    ASSERT_FALSE(f.PowerUp(bad));
    const auto maps = f.TranslateAll();
    const auto sockets = f.ProgramAll();
    for (u32 d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        for (u32 L = 0; L < D; ++L) EXPECT_EQ(Place(bad[d], L), maps[d][L]) << "logical " << L;
        for (u32 L = LAST4; L < D; ++L) {
            const u32 P = Place(bad[d], L);
            const Bytes& pg = sockets[d].pages.at({P, 0}).data;
            const Bytes img = f.ImagePage(LAST4, 0);
            EXPECT_EQ((Bytes{0x02, 0x00, 0x00, 0xCB}), Bytes(pg.begin() + 40, pg.begin() + 44));
            EXPECT_EQ(Place(bad[d], D - M - 4), Le32(&pg[52]));
            EXPECT_EQ(1u, Le32(&pg[56]));
            EXPECT_EQ(1u, Le32(&pg[60]));
            EXPECT_EQ(Bytes(img.begin() + 64, img.begin() + 68), Bytes(pg.begin() + 64, pg.begin() + 68));
            EXPECT_EQ(bad[d].size(), Le32(&pg[68]));
            EXPECT_EQ(6u, Le32(&pg[558])) << "entry 9's kind";
            EXPECT_EQ(Place(bad[d], 29), Le32(&pg[562])) << "entry 9's block";
            for (u32 j = 0; j < 16; ++j) {
                const u32 want = j >= kEntries.size() ? 0x5A5A0000u + j
                                 : kEntries[j].kind == 255 ? kEntries[j].block
                                                           : Place(bad[d], kEntries[j].block);
                EXPECT_EQ(want, StreamWord(pg.data(), EntryBlockAt(j), SPARE)) << "entry " << j;
            }
            for (u32 s = 0; s < 2; ++s)
                EXPECT_EQ(Parity14(&pg[538 * s]), Bytes(pg.begin() + 538 * s + 524, pg.begin() + 538 * s + 538));
            // Past the two sectors the image's bytes; pages 1-3 the image's,
            // page 4 on plain image.
            EXPECT_EQ(Bytes(img.begin() + 1076, img.end()), Bytes(pg.begin() + 1076, pg.end()));
            for (u32 p = 1; p < 5; ++p) EXPECT_EQ(f.ImagePage(p < 4 ? LAST4 : L, p), sockets[d].pages.at({P, p}).data);
        }
        // The bad-block page: count and list, the image's bytes to 523, the parity.
        const Bytes& bbt = sockets[d].pages.at({Place(bad[d], BBT), 0}).data;
        EXPECT_EQ(ExpectedBbdtPage(f.ImagePage(BBT, 0), bad[d]), bbt);
    }
}

// A DUT with bad blocks and no "BBDT" signature in the image's page fails;
// DUTs without bad blocks receive the image's page. A host that stops the
// other DUTs ends the operation.
TEST_F(SkipMx51, MissingBadBlockPageSignatureFailsThatDut) {
    const BadLists bad = {{{}, {4}, {}, {}}};
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "host stops" : "host goes on");
        SchemeFixture f(host, Geo4k());
        host.SetWorkSpace(WS);
        host.failures.clear();
        host.SetDutFailAnswer(stop ? 0 : 1);
        PlantImage(f, false);
        f.Build(177);
        ASSERT_FALSE(f.PowerUp(bad));
        if (stop) {
            EXPECT_HOST_ERROR(f.ProgramAll(), ERR_ALGO_FAIL, "BBT Signature is not correct in SKT3");
            continue;
        }
        const auto sockets = f.ProgramAll();
        ASSERT_EQ(1u, host.failures.size());
        EXPECT_EQ(6u, (u32)host.failures[0].op);
        EXPECT_EQ(2u, host.failures[0].dutMask);
        EXPECT_EQ(1u, host.failures[0].expected);
        EXPECT_EQ("BBT Signature is not correct in SKT3", host.eventLog.back());
        EXPECT_EQ(0u, sockets[1].pages.count({Place(bad[1], BBT), 0}));
        for (u32 d : {0u, 2u, 3u}) EXPECT_EQ(f.ImagePage(BBT, 0), sockets[d].pages.at({BBT, 0}).data);
    }
}

// With no zero block entry after a nonzero one the structure names no
// bad-block page: every socket gets the image's page unchanged, and one
// without the "BBDT" signature fails no socket.
TEST_F(SkipMx51, NoBadBlockPageWithoutAZeroEntry) {
    std::vector<Entry> entries = kEntries;
    entries[3].block = 3;
    const BadLists bad = {{{}, {4}, {3, 29}, {}}};
    for (const bool bbdt : {true, false}) {
        SCOPED_TRACE(bbdt ? "BBDT in the image" : "no BBDT");
        host.failures.clear();
        SchemeFixture f(host, Geo4k());
        host.SetWorkSpace(WS);
        PlantImage(f, bbdt, entries);
        f.Build(177);
        ASSERT_FALSE(f.PowerUp(bad));
        const auto sockets = f.ProgramAll();
        EXPECT_TRUE(host.failures.empty());
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(f.ImagePage(BBT, 0), sockets[d].pages.at({Place(bad[d], BBT), 0}).data) << "DUT " << d + 1;
    }
}

// The reserve (from device blocks - limit - 4) is out of the program
// selection, the last four blocks in, the others as the host set them.
TEST_F(SkipMx51, ProgramSelection) {
    SchemeFixture f(host, Geo4k());
    host.SetWorkSpace(WS);
    PlantImage(f);
    for (u32 b = 0; b < D; ++b) host.BlockEnableSet(BLK_LIST_PROGRAM, b, b % 2);
    f.Build(177);
    for (u32 b = 0; b < D; ++b) {
        const bool want = b >= LAST4 ? true : b >= D - M - 4 ? false : b % 2 != 0;
        EXPECT_EQ(want, host.BlockEnableGet(BLK_LIST_PROGRAM, b) != 0) << b;
    }
}

// The marks: spare byte 0, and the offset when the option says it is valid.
TEST_F(SkipMx51, MarkArrayAndMarkerOffset) {
    host.SetOption("Special BB Mark Valid", 1);
    host.SetOption("Bad Block Marker Offset", 2);
    {
        SchemeFixture f(host, Geo4k());
        host.SetWorkSpace(WS);
        PlantImage(f);
        BadBlockMgr* s = f.Build(177);
        EXPECT_EQ(96u, s->GetBadBlockMarkOffset());
        ASSERT_TRUE(s->HasSpecialBBmark());
        const u16* a = s->GetSpecialBBmark();
        EXPECT_EQ(3u, a[0]);
        EXPECT_EQ(3u, a[2]);
        EXPECT_EQ(0u, a[1]);
        EXPECT_EQ(15u, a[199]);
    }
    SchemeFixture f(host, SchemeGeometries::Large8(D, D, M));
    EXPECT_HOST_ERROR(f.ConstructOnly(177), ERR_ALGO_FAIL, "Invalid setting for \"BB Marker Offset\"");
}

TEST_F(SkipMx51, Refusals) {
    struct Case {
        const char* name;
        SchemeGeometry geo;
        u32 work_space;
        u32 signature;
        u32 entry_block;
        std::vector<std::pair<std::string, u32>> options;
        u32 cls;
        const char* msg;
    } cases[] = {
        {"2048 + 64-byte pages", SchemeGeometries::Large8(D, D, M), WS, 0x400DB1B1u, 2, {}, ERR_OUT_OF_RANGE, nullptr},
        {"wrong structure word", Geo4k(), WS, 0x400DB1B2u, 2, {}, ERR_OUT_OF_RANGE, nullptr},
        {"entry block beyond the device", Geo4k(), WS, 0x400DB1B1u, 40, {}, ERR_ALGO_UNSUPPORTED,
         "Boot structure entry 0 names block 40 beyond the device."},
        {"small work space", Geo4k(), WS - 1, 0x400DB1B1u, 2, {}, ERR_CHECK_DATABASE,
         "Work Space not large enough, check Database !!!"},
        {"image short of the boot block", Geo4k(LAST4), WS, 0x400DB1B1u, 2, {}, ERR_ALGO_UNSUPPORTED,
         "ImageBufGet Failed"},
        {"limit whose list overruns the page", {"4096+224", 300, 300, 4, 130, 4096, 224, 8}, WS, 0x400DB1B1u, 2, {},
         ERR_ALGO_FAIL, "The \"BB: max allowed\" bad blocks do not fit the BBDT page's list."},
        {"mark offset beyond the array", Geo4k(), WS, 0x400DB1B1u, 2,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 199}}, ERR_ALGO_FAIL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& o : c.options) host.SetOption(o.first, o.second);
        SchemeFixture f(host, c.geo);
        host.SetWorkSpace(c.work_space);
        host.eventLog.clear();
        if (c.geo.img_blocks > LAST4 && c.geo.page_size == 4096 && c.geo.dev_blocks == D) {
            PlantImage(f);
            Bytes& img = f.MutableImage();
            u8* pg = &img[(size_t)LAST4 * c.geo.pages_per_block * c.geo.PageBytes()];
            PutStreamWord(pg, 0, SPARE, c.signature);
            PutStreamWord(pg, EntryBlockAt(0), SPARE, c.entry_block);
            host.SetImage(img);
        } else {
            f.MakeImage();
        }
        if (c.msg || c.cls != ERR_ALGO_FAIL)
            EXPECT_HOST_ERROR(f.Build(177), c.cls, c.msg);
        else
            EXPECT_HOST_ERROR_THAT(f.Build(177), c.cls, ::testing::HasSubstr("199"));
        if (c.signature != 0x400DB1B1u) {
            ASSERT_FALSE(host.eventLog.empty());
            EXPECT_EQ("Wrong DPS Signature in data file", host.eventLog.back());
        }
        for (const auto& o : c.options) host.ClearOption(o.first);
    }
}
