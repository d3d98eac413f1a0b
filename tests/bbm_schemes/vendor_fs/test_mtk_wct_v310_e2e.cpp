// Scheme 232 "MTK WCT/SE2/CS5 Style V310" end to end: whole jobs on the
// simulated programmer from a generated IM image, four sockets with their
// own factory bad blocks; each device read back (every logical block where
// the tests' model puts it, the patched pages decoded sector by sector, the
// dummy block), then the scheme's own detection at the next power-up.
#include <functional>
#include <string>
#include <vector>

#include "tests/bbm_schemes/vendor_fs/MtkV310Case.h"
#include "tests/support/StdNandFixture.h"

namespace {

using namespace v310;

class MtkV310JobTest : public StdNandTest, public ::testing::WithParamInterface<bool> {
protected:
    static const u32 kImage = 40;
    SchemeGeometry Geo() const {
        return {"job", dev.geometry.blocks, kImage, dev.geometry.pagesPerBlock, dev.params.BlkBadMax,
                dev.geometry.mainUnits, dev.geometry.spareUnits, (u8)dev.geometry.busWidth};
    }
    // A factory bad block: page 0 and 1 all zero (mark and indicator).
    void MarkBad(int d, u32 b) {
        for (u32 p : {0u, 1u}) Dut(d).SetPage(b, p, Bytes(PageBytes(), 0x00));
    }
    // The first job with the scheme's detection falling back on fresh
    // devices; the image and the model of every socket.
    void FirstJob() {
        Boot(GetParam() ? TestDevices::X16(64) : TestDevices::Large8(64), 232);
        g_ = Geo();
        c_ = Standard(g_);
        for (int d = 0; d < 4; ++d)
            for (u32 b : kBad[d]) MarkBad(d, b);
        image_ = MakeImage(kImage);
        WriteIm(image_, c_, g_);
        host().SetOption("bad block detection", 2);
        // Pages go out in the device's sector layout, where the image's mark
        // position holds sector data.
        host().SetOption("Check BB Marker In DataFile", 0);
        RunJob(image_);
        ExpectJobPassed();
        EXPECT_TRUE(LogHas(host(), "Use BBMARK_DEFAULT BB mark style As error met\n"));
    }
    // The next power-up (and power-down) of the same devices; the
    // bad-block table it found.
    std::vector<u8> NextPowerUp(u32 detection) {
        host().eventLog.clear();
        host().failures.clear();
        host().SetOption("bad block detection", detection);
        host().SetImage(image_);
        Initialize();
        PowerUp();
        std::vector<u8> t(alg->m_PrimaryBadBlockInfo_p, alg->m_PrimaryBadBlockInfo_p + dev.params.DevBlocks);
        PowerDown();
        return t;
    }
    std::vector<u8> WantTable() const {
        std::vector<u8> t(g_.dev_blocks, 0);
        for (int d = 0; d < 4; ++d)
            for (u32 b : kBad[d]) t[b] |= (u8)(1u << d);
        return t;
    }
    SchemeGeometry g_;
    Config c_;
    Bytes image_;
};

TEST_P(MtkV310JobTest, EverySocketGetsItsPlacementAndItsPages) {
    FirstJob();
    const u32 P = g_.pages_per_block, M = g_.MainBytes();
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const Placement m = Model(c_, g_, kBad[d]);
        ASSERT_FALSE(m.failed);
        auto dev = [&](u32 l, u32 p) { return Dut(d).Page(m.phys[l], p); };
        EXPECT_EQ(dev(0, 0), DummyPage(g_));
        EXPECT_TRUE(Dut(d).PageErased(m.phys[0], 1));
        // Blocks no rule builds: the image's pages in the device layout.
        for (u32 l : {2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 13u, 18u, 19u, 20u, 23u})
            for (u32 p = 0; p < P; ++p) ASSERT_EQ(dev(l, p), ToDevice(ImagePage(image_, l, p), g_)) << l << "/" << p;
        // The built pages carry their parity and the socket's placement.
        const Bytes brlyt = dev(1, 1), cbr = dev(4, 0), list = dev(4, 2), space = dev(4, 3), bl = dev(10, 1);
        for (const Bytes* b : {&brlyt, &cbr, &list, &space, &bl}) EXPECT_TRUE(ParityOk(*b, g_));
        EXPECT_EQ(Field32(brlyt, g_, 12), m.boot_start);
        EXPECT_EQ(Field32(brlyt, g_, 16), m.boot_end);
        EXPECT_EQ(Field32(cbr, g_, 64), m.code_start);
        EXPECT_EQ(Field32(list, g_, 28), m.code_resv);
        EXPECT_EQ(Field32(list, g_, 16 + 36), m.code_remap[3]);
        EXPECT_EQ(Field32(space, g_, 4 * 33), m.code_remap[11] / P);
        EXPECT_EQ(Field32(bl, g_, 4), m.index[12]);
        EXPECT_EQ(dev(10, 0), ToDevice(ImagePage(image_, 10, 0), g_));
        // Region 1's two map blocks: the patched table where a data block
        // was replaced, its trailer in the second block.
        const Bytes t0 = Target(FromDevice(dev(21, 0), g_), g_);
        const Bytes t1 = Target(FromDevice(dev(22, 0), g_), g_);
        const u32 trailer = c_.fs[0].regions[1].table_bytes - 16 - P * M;
        if (m.table[1].empty()) {
            EXPECT_EQ(dev(21, 0), ToDevice(ImagePage(image_, 21, 0), g_));
        } else {
            EXPECT_TRUE(ParityOk(dev(22, 0), g_));
            EXPECT_EQ(Get16(t0, 0), m.table[1].at(0));
            EXPECT_EQ(Get16(t1, trailer), m.table[1].at(P * M + trailer));
        }
        EXPECT_EQ(dev(22, 1), ToDevice(ImagePage(image_, 22, 1), g_));
        for (u32 b : kBad[d]) EXPECT_EQ(Dut(d).Page(b, 2), Bytes(PageBytes(), 0xFF)) << b;
    }
}

TEST_P(MtkV310JobTest, NextPowerUpFindsTheDummyBlockAndTheBadBlocks) {
    FirstJob();
    EXPECT_EQ(NextPowerUp(1), WantTable());
    EXPECT_TRUE(host().failures.empty());
    EXPECT_FALSE(LogHas(host(), "BB mark style As error met\n"));
}

TEST_P(MtkV310JobTest, DamagedDummyBlocksFallBackWithoutACrash) {
    struct Case {
        const char* name;
        std::function<void(SimNand&, u32 dummy, u32 page_bytes)> damage;
    };
    const Case cases[] = {
        // The indicator changed: no re-mark, a good block below it.
        {"indicator", [](SimNand& n, u32 b, u32) {
             Bytes p = n.Page(b, 0);
             p[512] ^= 0x55;
             p[513] ^= 0x55;
             n.SetPage(b, 0, p);
         }},
        // Erased: the top block reads 0xFFFF.
        {"erased", [](SimNand& n, u32 b, u32 bytes) { n.SetPage(b, 0, Bytes(bytes, 0xFF)); }},
        // Another scheme's content in every block's page 0.
        {"foreign", [](SimNand& n, u32, u32 bytes) {
             for (u32 b = 0; b < 64; ++b) {
                 Bytes p(bytes);
                 for (u32 i = 0; i < p.size(); ++i) p[i] = (u8)(i * 7 + b * 13);
                 n.SetPage(b, 0, p);
             }
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Falling back to the marks, which the programmed blocks' sector
        // data may seem to carry too: the factory bad blocks among them.
        FirstJob();
        k.damage(Dut(2), Model(c_, g_, kBad[2]).phys[0], PageBytes());
        const std::vector<u8> got = NextPowerUp(2);
        EXPECT_TRUE(LogHas(host(), "Use BBMARK_DEFAULT BB mark style As error met\n"));
        for (int d : {0, 1, 3})
            for (u32 b : kBad[d]) EXPECT_TRUE(got[b] & (1u << d)) << d << " " << b;
        TearDown();
        // Without a fall-back every socket fails.
        FirstJob();
        k.damage(Dut(2), Model(c_, g_, kBad[2]).phys[0], PageBytes());
        const HostError e = Raised([&] { NextPowerUp(1); });
        EXPECT_EQ(e.msg, "Unknown error calling BadBlockMemUpdate");
        EXPECT_TRUE(LogHas(host(), "BB mark style As error met\n"));
        ASSERT_FALSE(host().failures.empty());
        EXPECT_EQ(host().failures[0].dutMask, 0x0F);
        EXPECT_EQ(host().failures[0].op, AlgorithmTypes::BADBLOCK);
        TearDown();
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, MtkV310JobTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "x16" : "large8"; });

}  // namespace
