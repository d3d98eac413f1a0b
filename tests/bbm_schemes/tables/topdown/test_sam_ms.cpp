// Scheme 16 "Samsung Windows CE style" through the scheme interface: each
// socket's BBFI table read back with the format's reader (count, entries
// across page boundaries, the spare areas with their codes), the image
// shifted by one page across slice ends, the sockets failed for too many
// bad blocks, and the refused parts and images.
#include "bbm_schemes/tables/BBMgr_SamMS.h"
#include "ecc/Hamming.h"
#include "tests/bbm_schemes/tables/topdown/TopDownTestUtil.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"
#include "tests/support/LmTestEnv.h"

using namespace topdown_test;

namespace {

class SamMS : public LmTestEnv {
protected:
    // Pages 1 .. ppb - 1 of the table block for one socket, concatenated.
    static Bytes TablePages(SchemeFixture& f, int dut, u32 table) {
        Bytes out;
        for (u32 p = 1; p < f.geometry().pages_per_block; ++p) {
            const Delivered got = Deliver(f, table, p);
            EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, got.mode);
            out.insert(out.end(), got.pages[dut].begin(), got.pages[dut].end());
        }
        return out;
    }
};

// The spare area every full table page carries: the image's first page's,
// bytes 8-10 the code of the page's first 512 bytes.
Bytes ExpectedSpare(const Bytes& page, const Bytes& image0, u32 mainBytes) {
    Bytes s(image0.begin() + mainBytes, image0.end());
    make_ecc_512(page.data());
    s[8] = ecc_gen[0];
    s[9] = ecc_gen[1];
    s[10] = ecc_gen[2];
    return s;
}

}  // namespace

TEST_F(SamMS, Registered) {
    ExpectRegistryRow(16, "Samsung Windows CE style", "..\\BBMgr_SamMS", &BBMgr_SamMS::Construct);
}

// 4096 blocks of 1024 + 32 words, 80 allowed: logical block 4015 is the
// table block.
TEST_F(SamMS, WorkedTablesOfTheDevice) {
    struct Case {
        const char* name;
        std::vector<u32> bad;
        u32 table, count;
        std::vector<std::pair<u32, u32>> entries;  // besides FFFF
    };
    const std::vector<Case> cases = {
        {"no bad block", {}, 4095, 0, {}},
        {"block 4095", {4095}, 4094, 2, {{4095, 4093}}},
        {"blocks 7 and 4093", {7, 4093}, 4095, 3, {{7, 4094}, {4093, 4092}}},
        {"blocks 1022, 1023 and 2046 at page ends", {1022, 1023, 2046}, 4095, 3,
         {{1022, 4094}, {1023, 4093}, {2046, 4092}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture f(host, FewPages(SchemeGeometries::X16(4096, 4016, 80), 6));
        f.MakeImage();
        f.Build(16);
        EXPECT_EQ(4016u, f.scheme()->NumBlocksProgGet());
        ASSERT_FALSE(f.PowerUp({{c.bad, {}, c.bad, {}}}));
        EXPECT_TRUE(host.failures.empty());
        u32 phys[4];
        f.scheme()->BlockNumTranslate(4015, phys);
        EXPECT_EQ(c.table, phys[0]);
        EXPECT_EQ(4095u, phys[1]);
        const Bytes t = TablePages(f, 0, 4015);
        const Bbfi b = DecodeBbfi(t, 1024, 32, 4096);
        EXPECT_EQ(c.count, b.count);
        std::vector<u32> want(4096, 0xFFFF);
        for (const auto& e : c.entries) want[e.first] = e.second;
        EXPECT_EQ(want, b.entries);
        for (const auto& e : c.entries) {
            f.scheme()->BlockNumTranslate(e.first, phys);
            EXPECT_EQ(e.second, phys[0]);
            EXPECT_EQ(e.first, phys[1]);
        }
        EXPECT_EQ(0u, DecodeBbfi(TablePages(f, 1, 4015), 1024, 32, 4096).count);
        // Pages 0-3 are full and carry the spare area with its code; page 4
        // holds the last entry and stays erased beyond it.
        const Bytes img0 = f.ImagePage(0, 0);
        for (u32 q = 0; q < 5; ++q) {
            const Bytes page(t.begin() + 2112 * q, t.begin() + 2112 * (q + 1));
            const Bytes spare(page.begin() + 2048, page.end());
            if (q < 4)
                EXPECT_EQ(ExpectedSpare(page, img0, 2048), spare) << "page " << q;
            else
                EXPECT_EQ(Bytes(64, 0xFF), spare);
        }
        EXPECT_TRUE(std::all_of(t.begin() + 2112 * 4 + 2, t.end(), [](u8 x) { return x == 0xFF; }));
        // Page 0 of the table block is the image's first page, for every socket.
        const Delivered p0 = Deliver(f, 4015, 0);
        EXPECT_EQ(img0, p0.pages[0]);
        EXPECT_EQ(img0, p0.pages[3]);
    }
    // Block 7's entry in bytes.
    SchemeFixture f(host, FewPages(SchemeGeometries::X16(4096, 4016, 80), 6));
    f.MakeImage();
    f.Build(16);
    ASSERT_FALSE(f.PowerUp({{{7, 4093}, {}, {}, {}}}));
    const Bytes t = TablePages(f, 0, 4015);
    const u32 at = static_cast<BBMgr_SamMS*>(f.scheme())->GetPointerToBlockInBBFI(7);
    EXPECT_EQ(16u, at);
    EXPECT_EQ((Bytes{0x03, 0x00, 0xFF, 0xFF}), Bytes(t.begin(), t.begin() + 4));
    EXPECT_EQ((Bytes{0xFE, 0x0F}), Bytes(t.begin() + 16, t.begin() + 18));
    EXPECT_EQ(2u * (1024 + 32), static_cast<BBMgr_SamMS*>(f.scheme())->GetPointerToBlockInBBFI(1023));
}

// Device page p of block b holds image page b x ppb + p + 1, also where the
// next block's first page lies beyond the slice being programmed.
TEST_F(SamMS, ImageShiftedByOnePageAcrossSliceEnds) {
    const u32 D = 64, M = 4, T = D - M - 1;
    SchemeFixture f(host, FewPages(SchemeGeometries::X16(D, D - M, M), 4));
    f.MakeImage();
    f.Build(16);
    ASSERT_FALSE(f.PowerUp({{{3}, {}, {}, {62}}}));
    std::array<SchemeFixture::Socket, 4> got;
    for (const auto& s : {std::make_pair(0u, 10u), std::make_pair(10u, 1u), std::make_pair(11u, T + 1 - 11)}) {
        ImagePageInfo slice = f.Slice(s.first, s.second);
        const auto part = f.Program(slice);
        for (int d = 0; d < 4; ++d) got[d].pages.insert(part[d].pages.begin(), part[d].pages.end());
    }
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        for (u32 L = 0; L < T; ++L) {
            const u32 P = d == 0 && L == 3 ? 62 : L;  // below the table block 63
            for (u32 p = 0; p < 4; ++p) {
                const u32 next = L * 4 + p + 1;
                ASSERT_EQ(1u, got[d].pages.count({P, p})) << L << "/" << p;
                EXPECT_EQ(f.ImagePage(next / 4, next % 4), got[d].pages.at({P, p}).data) << L << "/" << p;
            }
        }
        EXPECT_EQ(f.ImagePage(0, 0), got[d].pages.at({63, 0}).data);
    }
}

// A count that reaches the limit fails that socket alone (the others keep
// their tables): bad blocks filling the search for the table block leave
// the table erased; replacements that step over listed blocks up to the
// limit still write it.
TEST_F(SamMS, CountReachingTheLimitFailsOneSocket) {
    struct Case {
        const char* name;
        std::vector<u32> bad;
        u32 count;  // in the table (0xFFFF: erased)
    };
    const std::vector<Case> cases = {
        {"four at the top", {60, 61, 62, 63}, 0xFFFF},
        {"replacements stepping over 62", {1, 2, 3, 62}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.failures.clear();
        host.eventLog.clear();
        SchemeFixture f(host, FewPages(SchemeGeometries::X16(64, 60, 4), 4));
        f.MakeImage();
        f.Build(16);
        ASSERT_FALSE(f.PowerUp({{{}, {}, c.bad, {1, 2, 3}}}));
        ASSERT_EQ(1u, host.failures.size());
        EXPECT_EQ(0x04, host.failures[0].dutMask);
        EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
        EXPECT_EQ(1u, host.failures[0].expected);
        EXPECT_TRUE(LogHas(host, "Number of bad blocks exceeds maximum on dut2"));
        EXPECT_TRUE(host.errors.empty());
        EXPECT_EQ(c.count, DecodeBbfi(TablePages(f, 2, 59), 1024, 32, 64).count);
        const Bbfi ok = DecodeBbfi(TablePages(f, 3, 59), 1024, 32, 64);
        EXPECT_EQ(3u, ok.count);
        EXPECT_EQ(62u, ok.entries[1]);
        EXPECT_EQ(60u, ok.entries[3]);
    }
}

TEST_F(SamMS, Refusals) {
    struct Row {
        const char* name;
        SchemeGeometry g;
        u32 cls;
        const char* text;
    };
    const std::vector<Row> rows = {
        {"8-bit part", SchemeGeometries::Large8(64, 60, 4), ERR_ALGO_UNSUPPORTED, "The BBFI table needs a 16-bit device"},
        {"image before the table block", SchemeGeometries::X16(64, 59, 4), ERR_ALGO_UNSUPPORTED,
         "Image of 59 blocks ends before the BBFI table block 59"},
        {"table beyond the block", FewPages(SchemeGeometries::X16(2048, 2044, 4), 3), ERR_ALGO_FAIL,
         "The BBFI table does not fit the table block"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const size_t mem = host.HostMemOutstanding();
        SchemeFixture f(host, r.g);
        EXPECT_HOST_ERROR(f.Build(16), r.cls, r.text);
        EXPECT_EQ("..\\BBMgr_SamMS", host.errors.back().file);
        EXPECT_EQ(mem, host.HostMemOutstanding());
    }
    {
        // No image to read the first page from.
        SchemeFixture f(host, SchemeGeometries::X16(64, 60, 4));
        host.SetImage({});
        EXPECT_HOST_ERROR(f.Build(16), ERR_ALGO_UNSUPPORTED, "ImageBufGet Failed");
    }
    {
        SchemeFixture f(host, SchemeGeometries::X16(64, 60, 4));
        f.MakeImage();
        host.FailHostMemAfter(2);
        EXPECT_HOST_ERROR(f.Build(16), ERR_ALGO_FAIL, "No enough host memory for the BBFI table");
        host.FailHostMemAfter(0);
    }
    SchemeFixture f(host, FewPages(SchemeGeometries::X16(64, 60, 4), 4));
    f.MakeImage();
    f.Build(16);
    ASSERT_FALSE(f.PowerUp({}));
    ImagePageInfo slice = f.WholeSlice();
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_HOST_ERROR(f.scheme()->PageDataGet(59, 4, mode, data, slice), ERR_ALGO_FAIL, "Bad pBFFI");
    // The last page of a slice's last block carries the next block's first
    // page, read from the image: an image that ends with the slice is a
    // short read.
    ImagePageInfo upTo10 = f.Slice(0, 10);
    const size_t blockBytes = (size_t)4 * f.geometry().PageBytes();
    host.SetImage(std::vector<u8>(f.image().begin(), f.image().begin() + 10 * blockBytes));
    EXPECT_HOST_ERROR(f.scheme()->PageDataGet(9, 3, mode, data, upTo10), ERR_ALGO_UNSUPPORTED, "ImageBufGet Failed");
}
