// Scheme 111 "Samsung PocketMory Filesystem" through the scheme interface:
// the bank map and the replacements from the VFS reserved area per socket
// against the test's model, the VFL contexts and flag pages read back with
// the test's reader (one bank and four banks), the spare codes, the blank
// page skip, the options and geometries refused, and sockets failed alone.
#include <map>
#include <set>

#include "bbm_schemes/vendor_fs/BBMgr_SAM_PocketMory.h"
#include "tests/bbm_schemes/vendor_fs/PocketMoryModel.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"

using namespace pocket_test;

namespace {

// One bank of 64 blocks: TOC 1 .. 4, pairs 5 .. 12, replaced 13 .. 18 and
// 27 .. 63, context 19 .. 20, reserve 21 .. 26.
const Layout kOneBank = {{{{0, 0, 1}, {1, 4, 2}, {5, 12, 4}, {13, 18, 3}, {19, 20, 1}, {21, 26, 0}, {27, 63, 20}}},
                         0,
                         64};
// Four banks of 16 blocks (two bank bits), the planes pairing blocks: TOC
// 1 .. 2, pairs 3 .. 6, replaced 7 .. 8 and 14 .. 15, context 9 .. 11 (flags
// for 9 and 11), reserve 12 .. 13.
const Layout kFourBanks = {{{{0, 0, 1}, {1, 2, 1}, {3, 6, 2}, {7, 8, 1}, {9, 11, 1}, {12, 13, 0}, {14, 15, 1}}},
                           0x11010000u,
                           64};

// kOneBank with two blocks of data at the start of the VFS reserved area:
// replacements from block 23.
const Layout kReserveData = {{{{0, 0, 1}, {1, 4, 2}, {5, 12, 4}, {13, 18, 3}, {19, 20, 1}, {21, 26, 2}, {27, 63, 20}}},
                             0,
                             64};
// As kReserveData, with blocks 17 and 18 in no partition: their bad blocks
// are listed, so they take reserve blocks too.
const Layout kReserveGap = {{{{0, 0, 1}, {1, 4, 2}, {5, 12, 4}, {13, 16, 3}, {19, 20, 1}, {21, 26, 2}, {27, 63, 20}}},
                            0,
                            64};
// kOneBank with the pair-packed partition 5 .. 8 full of data: the pair
// after its data lies in the next partition.
const Layout kFullPairs = {{{{0, 0, 1}, {1, 4, 2}, {5, 8, 4}, {9, 18, 3}, {19, 20, 1}, {21, 26, 0}, {27, 63, 20}}},
                           0,
                           64};

SchemeGeometry Geo(u32 blocks = 64, u32 bad_max = 8, u32 pages = 128) {
    SchemeGeometry g = SchemeGeometries::Large8(blocks, blocks, bad_max);
    g.pages_per_block = pages;
    return g;
}

class Pocket : public VendorFsTest {
protected:
    static BBMgr_SAMSUNG_Pocketmory* Scheme(SchemeFixture& f) {
        return static_cast<BBMgr_SAMSUNG_Pocketmory*>(f.scheme());
    }
    SchemeFixture& Built(const Layout& l, const SchemeGeometry& g) {
        SetActiveDuts(host, 0xF);
        SetOptions(host, l);
        SchemeFixture& f = Make(g);
        f.Build(111);
        return f;
    }
    // Every data block of every bank where the model puts it, each in a
    // physical block of its own, and each socket's context and flag pages
    // as the model says; for the DUTs of duts (bit 0 = DUT 1).
    void ExpectBanks(SchemeFixture& f, const Layout& l, const BadLists& bad, u32 duts = 0xF) {
        const auto map = f.TranslateAll();
        const u32 mainBytes = f.geometry().MainBytes();
        for (int d = 0; d < 4; ++d) {
            if (!((duts >> d) & 1)) continue;
            const std::set<u32> listed(bad[d].begin(), bad[d].end());
            std::map<u32, u32> owner;  // physical block -> the logical block it holds
            for (u32 b = 0; b < l.Banks(); ++b) {
                SCOPED_TRACE("DUT " + std::to_string(d + 1) + " bank " + std::to_string(b));
                const BankModel m = ModelBank(l, b, listed);
                for (const auto& e : m.map) {
                    EXPECT_EQ(e.second, map[d][e.first]) << "logical " << e.first;
                    const auto at = owner.emplace(map[d][e.first], e.first);
                    EXPECT_TRUE(at.second) << "logical " << e.first << " and " << at.first->second << " in block "
                                           << map[d][e.first];
                }
                const Bytes cp = f.DeliveredPages(l.LogStart(b) + l.p[4].start, 0)[d];
                ASSERT_EQ(f.geometry().PageBytes(), cp.size());
                bool tailZero = false;
                EXPECT_TRUE(ReadContext(cp, mainBytes, &tailZero) == m.cxt);
                EXPECT_TRUE(tailZero);
                EXPECT_EQ("", SpareProblem(cp, mainBytes, 1));
                const Bytes fp = f.DeliveredPages(l.LogStart(b), 126)[d];
                bool restFf = false;
                EXPECT_EQ(m.cxt.flags, ReadFlags(fp, mainBytes, &restFf));
                EXPECT_TRUE(restFf);
                EXPECT_EQ("", SpareProblem(fp, mainBytes, 0));
            }
        }
    }
};

}  // namespace

TEST_F(Pocket, Registered) {
    ExpectRegistryRow(111, "Samsung PocketMory Filesystem", "..\\BBMgr_SAM_PocketMory",
                      &BBMgr_SAMSUNG_Pocketmory::Construct);
}

// One bank, four sockets with bad blocks in every role: pairs, replaced
// blocks of both replaced partitions (in list order from the reserve), a bad
// reserve block, the context partition's second block, the TOC's first
// block, and a replaced block in the bank's upper half.
TEST_F(Pocket, OneBankMapsReplacementsAndContexts) {
    SchemeFixture& f = Built(kOneBank, Geo());
    const BadLists bad = {{{6, 14, 30}, {1, 22, 40}, {13, 15, 16, 28}, {2, 20}}};
    ASSERT_FALSE(f.PowerUp(bad));
    EXPECT_TRUE(host.failures.empty());
    ExpectBanks(f, kOneBank, bad);
    // Spot values the model gives, written out: DUT 3's k3 bad blocks 13
    // and 15 take reserve blocks 21 and 22, DUT 1's 30 the second reserve
    // block after 14, DUT 2's 40 the first.
    const auto map = f.TranslateAll();
    EXPECT_EQ(21u, map[2][13]);
    EXPECT_EQ(22u, map[2][15]);
    EXPECT_EQ(24u, map[2][28]);
    EXPECT_EQ(22u, map[0][30]);
    // The TOC's two data blocks in good blocks of their own: DUT 2's bad
    // first block moves both, DUT 4's bad second block the second.
    EXPECT_EQ(2u, map[1][1]);
    EXPECT_EQ(3u, map[1][2]);
    EXPECT_EQ(1u, map[3][1]);
    EXPECT_EQ(3u, map[3][2]);
    EXPECT_EQ(21u, map[1][40]);
    EXPECT_NE(f.DeliveredPages(19, 0)[0], f.DeliveredPages(19, 0)[3]);
    EXPECT_NE(f.DeliveredPages(0, 126)[0], f.DeliveredPages(0, 126)[3]);
    // Selections: the pads around each partition's data, the reserve, and
    // the bank's first and context blocks kept.
    for (u32 blk : {3u, 4u, 9u, 12u, 16u, 18u, 20u, 21u, 26u, 47u, 63u})
        EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, blk)) << blk;
    for (u32 blk : {0u, 1u, 2u, 5u, 8u, 13u, 15u, 19u, 27u, 46u})
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, blk)) << blk;
}

TEST_F(Pocket, FourBanksEachWithItsContext) {
    SchemeFixture& f = Built(kFourBanks, Geo());
    // Bank-relative 3, 4, 7, 9, 10 and 14 in different banks of each socket.
    const BadLists bad = {{{7, 16 + 9, 32 + 14, 48 + 4}, {16 + 7, 32 + 10}, {9, 48 + 14}, {3}}};
    ASSERT_FALSE(f.PowerUp(bad));
    EXPECT_TRUE(host.failures.empty());
    ExpectBanks(f, kFourBanks, bad);
    const auto map = f.TranslateAll();
    EXPECT_EQ(48u + 12, map[2][48 + 14]);
    EXPECT_EQ(16u + 12, map[1][16 + 7]);
    EXPECT_EQ(32u + 12, map[0][32 + 14]);
    EXPECT_EQ(12u, map[0][7]);
    // The context where the second flag is the first good one.
    EXPECT_EQ(16u + 10, map[0][16 + 9]);
    EXPECT_EQ(10u, map[2][9]);
    // The pairs of bank 0: DUT 4's bad 3 moves the pair data to 5 and 6.
    EXPECT_EQ(5u, map[3][3]);
    EXPECT_EQ(6u, map[3][4]);
}

// The spare codes of 4096-byte pages (eight sectors) and of the x16 part.
TEST_F(Pocket, SpareCodesOnOtherPages) {
    SchemeGeometry big = Geo();
    big.page_size = 4096;
    big.spare_size = 224;
    SchemeGeometry x16 = SchemeGeometries::X16(64, 64, 8);
    x16.pages_per_block = 128;
    for (const SchemeGeometry& g : {big, x16}) {
        SCOPED_TRACE(g.name);
        SchemeFixture& f = Built(kOneBank, g);
        const BadLists bad = {{{14}, {}, {}, {}}};
        ASSERT_FALSE(f.PowerUp(bad));
        ExpectBanks(f, kOneBank, bad);
        // The main area of a built page is the page's own: random bytes
        // get their sector codes too.
        Bytes page = oracle::RandomBytes(g.PageBytes(), 9);
        std::fill(page.begin() + g.MainBytes(), page.end(), 0xFF);
        Scheme(f)->MakeSpareData(page.data(), page.data() + g.MainBytes(), 0);
        EXPECT_EQ("", SpareProblem(page, g.MainBytes(), 0));
    }
}

TEST_F(Pocket, BlankImagePagesAreLeftOutWhileProgramming) {
    SchemeFixture& f = Built(kOneBank, Geo());
    const u32 pb = f.geometry().PageBytes(), ppb = 128;
    std::vector<u8>& img = f.MutableImage();
    for (u32 blk : {5u, 19u})
        std::fill(img.begin() + (long)(pb * ppb * blk), img.begin() + (long)(pb * (ppb * blk + 1)), 0xFF);
    host.SetImage(img);
    ASSERT_FALSE(f.PowerUp({}));
    host.SetCurrentOp(HOST_OP_PROGRAM);
    for (const auto& p : f.DeliveredPages(5, 0)) EXPECT_TRUE(p.empty());
    // The context page is built whatever the image holds there.
    EXPECT_FALSE(f.DeliveredPages(19, 0)[0].empty());
    EXPECT_EQ(f.ImagePage(5, 1), f.DeliveredPages(5, 1)[0]);
    host.SetCurrentOp(0);  // any other operation
    EXPECT_EQ(Bytes(pb, 0xFF), f.DeliveredPages(5, 0)[0]);
}

TEST_F(Pocket, RefusedOptionsAndGeometries) {
    struct Row {
        const char* name;
        Layout l;
        SchemeGeometry g;
        u32 cls;
        std::string text;
        const char* missing = nullptr;
    };
    auto with = [](Layout l, u32 j, Part p) {
        l.p[j] = p;
        return l;
    };
    Layout wide = kOneBank;  // 2048 blocks: a reserve of 801 blocks
    wide.dev = 2048;
    wide.p[5] = {21, 821, 0};
    wide.p[6] = {822, 2047, 10};
    Layout huge = kOneBank;
    huge.dev = 16385;
    SchemeGeometry smallSpare = Geo();
    smallSpare.spare_size = 32;
    const std::vector<Row> rows = {
        {"missing", kOneBank, Geo(), ERR_ALGO_FAIL, "Missing parameter: PocketMory 3 Length", "PocketMory 3 Length"},
        {"end beyond the device", with(kOneBank, 6, {27, 65, 20}), Geo(), ERR_ALGO_FAIL,
         "Partition End Address exceeds device size."},
        {"out of order", with(kOneBank, 2, {0, 3, 1}), Geo(), ERR_ALGO_FAIL,
         "Partitions overlap or are not in ascending order."},
        {"overlapping", with(kOneBank, 3, {12, 18, 3}), Geo(), ERR_ALGO_FAIL,
         "Partitions overlap or are not in ascending order."},
        {"length above its partition", with(kOneBank, 1, {1, 4, 5}), Geo(), ERR_ALGO_FAIL,
         "Partition Length exceeds partition size."},
        {"end before start", with(kOneBank, 4, {20, 19, 0}), Geo(), ERR_ALGO_FAIL,
         "Partition End Address is below its Start Address."},
        {"end past the bank", with(kFourBanks, 6, {14, 16, 1}), Geo(), ERR_ALGO_FAIL,
         "PocketMory 7 End 16 lies past the bank of 16 blocks."},
        {"start past the bank", with(kFourBanks, 6, {0xFFFFFFFFu, 15, 2}), Geo(), ERR_ALGO_FAIL,
         "PocketMory 7 Start 4294967295 lies past the bank of 16 blocks."},
        {"context partition of 9 blocks", with(with(with(kOneBank, 4, {19, 27, 1}), 5, {28, 30, 0}), 6, {31, 63, 20}), Geo(), ERR_ALGO_FAIL,
         "PocketMory 5 of 9 blocks exceeds the 8 blocks a VFL context flags."},
        {"reserve of 801 blocks", wide, Geo(2048), ERR_ALGO_FAIL,
         "VFS reserved area PocketMory 6 of 801 blocks exceeds the 800 entries of a VFL context."},
        {"bank of 16385 blocks", huge, Geo(16385), ERR_ALGO_FAIL,
         "Banks of 16385 blocks exceed the 16384 blocks a VFL context maps."},
        {"small pages", kOneBank, SchemeGeometries::Small8(64, 64, 8), ERR_ALGO_UNSUPPORTED,
         "Main area of 512 bytes cannot hold the 2012-byte VFL context."},
        {"small spare", kOneBank, smallSpare, ERR_ALGO_UNSUPPORTED,
         "Spare area of 32 bytes cannot hold the codes of a 2048-byte main area."},
        {"blocks of 64 pages", kOneBank, Geo(64, 8, 64), ERR_ALGO_UNSUPPORTED,
         "Blocks of 64 pages cannot hold the flag page 126."},
        {"blocks of 126 pages", kOneBank, Geo(64, 8, 126), ERR_ALGO_UNSUPPORTED,
         "Blocks of 126 pages cannot hold the flag page 126."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetOptions(host, r.l);
        if (r.missing) host.ClearOption(r.missing);
        const size_t mem = host.HostMemOutstanding();
        const int commits = host.commits;
        SchemeFixture& f = Make(r.g, false);
        EXPECT_HOST_ERROR(f.Build(111), r.cls, r.text.c_str());
        f.Destroy();
        EXPECT_EQ(mem, host.HostMemOutstanding());
        EXPECT_EQ(commits, host.commits) << "nothing selected";
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 3)) << "nothing deselected";
    }
    // Host memory refused for the maps, the built pages or the contexts.
    for (u64 n : {1u, 5u, 9u, 12u}) {
        SCOPED_TRACE(n);
        SetOptions(host, kFourBanks);
        SchemeFixture& f = Make(Geo(), false);
        host.FailHostMemAfter(n);
        EXPECT_HOST_ERROR(f.Build(111), ERR_ALGO_FAIL, "Malloc is not successful.");
        host.FailHostMemAfter(0);
        f.Destroy();
        EXPECT_EQ(0u, host.HostMemOutstanding());
    }
}

// A socket whose bank system block is bad, whose TOC or VFS reserve is too
// small, fails alone with its line; the others keep their maps and pages.
TEST_F(Pocket, SocketsFailedAlone) {
    SchemeFixture& f = Built(kFourBanks, Geo());
    // DUT 2: bank 2's system block 32. DUT 3: TOC 1 .. 2 of bank 1 both bad
    // (room 1). DUT 4: two bad blocks of k3 / k6 in bank 3 for a reserve
    // of 13 - 12 = 1.
    const BadLists bad = {{{7}, {32}, {17, 18}, {48 + 7, 48 + 14}}};
    ASSERT_FALSE(f.PowerUp(bad));
    ASSERT_EQ(3u, host.failures.size());
    const std::vector<std::pair<u32, std::string>> want = {
        {2, "System block is bad, 32 bad block in socket 3 \n"},
        {4, "Not enough blocks in TOC on DUT2 \n"},
        {8, "Not enough blocks in VFS reserved area on DUT1 \n"}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i].first, host.failures[i].dutMask);
        EXPECT_EQ(AlgorithmTypes::READ, host.failures[i].op);
        EXPECT_EQ(0u, host.failures[i].address);
        EXPECT_EQ(1u, host.failures[i].expected);
        EXPECT_TRUE(LogHas(host, want[i].second)) << want[i].second;
    }
    // DUT 1 is whole.
    const auto map = f.TranslateAll();
    const BankModel m = ModelBank(kFourBanks, 0, {7});
    for (const auto& e : m.map) EXPECT_EQ(e.second, map[0][e.first]) << e.first;

    // No good block for the context: the context partition's first block
    // bad and the flag of its second pair too.
    host.failures.clear();
    ASSERT_FALSE(f.PowerUp({{{}, {9, 11}, {}, {}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(2u, host.failures[0].dutMask);
    EXPECT_EQ("VFL context block 9 is bad on DUT3 \n", host.eventLog.back());

    // A replaced block whose reserve block is bad itself.
    host.failures.clear();
    ASSERT_FALSE(f.PowerUp({{{7, 12}, {}, {}, {}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(1u, host.failures[0].dutMask);
    EXPECT_EQ("Replacement block 12 is bad on DUT4 \n", host.eventLog.back());

    // The host stops at a bad system block: no map is built.
    host.SetDutFailAnswer(0);
    EXPECT_TRUE(f.PowerUp({{{}, {}, {16}, {}}}));
    u32 phys[4];
    f.scheme()->BlockNumTranslate(20, phys);
    EXPECT_EQ(std::vector<u32>(4, 0xFFFFFFFFu), std::vector<u32>(phys, phys + 4));
}

// A bank whose list would pass the context's 800 entries fails its socket;
// the entries stop at 800 and the others are built whole.
TEST_F(Pocket, ListPastTheContextFailsTheSocket) {
    Layout l = kOneBank;
    l.dev = 2048;
    l.p[5] = {21, 820, 0};
    l.p[6] = {821, 2047, 10};
    SchemeGeometry g = Geo(2048, 900);
    g.img_blocks = 24;
    SchemeFixture& f = Built(l, g);
    std::vector<u32> many;
    for (u32 x = 1000; x < 1801; ++x) many.push_back(x);
    const BadLists bad = {{many, {825}, {}, {}}};
    ASSERT_FALSE(f.PowerUp(bad));
    // DUT 1 alone: its list, and its reserve of 799 blocks too small.
    ASSERT_EQ(2u, host.failures.size());
    EXPECT_EQ(1u, host.failures[0].dutMask);
    EXPECT_EQ(1u, host.failures[1].dutMask);
    EXPECT_TRUE(LogHas(host, "Too many bad blocks for the VFL context of bank 0 on DUT4 \n"));
    EXPECT_TRUE(LogHas(host, "Not enough blocks in VFS reserved area on DUT4 \n"));
    bool tailZero = false;
    const Context c = ReadContext(f.DeliveredPages(19, 0)[0], 2048, &tailZero);
    EXPECT_EQ(801u, c.count);
    EXPECT_EQ(1000u, c.list[0]);
    EXPECT_EQ(1799u, c.list[799]);
    EXPECT_EQ(0xFFu, c.bitmap[255]);
    EXPECT_EQ(825u, ReadContext(f.DeliveredPages(19, 0)[1], 2048, &tailZero).list[0]);
    u32 phys[4];
    f.scheme()->BlockNumTranslate(825, phys);
    EXPECT_EQ(21u, phys[1]);
    EXPECT_EQ(825u, phys[2]);
}

// Each bank's first block carries its flag page, also when the first
// partition starts after it.
TEST_F(Pocket, EveryBankKeepsItsFirstBlockSelected) {
    Layout l = kFourBanks;
    l.p[0] = {1, 1, 0};
    l.p[1] = {2, 2, 1};
    Built(l, Geo());
    for (u32 b = 0; b < 4; ++b) {
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 16 * b)) << b;
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 16 * b + 9)) << b;
        EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 16 * b + 1)) << b;
        EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 16 * b + 12)) << b;
    }
}

// The VFS reserved area's own data stays where it is: replacements come
// from the blocks after it, which take no image block.
TEST_F(Pocket, ReservedAreaDataKeptReplacementsAfterIt) {
    SchemeFixture& f = Built(kReserveData, Geo());
    const BadLists bad = {{{13}, {14, 30}, {1, 16}, {}}};
    ASSERT_FALSE(f.PowerUp(bad));
    EXPECT_TRUE(host.failures.empty());
    ExpectBanks(f, kReserveData, bad);
    const auto map = f.TranslateAll();
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(21u, map[d][21]);
        EXPECT_EQ(22u, map[d][22]);
    }
    EXPECT_EQ(23u, map[0][13]);
    EXPECT_EQ(23u, map[1][14]);
    EXPECT_EQ(24u, map[1][30]);
    for (u32 blk : {21u, 22u}) EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, blk)) << blk;
    for (u32 blk : {23u, 24u, 26u}) EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, blk)) << blk;
}

// A socket whose TOC, pair-packed partition or VFS reserved area cannot
// give each of its data blocks a good block of its own fails alone with its
// line, once; the other sockets keep their maps and pages.
TEST_F(Pocket, SocketWithoutRoomForItsDataFailsAlone) {
    struct Row {
        const char* name;
        Layout l;
        int dut;  // 0 = DUT 1
        std::vector<u32> bad;
        const char* line;
    };
    const std::vector<Row> rows = {
        // One good block left in the TOC 1 .. 4 for its two data blocks.
        {"TOC", kOneBank, 1, {1, 3, 4}, "Not enough blocks in TOC on DUT3 \n"},
        // Pairs 5-6 and 7-8 bad: only 9-10 is left of the pairs looked at.
        {"pairs", kOneBank, 0, {5, 7}, "Not enough good block pairs in PocketMory 3 on DUT4 \n"},
        // The pair after a full partition would be the next partition's
        // blocks 9 and 10.
        {"pairs past the partition", kFullPairs, 1, {6}, "Not enough good block pairs in PocketMory 3 on DUT3 \n"},
        // Four bad blocks for the reserve's four free blocks 23 .. 26 (one
        // block kept back, as with an empty reserve).
        {"reserve with data", kReserveData, 2, {27, 28, 29, 30}, "Not enough blocks in VFS reserved area on DUT2 \n"},
        // Listed bad blocks 17 and 18 outside the data push the fifth entry
        // (block 29) past the reserve.
        {"reserve spent", kReserveGap, 3, {17, 18, 27, 28, 29}, "Not enough blocks in VFS reserved area on DUT1 \n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.failures.clear();
        host.eventLog.clear();
        SchemeFixture& f = Built(r.l, Geo());
        BadLists bad = {{{14}, {30}, {2}, {}}};
        bad[r.dut] = r.bad;
        EXPECT_FALSE(f.PowerUp(bad));
        EXPECT_EQ(1u, host.failures.size());
        if (host.failures.size() != 1) continue;
        EXPECT_EQ(1u << r.dut, host.failures[0].dutMask);
        EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
        EXPECT_EQ(0u, host.failures[0].address);
        EXPECT_EQ(1u, host.failures[0].expected);
        EXPECT_TRUE(LogHas(host, r.line)) << r.line;
        ExpectBanks(f, r.l, bad, 0xFu & ~(1u << r.dut));
    }
}

// A block of 127 pages holds the flag page as its last.
TEST_F(Pocket, FlagPageInTheLastOf127Pages) {
    SchemeFixture& f = Built(kOneBank, Geo(64, 8, 127));
    ASSERT_FALSE(f.PowerUp({{{20}, {}, {}, {}}}));
    bool restFf = false;
    EXPECT_EQ(ModelBank(kOneBank, 0, {20}).cxt.flags, ReadFlags(f.DeliveredPages(0, 126)[0], 2048, &restFf));
    EXPECT_TRUE(restFf);
}
