// Scheme 250 "HUMAX UBI Style" through the scheme interface: the layout
// from the image's partition header (data skipped inside each physical
// extent, a UBI partition's blank blocks and erased image blocks written as
// erase-counter header blocks), the header page decoded by an independent
// reader, a partition short of good blocks, and every header field checked
// before use (bad values, short images, a seeded run of corrupted headers).
#include <random>

#include "bbm_schemes/vendor_fs/BBMgr_HUMAX_UBI.h"
#include "tests/bbm_schemes/vendor_fs/HumaxUbiImage.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"
#include "tests/support/SkipModel.h"

using namespace humax_test;

namespace {

typedef std::vector<u8> Bytes;
constexpr u32 kNone = 0xFFFFFFFFu;

class HumaxUbi : public VendorFsTest {
protected:
    // The fixture's image with the header and, where fill is set, image
    // blocks made erased.
    SchemeFixture& MakeWith(const SchemeGeometry& g, u32 count, const std::vector<UbiPart>& parts,
                            const std::vector<u32>& erasedBlocks = {}, const std::vector<u32>& erasedPage0 = {}) {
        SchemeFixture& f = Make(g);
        Bytes& img = f.MutableImage();
        const size_t blockBytes = (size_t)g.PageBytes() * g.pages_per_block;
        for (u32 b : erasedBlocks) std::fill(img.begin() + b * blockBytes, img.begin() + (b + 1) * blockBytes, 0xFF);
        for (u32 b : erasedPage0) std::fill(img.begin() + b * blockBytes, img.begin() + b * blockBytes + g.PageBytes(), 0xFF);
        WriteHeader(img, count, parts, g.data_width == 16);
        host.SetImage(img);
        return f;
    }
};

// Where the model puts each logical block on one DUT.
std::vector<u32> ModelMap(const std::vector<UbiPart>& parts, const std::vector<u32>& bad, u32 imgBlocks) {
    std::vector<u32> m(imgBlocks, kNone);
    u32 s = 1;
    for (const UbiPart& p : parts) {
        for (u32 k = 0; k < p.lsize; ++k) m[p.lstart + 1 + k] = RefSkip(bad, p.pstart + k, p.pstart);
        s = p.lstart + p.lsize + 1;
    }
    for (const UbiPart& p : parts) {
        if (!p.ubi) continue;
        for (u32 i = 0; i < p.psize - p.lsize; ++i) {
            const u32 q = RefSkip(bad, p.pstart + p.lsize + i, p.pstart);
            m[s + i] = q < p.pstart + p.psize ? q : kNone;
        }
        s += p.psize - p.lsize;
    }
    return m;
}

const std::vector<UbiPart> kParts = {{0, 10, 2, 16, true}, {10, 8, 20, 12, false}, {18, 5, 34, 10, true}};

}  // namespace

TEST_F(HumaxUbi, Registration) {
    ExpectRegistryRow(250, "HUMAX UBI Style", "..\\BBMgr_HUMAX_UBI", &BBMgr_HUMAXUBI::Construct);
}

// Four DUTs with different bad blocks on both 2112-byte layouts. Partition
// 0 (UBI, LSize 10, PSize 16) on DUT 2 holds two bad blocks: its 10 data
// blocks take the first 10 good blocks, 4 of its 6 blank blocks the rest,
// the last 2 get none on that DUT only. Image block 3's page 0 is erased:
// it becomes a header block; block 5 keeps its data with an erased page 2.
// Header block 0 and blocks past the blank blocks are not programmed.
TEST_F(HumaxUbi, LayoutAndHeaderBlocks) {
    const BadLists bad = {{{}, {5, 9}, {21, 36}, {3, 4, 40}}};
    for (const SchemeGeometry& g : {SchemeGeometries::Large8(64, 48, 8), SchemeGeometries::X16(64, 48, 8)}) {
        SCOPED_TRACE(g.name);
        const bool x16 = g.data_width == 16;
        std::vector<u32> blanks;
        for (u32 b = 24; b < 35; ++b) blanks.push_back(b);
        SchemeFixture& f = MakeWith(g, 3, kParts, blanks, {3});
        {
            Bytes& img = f.MutableImage();
            const size_t blockBytes = (size_t)g.PageBytes() * g.pages_per_block;
            std::fill(img.begin() + 5 * blockBytes + 2 * g.PageBytes(), img.begin() + 5 * blockBytes + 3 * g.PageBytes(), 0xFF);
            host.SetImage(img);
        }
        f.Build(250);
        auto* s = static_cast<BBMgr_HUMAXUBI*>(f.scheme());
        EXPECT_EQ(24u, s->m_tot_real_img_blks);
        EXPECT_EQ(35u, s->m_tot_img_blks);
        EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 0));
        for (u32 b = 1; b < 48; ++b) EXPECT_EQ(b < 35, host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
        ASSERT_FALSE(f.PowerUp(bad));
        EXPECT_TRUE(host.failures.empty());
        const auto sockets = f.ProgramAll();
        const u32 P = g.PageBytes(), ppb = g.pages_per_block;
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(d + 1);
            const std::vector<u32> map = ModelMap(kParts, bad[d], 48);
            std::map<std::pair<u32, u32>, Bytes> want;
            for (u32 L = 1; L < 35; ++L) {
                if (map[L] == kNone) continue;
                const int j = L < 11 ? 0 : L < 19 ? 1 : L < 24 ? 2 : L < 30 ? 0 : 2;
                const UbiPart& p = kParts[j];
                Bytes seq(4);
                const size_t at = (size_t)(p.lstart + 1) * P * ppb + 24;
                std::copy(f.image().begin() + at, f.image().begin() + at + 4, seq.begin());
                const bool headerBlock = L == 3 || L >= 24;
                for (u32 pg = 0; pg < ppb; ++pg) {
                    if (headerBlock && pg > 0) continue;
                    want[{map[L], pg}] = headerBlock ? seq : f.ImagePage(L, pg);
                }
            }
            EXPECT_EQ(want.size(), sockets[d].pages.size());
            for (const auto& w : want) {
                const auto it = sockets[d].pages.find(w.first);
                ASSERT_NE(it, sockets[d].pages.end()) << w.first.first << "/" << w.first.second;
                if (w.second.size() == 4)
                    EXPECT_EQ("", CheckHeaderPage(it->second.data, g.MainBytes(), w.second.data(), x16))
                        << "header at " << w.first.first;
                else
                    EXPECT_EQ(w.second, it->second.data) << w.first.first << "/" << w.first.second;
            }
        }
        // DUT 2's last two blank blocks of partition 0 have no block.
        u32 phys[4];
        s->BlockNumTranslate(29, phys);
        EXPECT_EQ(kNone, phys[1]);
        EXPECT_EQ(17u, phys[0]);
    }
}

// Three bad blocks where PSize - LSize is 2: the DUT fails with its line,
// its data still maps, the last block beyond the partition.
TEST_F(HumaxUbi, PartitionShortOfGoodBlocks) {
    SchemeFixture& f = MakeWith(SchemeGeometries::Large8(64, 48, 8), 1, {{0, 10, 2, 12, true}}, {13, 14});
    f.Build(250);
    EXPECT_FALSE(f.PowerUp({{{}, {}, {3, 4, 5}, {}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(0x4, host.failures[0].dutMask);
    EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 0 on SKT 2 \n"));
    u32 phys[4];
    f.scheme()->BlockNumTranslate(10, phys);
    EXPECT_EQ(11u, phys[0]);
    EXPECT_EQ(14u, phys[2]);
    f.scheme()->BlockNumTranslate(12, phys);  // the second blank block
    EXPECT_EQ(13u, phys[0]);
    EXPECT_EQ(kNone, phys[2]);
}

// Every header field is checked before it sizes, indexes or selects
// anything.
TEST_F(HumaxUbi, BadHeaders) {
    const SchemeGeometry g = SchemeGeometries::Large8(64, 48, 8);
    struct Row {
        const char* name;
        u32 count;
        std::vector<UbiPart> parts;
        u32 errClass;
        const char* msg;
    } rows[] = {
        {"no partition", 0, kParts, ERR_ALGO_FAIL, "Image Error: Number of Partitions set to 0."},
        {"16 partitions", 16, kParts, ERR_ALGO_UNSUPPORTED, nullptr},
        {"PSize below LSize", 1, {{0, 10, 2, 9, true}}, ERR_ALGO_UNSUPPORTED, nullptr},
        {"LStart not the running sum", 2, {{0, 10, 2, 12, false}, {11, 5, 20, 6, false}}, ERR_ALGO_UNSUPPORTED, nullptr},
        {"data past the image", 1, {{0, 48, 2, 50, false}}, ERR_ALGO_UNSUPPORTED, nullptr},
        {"data ends the image", 1, {{0, 47, 2, 50, false}}, 0, nullptr},
        {"extent past the device", 1, {{0, 10, 60, 10, false}}, ERR_ALGO_UNSUPPORTED, nullptr},
        {"extent ends the device", 1, {{0, 10, 54, 10, false}}, 0, nullptr},
        {"used after an empty one", 3, {{0, 10, 2, 12, false}, {10, 0, 20, 4, false}, {10, 5, 30, 6, false}},
         ERR_ALGO_UNSUPPORTED, nullptr},
        {"blank blocks past the image", 1, {{0, 40, 2, 50, true}}, ERR_ASSERT, "assert failed: dwEnd < m_img_blocks"},
        {"wrapping size", 1, {{0, 10, 2, 0xFFFFFFF8u, true}}, ERR_ALGO_UNSUPPORTED, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeFixture& f = MakeWith(g, r.count, r.parts);
        const HostError e = Raised([&] { f.Build(250); });
        EXPECT_EQ(r.errClass, e.errClass) << e.msg;
        if (r.msg) {
            EXPECT_EQ(r.msg, e.msg);
        }
        if (r.errClass == ERR_ALGO_UNSUPPORTED) {
            EXPECT_NE(std::string::npos, e.msg.find("bad image content")) << e.msg;
        }
    }
    // An image shorter than the header, or than a UBI partition's first
    // block (its img_seq).
    for (size_t len : {(size_t)0x100, (size_t)g.PageBytes() * g.pages_per_block}) {
        SCOPED_TRACE(len);
        SchemeFixture& f = MakeWith(g, 1, {{0, 10, 2, 12, true}});
        host.SetImage(Bytes(f.image().begin(), f.image().begin() + (long)len));
        EXPECT_HOST_ERROR(f.Build(250), ERR_ALGO_UNSUPPORTED, "ImageBufGet Failed");
    }
}

// Seeded corrupted headers: counts and fields set to 0, 1, the maximum,
// random values and values near the image and device bounds, and sound
// headers in images cut short (inside the header, around a UBI partition's
// img_seq, anywhere). Every run ends in a refusal of the classes above, an
// image too short for what the header needs in "ImageBufGet Failed", or in
// a layout inside the device.
TEST_F(HumaxUbi, CorruptedHeadersNeverMisplace) {
    const SchemeGeometry g = SchemeGeometries::Small8(64, 48, 8);
    const size_t blockBytes = (size_t)g.PageBytes() * g.pages_per_block;
    // The img_seq bytes of UBI partitions 0 and 2 (image blocks 1 and 19).
    const size_t seq0 = blockBytes + 24, seq2 = 19 * blockBytes + 24;
    std::mt19937 rng(250);
    auto pick = [&]() -> u32 {
        const u32 v[] = {0, 1, 0xFFFFFFFFu, 47, 48, 49, 63, 64, 65, (u32)rng(), (u32)(rng() % 70)};
        return v[rng() % 11];
    };
    for (int run = 0; run < 300; ++run) {
        SCOPED_TRACE(run);
        std::vector<UbiPart> parts = kParts;
        u32 count = 3;
        size_t cut = 0;  // the image's length when cut short
        switch (rng() % 4) {
            case 0: count = pick(); break;
            case 1: {
                UbiPart& p = parts[rng() % 3];
                u32* field[] = {&p.lstart, &p.lsize, &p.pstart, &p.psize};
                *field[rng() % 4] = pick();
                break;
            }
            case 2: parts[rng() % 3].ubi = !parts[rng() % 3].ubi; break;
            default: {
                const size_t v[] = {1, 4, 7, 0x2FE, 0x2FF, seq0 + 3, seq0 + 4, seq2 + 3, seq2 + 4,
                                    1 + rng() % (48 * blockBytes - 1)};
                cut = v[rng() % 10];
                break;
            }
        }
        host.failures.clear();
        SchemeFixture& f = MakeWith(g, count, parts, {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34});
        if (cut) {
            host.SetImage(Bytes(f.image().begin(), f.image().begin() + (long)cut));
            if (cut < seq2 + 4) {
                SCOPED_TRACE(cut);
                EXPECT_HOST_ERROR(f.Build(250), ERR_ALGO_UNSUPPORTED, "ImageBufGet Failed");
                continue;
            }
        }
        try {
            f.Build(250);
            f.PowerUp({{{}, {5}, {21, 36}, {3, 4}}});
            const auto sockets = f.ProgramAll();
            for (int d = 0; d < 4; ++d) {
                EXPECT_TRUE(sockets[d].out_of_range.empty());
                for (const auto& pg : sockets[d].pages) {
                    EXPECT_LT(pg.first.first, 64u);
                    EXPECT_NE(0u, pg.second.logical_block) << "the image header programmed";
                }
            }
        } catch (const HostError& e) {
            EXPECT_TRUE(e.errClass == ERR_ALGO_UNSUPPORTED || e.errClass == ERR_ALGO_FAIL || e.errClass == ERR_ASSERT)
                << e.errClass << " " << e.msg;
        }
    }
}

// A refused host allocation is the scheme's class-553 text, nothing kept.
TEST_F(HumaxUbi, RefusedMemory) {
    bool refused = false;
    for (u64 n = 1; n < 20; ++n) {
        SCOPED_TRACE(n);
        SchemeFixture& f = MakeWith(SchemeGeometries::Large8(64, 48, 8), 3, kParts);
        host.FailHostMemAfter(host.CallCount("HostMemAlloc") + n);
        const HostError e = Raised([&] { f.Build(250); });
        host.FailHostMemAfter(0);
        f.Destroy();
        EXPECT_EQ(0u, host.HostMemOutstanding());
        if (e.errClass == 0) break;
        refused = true;
        EXPECT_EQ((u32)ERR_ALGO_FAIL, e.errClass);
        EXPECT_EQ("Malloc is not successful.", e.msg);
    }
    EXPECT_TRUE(refused);
}
