// Schemes 51 and 65 "Voicemate2" end to end on the simulated programmer: a
// job on four sockets with different factory bad blocks (in the dynamic
// regions, the skip areas and the regions' pairs); every image block at the
// block an independent model of the layout gives it on that socket, the
// address blocks read back with each word moved to its block's place on
// that socket and its code beside it, and the management page of each
// socket read back from both of its blocks.
#include <set>
#include <string>

#include "tests/bbm_schemes/vendor_fs/Voicemate2Pages.h"
#include "tests/support/StdNandFixture.h"

using namespace voicemate2_test;

namespace {

const u32 D = 2048, PPB = 2, BB = 2048 * PPB, kNone = 0xFFFFFFFFu;

// One socket's layout, from its bad blocks.
struct Layout {
    std::set<u32> bad;
    u32 Good(u32 b) const {
        while (bad.count(b)) ++b;
        return b;
    }
    u32 Run(u32 b, u32 n) const {
        for (;;) {
            u32 i = 0;
            while (i < n && !bad.count(b + i)) ++i;
            if (i == n) return b;
            b += i + 1;
        }
    }
    // The (L - start)-th good block from start, no further than clamp.
    u32 Skip(u32 L, u32 start, u32 clamp) const {
        u32 p = Good(start);
        for (u32 k = start; k < L; ++k) p = Good(p + 1);
        return p < clamp ? p : clamp;
    }
    // Regions of 398 blocks from S: two pairs of good blocks, the table
    // area to block 67 skipped from after the second pair, the rest skipped.
    u32 Region(u32 L, u32 S) const {
        const u32 base = S + 398 * ((L - S) / 398), r = L - base;
        const u32 r0 = Run(base, 2), r1 = Run(r0 + 2, 2);
        if (r < 4) return (r < 2 ? r0 : r1) + r % 2;
        if (r < 68) return Skip(r1 + 2 + (r - 4), r1 + 2, base + 67);
        return Skip(L, base + 68, base + 397);
    }
};

// Scheme 51: pairs A0 - A6 from 65, A7 of three blocks; regions from
// D - 1524, the tail area of the last 330 blocks.
u32 Place51(const Layout& s, u32 L) {
    const u32 S = D - 1524;
    u32 A[8];
    A[0] = s.Run(65, 2);
    for (int k = 1; k < 7; ++k) A[k] = s.Run(A[k - 1] + 2, 2);
    A[7] = s.Run(A[6] + 2, 3);
    if (L == 0) return s.Good(0);
    if (L <= 64) return s.Skip(L, 1, 64);
    if (L <= 78) return A[(L - 65) / 2] + (L - 65) % 2;
    if (L <= 81) return A[7] + L - 79;
    if (L <= 192) return 192;
    if (L <= 448) return s.Skip(L, 193, 448);
    if (L <= 512) return s.Skip(L, 449, 512);
    if (L < S) return s.Skip(L, 513, S - 1);
    if (L < D - 330) return s.Region(L, S);
    return s.Skip(L, D - 330, D - 1);
}

// Scheme 65 with four regions: A0 one block from 65, pairs A1 - A7, A8 and
// A9 of four blocks; regions from D - 1592 to the device end.
u32 Place65(const Layout& s, u32 L) {
    const u32 S = D - 4 * 398;
    u32 A[10];
    A[0] = s.Good(65);
    A[1] = s.Run(A[0] + 1, 2);
    for (int k = 2; k < 8; ++k) A[k] = s.Run(A[k - 1] + 2, 2);
    A[8] = s.Run(A[7] + 2, 4);
    A[9] = s.Run(A[8] + 4, 4);
    if (L == 0) return s.Good(0);
    if (L <= 64) return s.Skip(L, 1, 64);
    if (L == 65) return A[0];
    if (L <= 79) return A[(L - 64) / 2] + (L - 64) % 2;
    if (L <= 87) return A[L <= 83 ? 8 : 9] + (L - 80) % 4;
    if (L <= 128) return 128;
    if (L <= 384) return s.Skip(L, 129, 384);
    if (L <= 448) return s.Skip(L, 385, 448);
    if (L < S) return s.Skip(L, 449, S - 1);
    return s.Region(L, S);
}

struct Case {
    const char* name;
    u32 id;
    u32 (*place)(const Layout&, u32);
    u32 workSpaceSlots;
    // Address blocks and the blocks of their codes; target: the block all
    // of its words go to (logical), or kNone for each word's own block.
    struct Addr {
        u32 block, code, target;
    };
    std::vector<Addr> addr;
    // Ends of the areas that clamp (the image leaves their last blocks
    // blank, as a file system leaves them free) and the shared block.
    std::vector<u32> areaEnds;
    u32 sharedFrom, sharedTo;
    u32 regionStart, regions;
};

class Voicemate2E2e : public StdNandTest {
protected:
    void RunCase(const Case& c) {
        const std::array<std::vector<u32>, 4> bad = {{{}, {66, 200, 450}, {3, S(c, 1), 700}, {72, S(c, 0) + 2, 1900}}};
        TestDevice t = TestDevices::Large8Pages(D, PPB);
        t.params.BlkBadMax = 8;
        Boot(t, c.id);
        host().SetOption("Voicemate2 - language cnt", 4);
        host().SetWorkSpace(c.workSpaceSlots * BlockBytes());
        for (int k = 0; k < 4; ++k)
            for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);

        std::vector<u8> image = MakeImage(D);
        const u32 B = BlockBytes();
        auto blank = [&](u32 b) { std::fill(image.begin() + (long)b * B, image.begin() + (long)(b + 1) * B, 0xFF); };
        for (u32 b = c.sharedFrom; b <= c.sharedTo; ++b) blank(b);
        std::vector<u32> ends = c.areaEnds;
        for (u32 m = 0; m < c.regions; ++m) {
            ends.push_back(c.regionStart + 398 * m + 67);
            ends.push_back(c.regionStart + 398 * m + 397);
        }
        for (u32 e : ends)
            for (u32 b = e - 3; b <= e; ++b) blank(b);
        // Words naming blocks of every area, the device end and beyond.
        const std::vector<u32> named = {1, 30, 66, 70, 150, 200, 450, 600, c.regionStart, c.regionStart + 5,
                                        c.regionStart + 400, 1900, D - 1, D, 5000};
        std::set<u32> addrBlocks, codeBlocks;
        for (const Case::Addr& a : c.addr) {
            addrBlocks.insert(a.block);
            codeBlocks.insert(a.code);
            for (size_t i = 0; i < named.size(); ++i)
                PutBe32(image, (size_t)a.block * B + 8 * i, named[i] * BB + (u32)i);
            PutBe32(image, (size_t)a.block * B + 8 * named.size(), kNone);
        }
        RunJob(image);
        ExpectJobPassed();

        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(std::string(c.name) + " DUT " + std::to_string(k + 1));
            Layout s{std::set<u32>(bad[k].begin(), bad[k].end())};
            auto block = [&](u32 L) {
                Bytes out;
                for (u32 pg = 0; pg < PPB; ++pg) {
                    const Bytes p = Dut(k).Page(c.place(s, L), pg);
                    out.insert(out.end(), p.begin(), p.end());
                }
                return out;
            };
            for (u32 L = 0; L < D; ++L) {
                if (addrBlocks.count(L) || codeBlocks.count(L)) continue;
                for (u32 pg = (L == 0 || L == 65 ? 1 : 0); pg < PPB; ++pg)
                    ASSERT_EQ(ImagePage(image, L, pg), Dut(k).Page(c.place(s, L), pg)) << "logical " << L << " page " << pg;
            }
            // Each word of an address block moved by whole blocks to its
            // block's place on this socket, the code of a moved word at the
            // same offset of the code block.
            for (const Case::Addr& a : c.addr) {
                const Bytes got = block(a.block), code = block(a.code);
                const size_t at = (size_t)a.block * B, codeAt = (size_t)a.code * B;
                for (u32 o = 0; o + 4 <= B; o += 4) {
                    const u32 w = Be32(image, at + o), lb = w / BB;
                    u32 want = w;
                    if (w != kNone && lb < D) want = w + (c.place(s, a.target == kNone ? lb : a.target) - lb) * BB;
                    ASSERT_EQ(want, Be32(got, o)) << "block " << a.block << " offset " << o;
                    const u32 wantCode = want != w ? RefEcc(got.data() + o, 4) : Be32(image, codeAt + o);
                    ASSERT_EQ(wantCode, Be32(code, o)) << "code block " << a.code << " offset " << o;
                }
            }
            // The management page in page 0 of blocks 0 and 65.
            const Bytes mg = Dut(k).Page(c.place(s, 0), 0);
            EXPECT_EQ(mg, Dut(k).Page(c.place(s, 65), 0));
            const Mgmt m = ReadMgmt(mg, {0, 100, 101}, (u32)bad[k].size(), BB);
            EXPECT_TRUE(m.name);
            EXPECT_TRUE(m.codes);
            EXPECT_EQ(std::vector<u32>(s.bad.begin(), s.bad.end()), m.bad);
            EXPECT_EQ(s.Good(1), m.slot.at(0));
            EXPECT_EQ(c.place(s, c.regionStart), m.slot.at(100));
            EXPECT_EQ(c.place(s, c.regionStart + 2), m.slot.at(101));
        }
    }
    // A block of region m's pairs, to put a bad block there.
    static u32 S(const Case& c, u32 m) { return c.regionStart + 398 * m + 1; }
};

// Address blocks: each region's blocks 0, 1 and 68, their codes in 2, 3
// and 69; extra: the fixed address blocks.
std::vector<Case::Addr> AddressBlocks(u32 S, u32 regions, std::vector<Case::Addr> extra) {
    for (u32 m = 0; m < regions; ++m) {
        const u32 b = S + 398 * m;
        for (const Case::Addr& x : std::vector<Case::Addr>{{b, b + 2, kNone}, {b + 1, b + 3, kNone}, {b + 68, b + 69, kNone}})
            extra.push_back(x);
    }
    return extra;
}

TEST_F(Voicemate2E2e, Scheme51OnFourSockets) {
    const u32 S = D - 1524;
    RunCase({"51", 51, &Place51, 100, AddressBlocks(S, 3, {{79, 80, 81}}), {64, 448, 512, S - 1, D - 1}, 82, 192, S, 3});
}

TEST_F(Voicemate2E2e, Scheme65OnFourSockets) {
    const u32 S = D - 4 * 398;
    RunCase({"65", 65, &Place65, 140, AddressBlocks(S, 4, {{80, 81, 82}, {84, 85, 86}}), {64, 384, 448, S - 1}, 88, 128,
             S, 4});
}

}  // namespace
