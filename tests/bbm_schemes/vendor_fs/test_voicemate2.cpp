// Schemes 51 and 65 "Voicemate2" through the scheme interface: the
// line/column code, the dynamic regions and the translation of each layout,
// the management page of each socket read back with the format's reader,
// the address words rewritten per socket in the work-space copies (a
// seeded run over random address blocks included), and the work spaces,
// images, options and geometries refused.
#include <map>
#include <set>
#include <string>

#include "bbm_schemes/vendor_fs/BBMgr_Voicemate2.h"
#include "bbm_schemes/vendor_fs/BBMgr_Voicemate2_1.h"
#include "ecc/LineColumn24.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/bbm_schemes/vendor_fs/Voicemate2Pages.h"
#include "tests/support/HostErrorExpect.h"

using namespace voicemate2_test;

namespace {

// Address words count blocks of BB = 4096 main bytes, while the image and the work space store
// blocks of B = 4224 bytes, spare areas included. The two must not be mixed: a word is split with
// BB, and its place in the image is found with B.
const u32 D = 2048, PPB = 2, BB = 2048 * PPB, B = 2112 * PPB;

// Two pages per block keep the image small, so whole address blocks can be compared word by word.
// The image covers as many blocks as the device has.
SchemeGeometry Geo(u32 blocks = D, u32 bad_max = 8) {
    SchemeGeometry g = SchemeGeometries::Large8(blocks, blocks, bad_max);
    g.pages_per_block = PPB;
    return g;
}

// Binds the reader to this geometry's BB, so callers pass just the page, the slots to read and the
// number of bad blocks expected in the list.
Mgmt ReadMgmt(const Bytes& pg, const std::vector<u32>& slots, u32 listed) {
    return voicemate2_test::ReadMgmt(pg, slots, listed, BB);
}

// Start prepares image, work space and scheme in one go, and Block reads a socket's copy back
// after power-up. Both use the image's block layout with spare areas, so an offset into a block
// given to Start finds the same word in Block's result.
class Voicemate2 : public VendorFsTest {
protected:
    // The fixture's image with the given words placed (block, byte offset),
    // the rest of those blocks 0xFF.
    SchemeFixture& Start(u32 id, const SchemeGeometry& g, const std::map<std::pair<u32, u32>, u32>& words,
                         const std::set<u32>& blank, u32 slots) {
        SchemeFixture& f = Make(g);
        Bytes img = f.image();
        // The blank blocks are filled before the words are placed; the other way round the fill
        // would wipe the words out.
        for (u32 b : blank) std::fill(img.begin() + (long)b * B, img.begin() + (long)(b + 1) * B, 0xFF);
        for (const auto& w : words) PutBe32(img, (size_t)w.first.first * B + w.first.second, w.second);
        // The fixture and the host get the same edited image. The checks take their unmoved words
        // from f.image(), so a copy left unedited would give wrong expectations.
        f.MutableImage() = img;
        host.SetImage(img);
        // The work space is exactly as many blocks as asked for, counted with their spare areas.
        // Scheme 51 needs 100, scheme 65 needs 140 with four regions and 170 with five; one byte
        // less is refused.
        host.SetWorkSpace(slots * B);
        f.Build(id);
        return f;
    }
    // DUT d's copy of logical block L as delivered (both pages).
    Bytes Block(SchemeFixture& f, u32 L, int d) {
        // The pages are joined in order, main and spare bytes together, which gives B bytes
        // addressed as in the image.
        Bytes out;
        for (u32 p = 0; p < PPB; ++p) {
            const Bytes pg = f.DeliveredPages(L, p)[d];
            out.insert(out.end(), pg.begin(), pg.end());
        }
        return out;
    }
};

}  // namespace

TEST_F(Voicemate2, Registered) {
    // Both rows carry the same display name, so the id, the path and the constructor are what tell
    // the two layouts apart.
    ExpectRegistryRow(51, "Voicemate2", "..\\BBMgr_Voicemate2", &BBMgr_Voicemate2::Construct);
    ExpectRegistryRow(65, "Voicemate2", "..\\BBMgr_Voicemate2_1_27", &BBMgr_Voicemate2_1::Construct);
}

TEST_F(Voicemate2, LineColumnCode) {
    Bytes b(128, 0x00);
    EXPECT_EQ(0u, LineColumnEcc24(b.data(), 128));
    // One set bit among 1024 flips one parity of each of ten pairs, hence the ten bits set in
    // 0x151556. The block of all 0xFF below gives 0 again, because each parity then covers an even
    // number of ones.
    b[1] = 0x01;
    EXPECT_EQ(0x151556u, LineColumnEcc24(b.data(), 128));
    EXPECT_EQ(0u, LineColumnEcc24(Bytes(128, 0xFF).data(), 128));
    u32 x = 11;
    // Four bytes is the length coded for each address word; 128 is the length of the fixed cases
    // above.
    for (u32 n : {4u, 128u}) {
        for (int round = 0; round < 50; ++round) {
            Bytes d(n);
            for (auto& v : d) {
                x = x * 1103515245u + 12345u;
                // The byte is taken from bit 16 upward, since the low bits of such a generator
                // repeat after short periods. The fixed seed makes a failing round repeatable.
                v = (u8)(x >> 16);
            }
            ASSERT_EQ(RefEcc(d.data(), n), LineColumnEcc24(d.data(), n)) << n << " round " << round;
        }
    }
}

// 2048 blocks: regions at 524, 922 and 1320, the tail from 1718.
TEST_F(Voicemate2, LayoutMapsAndManagementPages) {
    SetActiveDuts(host, 0xF);
    const std::map<std::pair<u32, u32>, u32> words = {
        {{524, 0}, 524 * BB + 0x10},  // region 0's first block
        {{524, 4}, 0xFFFFFFFFu},
        {{524, 8}, 3000 * BB},        // no block of this device
        {{524, 12}, 193 * BB + 5},
        {{524, 16}, 82 * BB},         // 82 .. 192 all go to 192
        {{524, 2120}, 1718 * BB},     // in the spare area of page 0
        {{79, 0}, 81 * BB + 7},
    };
    SchemeFixture& f = Start(51, Geo(), words, {524, 79}, 100);
    // Each list is in ascending order, because the list read back from the management page is
    // compared element by element. The first socket has no bad block and serves as the unmoved
    // reference.
    const std::array<std::vector<u32>, 4> bad = {{{}, {66}, {525}, {100, 193, 600, 1719}}};
    ASSERT_FALSE(f.PowerUp(bad));
    const auto map = f.TranslateAll();
    struct Move {
        int d;
        u32 L, P;
    };
    // A bad block can move good neighbours as well: with 66 bad, 65 and 66 go to 67 and 68, and 81
    // still moves by two. With 525 bad the region's start moves by two, yet 591 is back in place.
    // Elsewhere the move starts at the bad block itself: with 600 bad, 599 stays and 600 goes to
    // 601.
    for (const Move& m : std::vector<Move>{{0, 65, 65},   {0, 66, 66},   {0, 78, 78},   {0, 79, 79},   {0, 81, 81},
                                           {0, 82, 192},  {0, 150, 192}, {0, 192, 192}, {0, 524, 524}, {0, 526, 526},
                                           {1, 65, 67},   {1, 66, 68},   {1, 79, 81},   {1, 81, 83},   {2, 524, 526},
                                           {2, 525, 527}, {2, 526, 528}, {2, 527, 529}, {2, 528, 530}, {2, 591, 591},
                                           {2, 592, 592}, {3, 99, 192},  {3, 513, 513}, {3, 193, 194}, {3, 448, 448},
                                           {3, 599, 599}, {3, 600, 601}, {3, 1718, 1718}, {3, 1719, 1720},
                                           {3, 2047, 2047}, {0, 1, 1}, {3, 64, 64}})
        EXPECT_EQ(m.P, map[m.d][m.L]) << "DUT " << m.d + 1 << " logical " << m.L;

    // Every slot named in the table below has to be listed here, as the lookup with at() throws
    // for a slot that was not read.
    const std::vector<u32> slots = {0,  1,  2,  3,  4,  14, 15, 16, 17, 18, 19, 20, 21, 22,
                                    23, 24, 25, 100, 101, 102, 103, 104, 105, 112, 117};
    // The slots hold physical block numbers, so they follow each socket's moves: slot 2 is 65
    // without bad blocks and 67 with 66 bad. Slot 25 holds the device's block count, 2048. The
    // later sockets name just some of their slots, chiefly those their bad blocks change.
    const std::array<std::map<u32, u32>, 4> want = {{
        {{0, 1}, {1, 65}, {2, 65}, {3, 67}, {4, 67}, {14, 77}, {15, 79}, {16, 79}, {17, 82}, {18, 82}, {19, 193},
         {20, 193}, {21, 449}, {22, 449}, {23, 513}, {24, 1718}, {25, 2048}, {100, 524}, {101, 526}, {102, 592},
         {103, 592}, {104, 593}, {105, 922}, {112, 1320}, {117, 1718}},
        {{2, 67}, {3, 69}, {4, 69}, {14, 79}, {15, 81}, {16, 81}, {17, 84}},
        {{100, 526}, {101, 528}},
        {{0, 1}, {20, 194}, {22, 449}},
    }};
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const Mgmt m = ReadMgmt(f.DeliveredPages(0, 0)[d], slots, (u32)bad[d].size());
        EXPECT_TRUE(m.name);
        EXPECT_TRUE(m.codes);
        for (const auto& s : want[d]) EXPECT_EQ(s.second, m.slot.at(s.first)) << "slot " << s.first;
        EXPECT_EQ(bad[d], m.bad);
        // The management page is delivered for logical block 65 as well as for block 0, and both
        // copies must be identical. In block 0 it replaces page 0 alone, so page 1 is still the
        // image's.
        EXPECT_EQ(f.DeliveredPages(0, 0)[d], f.DeliveredPages(65, 0)[d]);
    }
    EXPECT_EQ(f.ImagePage(0, 1), f.DeliveredPages(0, 1)[0]);

    // Region 0's address block in each socket's copy, its codes in block 526.
    const Bytes orig = Block(f, 524, 0), origCode = Block(f, 526, 0);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const Bytes a = Block(f, 524, d), c = Block(f, 526, d);
        // The expected rewrites are worked out from the socket's own translation. Words that are
        // 0xFFFFFFFF, or that name a block past the device such as 3000, are left out and so must
        // come back unchanged.
        std::map<u32, u32> moved;  // offset -> new word
        for (const auto& w : words) {
            if (w.first.first != 524 || w.second == 0xFFFFFFFFu || w.second / BB >= D) continue;
            const u32 lb = w.second / BB, p = map[d][lb];
            // Adding whole blocks keeps the offset within the block: 193 * BB + 5 becomes 194 * BB
            // + 5 on the socket where 193 is bad.
            if (p != lb) moved[w.first.second] = w.second + (p - lb) * BB;
        }
        // The whole block is walked, not just the placed words. A code is renewed only beside a
        // word that moved; everywhere else both the address block and the code block must equal
        // the image.
        for (u32 o = 0; o < B; o += 4) {
            const u32 base = Be32(f.image(), 524 * B + o);
            if (moved.count(o)) {
                EXPECT_EQ(moved[o], Be32(a, o)) << "offset " << o;
                EXPECT_EQ(RefEcc(a.data() + o, 4), Be32(c, o)) << "code at " << o;
            } else {
                ASSERT_EQ(base, Be32(a, o)) << "offset " << o;
                ASSERT_EQ(Be32(f.image(), 526 * B + o), Be32(c, o)) << "code at " << o;
            }
        }
    }
    // Block 82 goes to 192 even without bad blocks, so this word grows by 110 blocks on the first
    // socket too.
    EXPECT_EQ(82 * BB + 110 * BB, Be32(Block(f, 524, 0), 16));
    EXPECT_EQ(Be32(orig, 0), Be32(Block(f, 524, 0), 0));
    EXPECT_EQ(Be32(origCode, 0), Be32(Block(f, 526, 0), 0));
    // Block 79's words point to A7 + 2 of each socket.
    EXPECT_EQ(81 * BB + 7, Be32(Block(f, 79, 0), 0));
    // With 66 bad, block 81 lies at 83, so the word moves by two blocks and keeps its offset of 7.
    // Its code is at the same offset in block 80.
    EXPECT_EQ(83 * BB + 7, Be32(Block(f, 79, 1), 0));
    EXPECT_EQ(RefEcc(Block(f, 79, 1).data(), 4), Be32(Block(f, 80, 1), 0));
    EXPECT_EQ(Be32(f.image(), 80 * B), Be32(Block(f, 80, 0), 0));
}

// Random address words (any value, 0xFFFFFFFF, beyond the device, into
// every area) and random bad blocks, seeded, for both layouts: a word that
// names no block of the device stays; every other word moves by whole
// blocks to its block's translation on that socket (or to the fixed
// target of the layout's own address blocks), with its code beside it. An
// image that ends before the last address block is refused.
TEST_F(Voicemate2, RandomAddressBlocks) {
    // Describes where a layout keeps its address words, so that one loop can check both schemes.
    struct Layout {
        u32 id, slots;
        // Address block -> {its code block, the logical block all its words
        // go to or 0 for each word's own}.
        std::map<u32, std::pair<u32, u32>> addr;
    };
    std::vector<Layout> layouts = {{51, 100, {{79, {80, 81}}}}, {65, 140, {{80, {81, 82}}, {84, {85, 86}}}}};
    // The regions start at 524, 922 and 1320. In each, the first two blocks have their codes two
    // blocks further on, and block 68 has its codes in the block after it.
    for (u32 m = 0; m < 3; ++m) {
        const u32 b = 524 + 398 * m;
        layouts[0].addr.insert({{b, {b + 2, 0}}, {b + 1, {b + 3, 0}}, {b + 68, {b + 69, 0}}});
    }
    // Four regions of 398 blocks end at the device end, so the first starts at 2048 - 1592 = 456.
    for (u32 m = 0; m < 4; ++m) {
        const u32 b = 456 + 398 * m;
        layouts[1].addr.insert({{b, {b + 2, 0}}, {b + 1, {b + 3, 0}}, {b + 68, {b + 69, 0}}});
    }
    host.SetOption("Voicemate2 - language cnt", 4);
    u32 x = 2026;
    auto next = [&](u32 n) {
        x = x * 1103515245u + 12345u;
        return (x >> 4) % n;
    };
    for (const Layout& l : layouts)
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("scheme " + std::to_string(l.id) + " round " + std::to_string(round));
            std::map<std::pair<u32, u32>, u32> words;
            for (const auto& a : l.addr)
                for (u32 o = 0; o < B; o += 4) {
                    const u32 kind = next(4);
                    // Three words in four are built for a set purpose: erased, past the device, or
                    // inside it. The raw generator value names a block of the device in about one
                    // case of 512, as only values below 2048 * 4096 do.
                    words[{a.first, o}] = kind == 0   ? 0xFFFFFFFFu
                                          : kind == 1 ? x
                                          : kind == 2 ? (D + next(5000)) * BB + next(BB)
                                                      : next(D) * BB + next(BB);
                }
            {
                SchemeFixture& f = Make(Geo());
                // The map is ordered, so its last key is the highest address block. At most that
                // many blocks are kept, numbered from 0, so that block itself is always cut off.
                const u32 keep = 1 + next(l.addr.rbegin()->first);
                host.SetImage(Bytes(f.image().begin(), f.image().begin() + (long)keep * B));
                // The work space is large enough here, so the refusal can come only from the short
                // image.
                host.SetWorkSpace(l.slots * B);
                SCOPED_TRACE("image of " + std::to_string(keep) + " blocks");
                EXPECT_HOST_ERROR(f.Build(l.id), ERR_ALGO_UNSUPPORTED, "ImageBufGet Failed");
            }
            SchemeFixture& f = Start(l.id, Geo(), words, {}, l.slots);
            std::array<std::vector<u32>, 4> bad;
            for (auto& list : bad) {
                // The set makes the six bad blocks distinct and sorted. Block 0 is never drawn,
                // and six stays within the geometry's limit of eight.
                std::set<u32> s;
                while (s.size() < 6) s.insert(1 + next(D - 1));
                list.assign(s.begin(), s.end());
            }
            ASSERT_FALSE(f.PowerUp(bad));
            const auto map = f.TranslateAll();
            for (int d = 0; d < 4; ++d)
                for (const auto& a : l.addr) {
                    const u32 b = a.first;
                    const Bytes got = Block(f, b, d), c = Block(f, a.second.first, d);
                    for (u32 o = 0; o < B; o += 4) {
                        const u32 w = words[{b, o}], lb = w / BB;
                        if (w == 0xFFFFFFFFu || lb >= D) {
                            ASSERT_EQ(w, Be32(got, o)) << "DUT " << d + 1 << " block " << b << " offset " << o;
                            continue;
                        }
                        // For a block with a fixed target, the word's own block number does not
                        // matter. Unsigned wrap-around makes the sum right for moves downward too:
                        // from block 500 to 81, the result is 81 * BB plus the old offset.
                        const u32 p = map[d][a.second.second ? a.second.second : lb];
                        ASSERT_EQ(w + (p - lb) * BB, Be32(got, o)) << "DUT " << d + 1 << " block " << b << " offset " << o;
                        // A word that stays put keeps whatever the image holds in the code block,
                        // which need not be a valid code, so the code is compared only after a
                        // move.
                        if (p != lb) {
                            ASSERT_EQ(RefEcc(got.data() + o, 4), Be32(c, o));
                        }
                    }
                }
        }
}

TEST_F(Voicemate2, RefusedWorkSpacesImagesAndGeometries) {
    {
        SchemeFixture& f = Make(Geo());
        // One byte below the 100 blocks needed.
        host.SetWorkSpace(100 * B - 1);
        EXPECT_HOST_ERROR(f.Build(51), ERR_CHECK_DATABASE, "Work Space not large enough, check Database !!!");
    }
    {
        SchemeFixture& f = Make(Geo());
        // The cut at 1350 keeps the first blocks of the region at 1320 but loses its address block
        // 1388.
        host.SetImage(Bytes(f.image().begin(), f.image().begin() + (long)1350 * B));
        host.SetWorkSpace(100 * B);
        EXPECT_HOST_ERROR(f.Build(51), ERR_ALGO_UNSUPPORTED, "ImageBufGet Failed");
    }
    {
        SchemeFixture& f = Make(Geo(2036), false);
        host.SetWorkSpace(100 * B);
        EXPECT_HOST_ERROR(f.Build(51), ERR_ALGO_UNSUPPORTED, "Voicemate2 layout needs 2037 blocks, the device has 2036");
    }
    {
        SchemeFixture& f = Make(Geo(D, 465), false);
        host.SetWorkSpace(100 * B);
        EXPECT_HOST_ERROR(f.Build(51), ERR_ALGO_UNSUPPORTED, "Management page of 2112 bytes cannot list 465 bad blocks");
    }
    // 464 bad blocks is the largest list the page takes; 465 was refused just above.
    SchemeFixture& f = Make(Geo(D, 464));
    host.SetWorkSpace(100 * B);
    EXPECT_NO_THROW(f.Build(51));
}

// The later layout: 4 or 5 regions of 398 blocks at the device end.
TEST_F(Voicemate2, LanguageCountLayout) {
    SetActiveDuts(host, 0xF);
    const std::map<std::pair<u32, u32>, u32> words = {{{80, 0}, 82 * BB}, {{84, 0}, 86 * BB + 1}};
    struct Count {
        u32 n;
        u32 cls;
        const char* text;
    };
    const std::string range = "Parameter out of range: Voicemate2 - language cnt ";
    // Counts 3 and 6 lie just outside the allowed range. Count 5 is allowed but needs 449 blocks
    // below its regions and 5 * 398 = 1990 for them, 2439 in all; four regions need 2041 and fit.
    for (const Count& c : std::vector<Count>{{3, ERR_ALGO_FAIL, range.c_str()},
                                             {6, ERR_ALGO_FAIL, range.c_str()},
                                             {5, ERR_ALGO_UNSUPPORTED,
                                              "Voicemate2 layout of 5 regions needs 2439 blocks, the device has 2048"}}) {
        SCOPED_TRACE("language count " + std::to_string(c.n));
        host.SetOption("Voicemate2 - language cnt", c.n);
        SchemeFixture& g = Make(Geo(), false);
        EXPECT_HOST_ERROR(g.Build(65), c.cls, c.text);
    }
    host.ClearOption("Voicemate2 - language cnt");
    {
        SchemeFixture& g = Make(Geo(), false);
        EXPECT_HOST_ERROR(g.Build(65), ERR_ALGO_FAIL, "Missing parameter: Voicemate2 - language cnt");
    }
    host.SetOption("Voicemate2 - language cnt", 4);
    {
        SchemeFixture& g = Make(Geo());
        host.SetWorkSpace(140 * B - 1);
        EXPECT_HOST_ERROR(g.Build(65), ERR_CHECK_DATABASE, "Work Space not large enough, check Database !!!");
    }
    // Five regions from S = D - 1990 on a 2560-block device, the work space
    // of 170 blocks.
    host.SetOption("Voicemate2 - language cnt", 5);
    {
        SchemeFixture& g5 = Make(Geo(2560));
        host.SetWorkSpace(170 * B - 1);
        EXPECT_HOST_ERROR(g5.Build(65), ERR_CHECK_DATABASE, "Work Space not large enough, check Database !!!");
    }
    {
        // The last of the five regions starts at 570 + 1592 = 2162. The word in its block 68 names
        // 2163, which moves to 2164 on the socket where 2162 is bad.
        SchemeFixture& g5 = Start(65, Geo(2560), {{{570 + 4 * 398 + 68, 0}, (570 + 4 * 398 + 1) * BB}}, {}, 170);
        ASSERT_FALSE(g5.PowerUp({{{}, {570 + 4 * 398}, {}, {}}}));
        const auto map5 = g5.TranslateAll();
        EXPECT_EQ(569u, map5[0][569]);
        EXPECT_EQ(570u, map5[0][570]);
        EXPECT_EQ(570u + 4 * 398 + 1, map5[0][570 + 4 * 398 + 1]);
        EXPECT_EQ(570u + 4 * 398 + 1, map5[1][570 + 4 * 398]);
        const Mgmt m5 = ReadMgmt(g5.DeliveredPages(0, 0)[1], {100, 105, 124, 125, 129}, 1);
        EXPECT_TRUE(m5.codes);
        const std::map<u32, u32> want5 = {{100, 570}, {105, 968}, {124, 570 + 4 * 398 + 1}, {125, 570 + 4 * 398 + 3},
                                          {129, 2560}};
        for (const auto& s : want5) EXPECT_EQ(s.second, m5.slot.at(s.first)) << "slot " << s.first;
        // The last region's address block follows its first block's move.
        EXPECT_EQ((570 + 4 * 398 + 2) * BB, Be32(Block(g5, 570 + 4 * 398 + 68, 1), 0));
        EXPECT_EQ((570 + 4 * 398 + 1) * BB, Be32(Block(g5, 570 + 4 * 398 + 68, 0), 0));
    }
    host.SetOption("Voicemate2 - language cnt", 4);
    SchemeFixture& g = Start(65, Geo(), words, {80, 84}, 140);
    ASSERT_FALSE(g.PowerUp({{{}, {66}, {81, 460}, {}}}));
    const auto map = g.TranslateAll();
    // S = 2048 - 1592 = 456.
    struct Move {
        int d;
        u32 L, P;
    };
    // Here a bad 66 moves the blocks from 66 on by one, not two, and 65 stays. A bad 81 moves 80
    // by two, to 82. Blocks such as 88 go to 128, and in the region a bad 460 leaves 456 to 458 in
    // place.
    for (const Move& m : std::vector<Move>{{0, 65, 65},  {0, 66, 66},  {0, 67, 67},  {0, 68, 68},  {0, 79, 79},
                                           {0, 80, 80},  {0, 83, 83},  {0, 84, 84},  {0, 87, 87},  {0, 88, 128},
                                           {0, 128, 128}, {0, 455, 455}, {0, 456, 456}, {1, 66, 67},  {1, 65, 65},
                                           {1, 80, 81},  {2, 80, 82},  {2, 84, 86},  {2, 456, 456}, {2, 457, 457},
                                           {2, 458, 458}, {2, 460, 461}, {0, 2047, 2047}})
        EXPECT_EQ(m.P, map[m.d][m.L]) << "DUT " << m.d + 1 << " logical " << m.L;
    const std::vector<u32> slots = {2, 3, 17, 19, 22, 23, 26, 100, 118, 123};
    const Mgmt m0 = ReadMgmt(g.DeliveredPages(0, 0)[0], slots, 0);
    EXPECT_TRUE(m0.codes);
    const std::map<u32, u32> want = {{2, 65},   {3, 66},   {17, 80},  {19, 84},  {22, 129},
                                     {23, 129}, {26, 449}, {100, 456}, {118, 456 + 3 * 398}, {123, 2048}};
    for (const auto& s : want) EXPECT_EQ(s.second, m0.slot.at(s.first)) << "slot " << s.first;
    // Block 80 points to A8 + 2 and block 84 to A9 + 2 of each socket.
    EXPECT_EQ(82 * BB, Be32(Block(g, 80, 0), 0));
    // With 81 bad, block 82 lies at 84. The word in block 84 follows its own target in the same
    // way: 86 goes to 88 on this socket and to 87 where 66 is bad.
    EXPECT_EQ(84 * BB, Be32(Block(g, 80, 2), 0));
    EXPECT_EQ(RefEcc(Block(g, 80, 2).data(), 4), Be32(Block(g, 81, 2), 0));
    EXPECT_EQ(88 * BB + 1, Be32(Block(g, 84, 2), 0));
    EXPECT_EQ(87 * BB + 1, Be32(Block(g, 84, 1), 0));
}

// The four management pages refused in turn, for both layouts.
TEST_F(Voicemate2, RefusedHostMemory) {
    host.SetOption("Voicemate2 - language cnt", 4);
    // 140 blocks satisfy both layouts, so the refused allocation is the only thing that can stop
    // either one.
    host.SetWorkSpace(140 * B);
    for (u32 id : {51u, 65u}) {
        SCOPED_TRACE(id);
        ExpectEachAllocRefused(id, Geo(), 1, 4, "Malloc is not successful.");
    }
}
