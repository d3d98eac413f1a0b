// Scheme 16 "Samsung Windows CE style" end to end on the device's own
// geometry (4096 blocks of 64 pages of 1024 + 32 words) with "BB: max
// allowed" 4088, so that an image of 8 blocks reaches the table block
// (logical block 7): four sockets with different factory bad blocks, the
// image programmed in two slices and shifted by one page, each socket's
// BBFI table read back from its table block, and verify passing.
#include <algorithm>

#include "ecc/Hamming.h"
#include "tests/bbm_schemes/tables/topdown/TopDownJob.h"
#include "tests/bbm_schemes/tables/topdown/TopDownTestUtil.h"

using namespace topdown_test;

namespace {

constexpr u32 D = 4096, M = 4088, T = D - M - 1, kPages = 64;
const std::vector<u32> kBad[4] = {{3}, {5, 4095}, {}, {1, 4093, 4094}};

// Each listed block, in order, takes the next block down from below the
// table block that is not listed; the count adds the listed blocks passed
// over by the table block's search and the replacements.
struct Model {
    u32 table = D - 1, count = 0;
    std::vector<std::pair<u32, u32>> repl;
};
Model ModelOf(const std::vector<u32>& bad) {
    auto listed = [&](u32 b) { return std::count(bad.begin(), bad.end(), b) > 0; };
    Model m;
    while (listed(m.table)) {
        --m.table;
        ++m.count;
    }
    u32 c = m.table - 1;
    std::vector<u32> sorted = bad;
    std::sort(sorted.begin(), sorted.end());
    for (u32 b : sorted) {
        ++m.count;
        while (listed(c)) {
            --c;
            ++m.count;
        }
        m.repl.push_back({b, c--});
    }
    return m;
}

class SamMSE2e : public TopDownJob {};

}  // namespace

TEST_F(SamMSE2e, TablePerSocketAndTheImageShiftedByOnePage) {
    BootMarked(TestDevices::X16(D), 16, kBad, {{"BB: max allowed", M}});
    std::vector<u8> image = MakeImage(T + 1);
    host().SetImage(image);
    Initialize();
    PowerUp();
    eraseResult = Erase();
    host().SetCurrentOp(3);
    ImagePageInfo first = Slice(image, 0, 4), second = Slice(image, 4, T + 1 - 4);
    programResult = Program(first);
    if (programResult == 0) programResult = Program(second);
    host().SetCurrentOp(10);
    ImagePageInfo whole = Slice(image, 0, T + 1);
    verifyResult = Verify(whole);
    ExpectJobPassed();

    const Bytes img0 = ImagePage(image, 0, 0);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const Model m = ModelOf(kBad[k]);
        for (u32 L = 0; L < T; ++L) {
            u32 P = L;
            for (const auto& r : m.repl)
                if (r.first == L) P = r.second;
            for (u32 p = 0; p < kPages; ++p) {
                const u32 n = L * kPages + p + 1;
                ASSERT_EQ(ImagePage(image, n / kPages, n % kPages), Dut(k).Page(P, p)) << L << "/" << p;
            }
        }
        EXPECT_EQ(img0, Dut(k).Page(m.table, 0));
        Bytes t;
        for (u32 p = 1; p < kPages; ++p) {
            const Bytes pg = Dut(k).Page(m.table, p);
            t.insert(t.end(), pg.begin(), pg.end());
        }
        const Bbfi b = DecodeBbfi(t, 1024, 32, D);
        EXPECT_EQ(m.count, b.count);
        std::vector<u32> want(D, 0xFFFF);
        for (const auto& r : m.repl) want[r.first] = r.second;
        EXPECT_EQ(want, b.entries);
        for (u32 q = 0; q < 5; ++q) {
            const Bytes page(t.begin() + 2112 * q, t.begin() + 2112 * (q + 1));
            Bytes spare(img0.begin() + 2048, img0.end());
            if (q < 4) {
                make_ecc_512(page.data());
                std::copy(ecc_gen, ecc_gen + 3, spare.begin() + 8);
            } else {
                spare.assign(64, 0xFF);
            }
            EXPECT_EQ(spare, Bytes(page.begin() + 2048, page.end())) << "table page " << q;
        }
    }
}
