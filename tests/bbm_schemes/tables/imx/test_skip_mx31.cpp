// Scheme 134 "Skip_MX31" through the scheme interface: the skip map below
// the reserve, the last four blocks counted down from the device end, each
// DUT's patched copy of the boot structure read back from what the sockets
// receive (fields, entries, the NFC v1 sector codes), the program
// selection, and the image, work space and geometry it refuses.
#include "bbm_schemes/tables/BBMgr_Skip_MX31.h"
#include "ecc/Hamming.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"
#include "tests/bbm_schemes/tables/imx/ImxTestUtil.h"

using namespace imx_test;

namespace {

class SkipMx31 : public LmTestEnv {};

constexpr u32 D = 32, M = 6, SPARE = 16, RESERVE = D - M - 4, LAST4 = D - 4;
// Entries: used ones in the skip area and in the last four blocks, an
// unused one between, entry 9 (stream offset 528) in the second sector.
const std::vector<Entry> kEntries = {{1, 2}, {1, 5}, {255, 77}, {3, 12}, {3, 13}, {4, 20},
                                     {4, 21}, {5, 0}, {5, 1},  {6, 29}, {7, 31}, {7, 28}};

// The structure's pages as the image holds them: the structure in page 0,
// page 1 all 0xFF (its codes FF FF FF / FF 03).
void PlantImage(SchemeFixture& f, u32 signature = 0x400DB1B1u) {
    const SchemeGeometry& g = f.geometry();
    Bytes& img = f.MutableImage();
    PlantBoot(img, g.PageBytes(), g.pages_per_block, LAST4, SPARE, kEntries);
    PutStreamWord(&img[(size_t)LAST4 * g.pages_per_block * g.PageBytes()], 0, SPARE, signature);
    std::fill_n(img.begin() + ((size_t)LAST4 * g.pages_per_block + 1) * g.PageBytes(), g.PageBytes(), 0xFF);
    f.host().SetImage(img);
}

// Logical block L of a DUT with these bad blocks, by the models.
u32 Place(const std::vector<u32>& bad, u32 L) { return RefSkipAndEnd(bad, D, M, 4, L); }

// What a DUT must receive in page p of each of the last four blocks.
Bytes ExpectedBootPage(const SchemeFixture& f, u32 p, const std::vector<u32>& bad) {
    Bytes pg = f.ImagePage(LAST4, p);
    if (p == 0) {
        PutStreamWord(pg.data(), 52, SPARE, Place(bad, RESERVE));
        PutStreamWord(pg.data(), 68, SPARE, (u32)bad.size());
        for (u32 j = 0; j < kEntries.size(); ++j)
            if (kEntries[j].kind != 255) PutStreamWord(pg.data(), EntryBlockAt(j), SPARE, Place(bad, kEntries[j].block));
    }
    if (p < 3)
        for (u32 s = 0; s < 4; ++s) {
            u8* sec = pg.data() + 528 * s;
            const u32 dc = (u32)make_ecc_512byte(sec), sc = (u32)make_ecc_3byte(sec + 512);
            const u8 codes[5] = {(u8)dc, (u8)(dc >> 8), (u8)(dc >> 16), (u8)sc, (u8)(sc >> 8)};
            std::copy(codes, codes + 5, sec + 518);
        }
    return pg;
}

}  // namespace

TEST_F(SkipMx31, Registration) {
    ExpectRegistryRow(134, "Skip_MX31", "..\\BBMgr_Skip_MX31", &BBMgr_Skip_MX31::Construct);
}

// Four DUTs: none bad, the last block bad, bad blocks in the skip area and
// among the last four, and the reserve's worth spread over both.
TEST_F(SkipMx31, EachDutGetsItsPlacesAndItsPatchedStructure) {
    const BadLists bad = {{{}, {31}, {3, 29}, {2, 5, 6, 20, 28, 30}}};
    SchemeFixture f(host, SchemeGeometries::X16(D, D, M));
    host.SetWorkSpace(84480);
    PlantImage(f);
    f.Build(134);
    ASSERT_FALSE(f.PowerUp(bad));
    const auto maps = f.TranslateAll();
    const auto sockets = f.ProgramAll();
    for (u32 d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        for (u32 L = 0; L < D; ++L) EXPECT_EQ(Place(bad[d], L), maps[d][L]) << "logical " << L;
        for (u32 L = LAST4; L < D; ++L) {
            const u32 P = Place(bad[d], L);
            for (u32 p = 0; p < 9; ++p) {
                const Bytes want = p < 8 ? ExpectedBootPage(f, p, bad[d]) : f.ImagePage(L, p);
                ASSERT_EQ(want, sockets[d].pages.at({P, p}).data) << "block " << P << " page " << p;
            }
        }
        const Bytes& pg0 = sockets[d].pages.at({Place(bad[d], D - 1), 0}).data;
        EXPECT_EQ(0x400DB1B1u, Le32(&pg0[0]));
        EXPECT_EQ(Place(bad[d], 29), Le32(&pg0[552])) << "entry 9's block at raw 544 + 8";
        EXPECT_EQ(77u, StreamWord(pg0.data(), EntryBlockAt(2), SPARE)) << "an unused entry keeps its block";
        const Bytes& pg1 = sockets[d].pages.at({Place(bad[d], D - 1), 1}).data;
        EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x03}), Bytes(pg1.begin() + 518, pg1.begin() + 523));
    }
    // DUT 1: the identity below the reserve and at the end.
    EXPECT_EQ(RESERVE, StreamWord(sockets[0].pages.at({31, 0}).data.data(), 52, SPARE));
    EXPECT_EQ(30u, maps[1][31]);
    EXPECT_EQ(27u, maps[1][28]);
}

// Everything below the reserve and the last four blocks programmed; the
// reserve is not.
TEST_F(SkipMx31, ProgramSelectionLeavesOutTheReserve) {
    SchemeFixture f(host, SchemeGeometries::X16(D, D, M));
    host.SetWorkSpace(84480);
    PlantImage(f);
    for (u32 b = 0; b < D; ++b) host.BlockEnableSet(BLK_LIST_PROGRAM, b, b % 2);
    f.Build(134);
    for (u32 b = 0; b < D; ++b)
        EXPECT_EQ(b < RESERVE || b >= LAST4, host.BlockEnableGet(BLK_LIST_PROGRAM, b) != 0) << b;
}

TEST_F(SkipMx31, RefusesBadImagesWorkSpacesAndGeometries) {
    struct Case {
        const char* name;
        SchemeGeometry geo;
        u32 work_space;
        u32 signature;
        u32 entry_block;
        u32 cls;
        const char* msg;
    } cases[] = {
        {"wrong structure word", SchemeGeometries::X16(D, D, M), 84480, 0x400DB1B0u, 2, ERR_OUT_OF_RANGE, nullptr},
        {"entry block at the device end", SchemeGeometries::X16(D, D, M), 84480, 0x400DB1B1u, D,
         ERR_ALGO_UNSUPPORTED, "Boot structure entry 0 names block 32 beyond the device."},
        {"small work space", SchemeGeometries::X16(D, D, M), 84479, 0x400DB1B1u, 2, ERR_CHECK_DATABASE,
         "Work Space not large enough, check Database !!!"},
        {"image short of the boot block", SchemeGeometries::X16(D, LAST4, M), 84480, 0x400DB1B1u, 2,
         ERR_ALGO_UNSUPPORTED, "ImageBufGet Failed"},
        {"page above 2112 bytes", {"4k", D, D, 64, M, 4096, 224, 8}, 84480, 0x400DB1B1u, 2,
         ERR_ALGO_UNSUPPORTED, "Skip_MX31 serves pages of at most 2112 bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture f(host, c.geo);
        host.SetWorkSpace(c.work_space);
        if (c.geo.img_blocks > LAST4) {
            PlantImage(f, c.signature);
            Bytes& img = f.MutableImage();
            PutStreamWord(&img[(size_t)LAST4 * c.geo.pages_per_block * c.geo.PageBytes()], EntryBlockAt(0), SPARE,
                          c.entry_block);
            host.SetImage(img);
        } else {
            f.MakeImage();
        }
        EXPECT_HOST_ERROR(f.Build(134), c.cls, c.msg);
    }
}

// Option "Bad Block Marker Offset" 1 moves the mark to word 48 of a
// 2048-word page and is refused on any other.
TEST_F(SkipMx31, MarkerOffsetOption) {
    host.SetOption("Bad Block Marker Offset", 1);
    {
        SchemeFixture f(host, SchemeGeometries::X16(D, D, M));
        EXPECT_HOST_ERROR(f.ConstructOnly(134), ERR_ALGO_FAIL, "Invalid setting for \"BB Marker Offset\"");
    }
    SchemeFixture f(host, SchemeGeometries::Large8(D, D, M));
    EXPECT_EQ(48u, f.ConstructOnly(134)->GetBadBlockMarkOffset());
}
