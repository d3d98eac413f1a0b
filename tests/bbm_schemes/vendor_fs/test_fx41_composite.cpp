// The composite schemes 236 and 279 through the scheme interface: the front
// scheme (108 or 115) and scheme 210 built through the registry, every
// logical block routed to the scheme that serves it, the bad blocks each
// sub-scheme is told of, the NR and BMP pages decoded by the tests' own
// readers, and the settings refused before anything is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/vendor_fs/BBMgr_Monahans_FX41_MIX.h"
#include "bbm_schemes/vendor_fs/BBMgr_QualcommMPF_21_FX4.h"
#include "host_link/LM_Phapi.h"
#include "tests/bbm_schemes/tables/relocation/RelocTestUtil.h"
#include "tests/bbm_schemes/vendor_fs/FlashFxBmpReader.h"
#include "tests/bbm_schemes/vendor_fs/VendorFsTest.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"

namespace {

// 256 blocks of 4 pages of 2048 + 64 bytes, an image of 24 blocks.
SchemeGeometry Geo(u32 blocks = 256, u32 img = 24, u32 ppb = 4, u32 badMax = 8) {
    return {"x8_2048_64", blocks, img, ppb, badMax, 2048, 64, 8};
}
const std::vector<u8> kBmpHead = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
const u32 kFree = 0xFFFFFFFFu, kRepl = 0x80000000u;

std::vector<u32> ListOf(BadBlockMgr* s, int d) {
    u32* t = nullptr;
    const u32 n = s->GetBadBlockTable((u32)d, &t);
    return std::vector<u32>(t, t + n);
}

// Stands in for one sub-scheme of a composite: notes each call it is
// handed, with the lengths of DUT 1's lists in the composite's base, the
// front scheme and scheme 210 at that moment, then passes the call on.
class OrderProbe : public BadBlockMgr {
public:
    OrderProbe(BB_SCHEME_CTOR_ARGS) : BadBlockMgr(BB_SCHEME_CTOR_PASS) {}
    const char* name = "";
    BadBlockMgr* real = nullptr;
    BBMgr_FX41_Composite* composite = nullptr;
    BadBlockMgr* front = nullptr;  // the real sub-schemes
    BadBlockMgr* fs = nullptr;
    std::vector<std::string>* log = nullptr;

    void BlockNumTranslate(u32 logical, u32* physical) override { real->BlockNumTranslate(logical, physical); }
    u32 NumBlocksProgGet() override { return real->NumBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return real->NumBlocksReadGet(); }
    void NewDevicesNotify() override {
        Note("new");
        real->NewDevicesNotify();
    }
    int ReportBadBlock(u16 mask, u32 block) override {
        Note("report " + std::to_string(block));
        return real->ReportBadBlock(mask, block);
    }
    bool BadBlocksReadNotify() override {
        log->push_back(std::string(name) + " read");
        return real->BadBlocksReadNotify();
    }

private:
    void Note(const std::string& what) {
        log->push_back(std::string(name) + " " + what + " base=" + std::to_string(composite->m_bad_blk_cnt[0]) +
                       " front=" + std::to_string(front->m_bad_blk_cnt[0]) +
                       " fs=" + std::to_string(fs->m_bad_blk_cnt[0]));
    }
};

class Fx41CompositeTest : public VendorFsTest {
protected:
    BBMgr_FX41_Composite* Composite(SchemeFixture& fx) { return static_cast<BBMgr_FX41_Composite*>(fx.scheme()); }
    // 236 with a Monahans reserve of 4: S = 6, scheme 210 on 246 blocks
    // (reserve 5, BMP copies at its logical 9 and 10), Bm = 15.
    void Options236() { host.SetOption("MON: Number of Reserved blocks", 4); }
    // 279: partition 0 on blocks 0 .. 9, the last one from S = 10; the
    // data offset of `offsetBlocks` blocks.
    void Options279(u32 offsetBlocks) {
        host.SetOption("QMP Max Partitions", 2);
        host.SetOption("QMP Data Offset", offsetBlocks * 2112 * 4);
        host.SetOption("QMP Partition 0 Start", 0);
        host.SetOption("QMP Partition 0 End", 9);
        host.SetOption("QMP Partition 0 Length", 8);
        host.SetOption("QMP Partition 1 Start", 10);
        host.SetOption("QMP Partition 1 End", 255);
        host.SetOption("QMP Partition 1 Length", 14);
    }
    // Page 0 of both BMP copies of socket d as programmed: at S plus the
    // copy block scheme 210 chose, their spare head rewritten, the header
    // and parity as the target's driver reads them; the later pages carry
    // the image of the composite's logical block.
    void CheckBmpCopies(SchemeFixture& fx, const Sockets& got, int d, u32 split, u32 bm,
                        std::vector<u32>* entries) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        BBMgr_FX41_Composite* c = Composite(fx);
        u32 fs[4], phys[4];
        for (u32 k = 0; k < 2; k++) {
            c->m_FX41BBM->BlockNumTranslate(bm - split + k, fs);
            fx.scheme()->BlockNumTranslate(bm + k, phys);
            ASSERT_EQ(phys[d], fs[d] + split);
            const std::vector<u8> page = At(got, d, phys[d], 0);
            ASSERT_EQ(page.size(), 2112u);
            EXPECT_EQ(std::vector<u8>(page.begin() + 2048, page.begin() + 2056), kBmpHead);
            const BmpView v = ReadBmp(page, 2048, false);
            EXPECT_TRUE(v.signature);
            EXPECT_TRUE(v.parity);
            EXPECT_EQ(v.copyFlag, k ? 0xFFFF : 0);
            if (k == 0 && entries) *entries = v.entries;
            for (u32 p = 1; p < 4; p++) EXPECT_EQ(At(got, d, phys[d], p), fx.ImagePage(bm + k, p)) << p;
        }
    }
};

TEST_F(Fx41CompositeTest, RegistryRows) {
    ExpectRegistryRow(236, "Monahans_FX41_MIX", "..\\BBMgr_Monahans_FX41_MIX", &BBMgr_Monahans_FX41_MIX::Construct);
    ExpectRegistryRow(279, "Qualcomm V2.1 FlashFXPro 4", "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4",
                      &BBMgr_QualcommMPF_21_FX4::Construct);
}

// A 4096-block device and image with the defaults: scheme 210 sees 4085
// blocks, keeps 95 of them in reserve and puts its BMP copies at its blocks
// 3990 and 3991, the composite's 3996 and 3997, which are selected.
TEST_F(Fx41CompositeTest, MonahansSplitOnTheWholeDevice) {
    host.SetOption("MON: Number of Reserved blocks", 5);
    SchemeFixture& fx = Make(Geo(4096, 4096, 64, 120), false);
    fx.Build(236);
    BBMgr_FX41_Composite* c = Composite(fx);
    EXPECT_TRUE(LogHas(host, "Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #5 "
                             "blocks for BB(at the end of the chip)\n"));
    EXPECT_TRUE(LogHas(host, "Bad blocking scheme = Monahans BBM"));
    EXPECT_TRUE(LogHas(host, "Bad blocking scheme = Datalight FlashFX Pro 4.1"));
    EXPECT_EQ(c->m_FX41BBM->m_dev_blocks, 4085u);
    EXPECT_EQ(c->m_FX41BBM->m_img_blocks, 4085u);
    EXPECT_EQ(c->m_FX41BBM->NumBlocksProgGet(), 3992u);
    EXPECT_EQ(c->NumBlocksProgGet(), 3998u);
    EXPECT_EQ(c->NumBlocksReadGet(), 3998u);
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 3996));
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 3997));
    for (u32 b = 4091; b < 4096; b++) EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;

    // A bad block at 100 is scheme 108's block 100 and scheme 210's 94.
    ASSERT_FALSE(fx.PowerUp({{{100}, {}, {}, {}}}));
    EXPECT_EQ(ListOf(c->m_FrontBBM, 0), std::vector<u32>{100});
    EXPECT_EQ(ListOf(c->m_FX41BBM, 0), std::vector<u32>{94});
    u32 fs[4], phys[4];
    c->m_FX41BBM->BlockNumTranslate(94, fs);
    c->BlockNumTranslate(100, phys);
    EXPECT_EQ(phys[0], fs[0] + 6);
    EXPECT_GE(phys[0], 6u + 3990);
    EXPECT_EQ(phys[1], 100u);
    EXPECT_EQ(c->QueryExpOnChipECCState(5), 0u);
    EXPECT_EQ(c->QueryExpOnChipECCState(6), 15u);
    EXPECT_HOST_ERROR(c->BlockNumTranslate(4091, phys), ERR_ALGO_FAIL, "BlockNumTranslate() blk over range!");
}

// Four sockets, bad blocks in the Monahans front part, the file-system part
// and the Monahans reserve: front blocks placed by scheme 108 and listed in
// its NR page, file-system blocks by scheme 210 moved up by S and named in
// its BMP copies; a block of the Monahans reserve is scheme 108's alone.
TEST_F(Fx41CompositeTest, MonahansFourSockets) {
    Options236();
    SchemeFixture& fx = Make(Geo());
    fx.Build(236);
    const BadLists bad = {{{2}, {8}, {253}, {3, 100}}};
    ASSERT_FALSE(fx.PowerUp(bad));
    BBMgr_FX41_Composite* c = Composite(fx);
    ASSERT_EQ(c->NumBlocksProgGet(), 17u);
    const Sockets got = fx.ProgramAll();
    EXPECT_TRUE(host.failures.empty());
    const auto map = fx.TranslateAll();
    // Scheme 108 replaces from the top of its reserve down.
    const std::vector<std::vector<std::pair<u32, u32>>> nr = {
        {{2, 255}}, {{8, 255}}, {{253, 0xFFFF}}, {{3, 255}, {100, 254}}};
    const std::vector<std::vector<u32>> toFs = {{}, {2}, {}, {94}};
    for (int d = 0; d < 4; d++) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        EXPECT_EQ(ListOf(c->m_FrontBBM, d), bad[d]);
        EXPECT_EQ(ListOf(c->m_FX41BBM, d), toFs[d]);
        const reloc_test::NrTable t = reloc_test::DecodeNr(At(got, d, 0, 3), false, 4);
        EXPECT_TRUE(t.signature);
        EXPECT_EQ(t.entries, nr[d]);
        EXPECT_TRUE(t.padErased);
        for (u32 l = 0; l < 6; l++) {
            u32 want = l;
            for (auto& e : nr[d])
                if (e.first == l) want = e.second;
            EXPECT_EQ(map[d][l], want) << l;
        }
        std::vector<u32> entries;
        CheckBmpCopies(fx, got, d, 6, 15, &entries);
        // The file-system blocks: in place, a bad one in scheme 210's
        // reserve (composite blocks 247 .. 251), as its map says.
        for (u32 l = 6; l < 15; l++) {
            if (l == 8 && d == 1) {
                ASSERT_GE(map[d][l], 247u);
                ASSERT_LE(map[d][l], 251u);
                EXPECT_EQ(entries.at(251 - map[d][l]), kRepl | 2);
            } else {
                EXPECT_EQ(map[d][l], l);
            }
            for (u32 p = 0; p < 4; p++) EXPECT_EQ(At(got, d, map[d][l], p), fx.ImagePage(l, p)) << l << "/" << p;
        }
        for (u32 e : entries) EXPECT_TRUE(e == kFree || e == 0x7FFFFFFFu || e == 0x7FFFFFFEu || (e & kRepl));
    }
}

// 279: the data-offset blocks after S stay with scheme 115; the next
// logical block is scheme 210's block 0; a bad block from S on goes to
// scheme 210 only.
TEST_F(Fx41CompositeTest, QualcommRoutingWithDataOffset) {
    Options279(1);
    SchemeFixture& fx = Make(Geo());
    fx.Build(279);
    EXPECT_TRUE(LogHas(host, "m_FXstartBlock= #10 \n"));
    BBMgr_FX41_Composite* c = Composite(fx);
    ASSERT_FALSE(fx.PowerUp({{{3}, {}, {20}, {}}}));
    EXPECT_EQ(ListOf(c->m_FrontBBM, 0), std::vector<u32>{3});
    EXPECT_TRUE(ListOf(c->m_FX41BBM, 0).empty());
    EXPECT_TRUE(ListOf(c->m_FrontBBM, 2).empty());
    EXPECT_EQ(ListOf(c->m_FX41BBM, 2), std::vector<u32>{10});
    u32 front[4], fs[4], phys[4];
    for (u32 l : {0u, 5u, 9u, 10u}) {
        c->m_FrontBBM->BlockNumTranslate(l, front);
        c->BlockNumTranslate(l, phys);
        for (int d = 0; d < 4; d++) EXPECT_EQ(phys[d], front[d]) << l;
    }
    // Scheme 210 on 246 blocks, an image of 14: reserve 5, BMP copies at
    // its 9 and 10, Bm = 19; logical 11 .. 18 are its 0 .. 7.
    EXPECT_EQ(c->NumBlocksProgGet(), 21u);
    for (u32 l = 11; l < 19; l++) {
        c->m_FX41BBM->BlockNumTranslate(l - 11, fs);
        c->BlockNumTranslate(l, phys);
        for (int d = 0; d < 4; d++) EXPECT_EQ(phys[d], fs[d] + 10) << l;
    }
    EXPECT_EQ(c->QueryExpOnChipECCState(15), 0u);
    const Sockets got = fx.ProgramAll();
    for (int d = 0; d < 4; d++) CheckBmpCopies(fx, got, d, 10, 19, nullptr);
}

// Detection is forwarded base first, then the front scheme, then scheme
// 210, each only when the one before lets the sockets go on; new devices
// clear the sub-schemes' lists.
TEST_F(Fx41CompositeTest, DetectionForwardedInOrder) {
    Options279(0);
    SchemeFixture& fx = Make(Geo(256, 24, 4, 16));
    fx.Build(279);
    BBMgr_FX41_Composite* c = Composite(fx);
    // DUT1: partition 0 short of good blocks (scheme 115); DUT3: more bad
    // blocks than scheme 210's reserve allows.
    const BadLists bad = {{{1, 2, 3}, {}, {20, 21, 22, 23, 24, 25}, {}}};
    EXPECT_FALSE(fx.PowerUp(bad));
    // Scheme 210 fails DUT3 by its own count and again by its reserve.
    ASSERT_EQ(host.failures.size(), 3u);
    EXPECT_EQ(host.failures[0].dutMask, 0x1);
    EXPECT_EQ(host.failures[1].dutMask, 0x4);
    EXPECT_EQ(host.failures[2].dutMask, 0x4);
    const auto at = [&](const char* line) {
        return std::find(host.eventLog.begin(), host.eventLog.end(), std::string(line)) - host.eventLog.begin();
    };
    EXPECT_LT(at("Not enough blocks in partition 0 on DUT4 \n"), at("To many bad blocks on Skt2, need:7 blocks"));
    EXPECT_LT(at("To many bad blocks on Skt2, need:7 blocks"),
              at("Reserved block array too small, need:5 blocks on DUT3 \n"));
    EXPECT_LT(at("Reserved block array too small, need:5 blocks on DUT3 \n"), (long)host.eventLog.size());

    host.failures.clear();
    ASSERT_FALSE(fx.PowerUp({{{}, {4}, {}, {30}}}));
    EXPECT_TRUE(host.failures.empty());
    EXPECT_TRUE(ListOf(c->m_FrontBBM, 0).empty());
    EXPECT_TRUE(ListOf(c->m_FX41BBM, 2).empty());
    EXPECT_EQ(ListOf(c->m_FrontBBM, 1), std::vector<u32>{4});
    EXPECT_EQ(ListOf(c->m_FX41BBM, 3), std::vector<u32>{20});

    // Scheme 108 failing DUT1 with the host's stop answer: scheme 210 is
    // not asked, DUT3 stays.
    host.SetOption("MON: Number of Reserved blocks", 8);
    SchemeFixture& mix = Make(Geo(256, 24, 4, 16));
    mix.Build(236);
    host.failures.clear();
    host.SetDutFailAnswer(0);
    EXPECT_TRUE(mix.PowerUp({{{1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, {20, 21, 22, 23, 24, 25}, {}}}));
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].dutMask, 0x1);
    EXPECT_TRUE(LogHas(host, "Found too many bad blocks: 9, on DUT4, max allowed is 8 \n"));
}

// The composite hands new devices and each reported block to its base
// first, then to the front scheme, then to scheme 210: every sub-scheme
// sees the lists before it already brought up to date. 236 gives every
// block to scheme 108, and those from S = 6 on to scheme 210 less S.
TEST_F(Fx41CompositeTest, NewDevicesAndReportedBlocksForwardedInOrder) {
    Options236();
    SchemeFixture& fx = Make(Geo());
    fx.Build(236);
    BBMgr_FX41_Composite* c = Composite(fx);
    const BadLists bad = {{{2, 30}, {}, {}, {}}};
    ASSERT_FALSE(fx.PowerUp(bad));

    std::vector<std::string> log;
    BadBlockMgr::BB_SCHEME_PARAMS params = fx.Params();
    BadBlockMgr* const realFront = c->m_FrontBBM;
    BadBlockMgr* const realFs = c->m_FX41BBM;
    OrderProbe* probes[2];
    for (int i = 0; i < 2; i++) {
        probes[i] = static_cast<OrderProbe*>(BBSchemeFactory<OrderProbe>(&params));
        probes[i]->name = i == 0 ? "front" : "fs";
        probes[i]->real = i == 0 ? realFront : realFs;
        probes[i]->composite = c;
        probes[i]->front = realFront;
        probes[i]->fs = realFs;
        probes[i]->log = &log;
    }
    c->m_FrontBBM = probes[0];
    c->m_FX41BBM = probes[1];
    const bool stopped = fx.PowerUp(bad);
    c->m_FrontBBM = realFront;
    c->m_FX41BBM = realFs;
    for (OrderProbe* p : probes) p->DeleteObj();
    EXPECT_FALSE(stopped);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "front new base=0 front=2 fs=1",
                       "fs new base=0 front=0 fs=1",
                       "front report 2 base=1 front=0 fs=0",
                       "front report 30 base=2 front=1 fs=0",
                       "fs report 24 base=2 front=2 fs=0",
                       "front read",
                       "fs read",
                   }));
}

// Settings refused at Initialize, before any sub-scheme is built or any
// block selected; a sub-scheme's own refusal reaches the host as it gave
// it, and no pool block is left once the composite is gone.
TEST_F(Fx41CompositeTest, RefusedSettings) {
    struct Case {
        const char* name;
        u32 id;
        std::vector<std::pair<const char*, u32>> options;
        SchemeGeometry geo;
        const char* text;
        bool subBuilt;  // the refusal comes from a sub-scheme
    };
    const std::vector<std::pair<const char*, u32>> qmp = {
        {"QMP Max Partitions", 2},    {"QMP Data Offset", 0},      {"QMP Partition 0 Start", 0},
        {"QMP Partition 0 End", 9},   {"QMP Partition 0 Length", 8}, {"QMP Partition 1 Start", 10},
        {"QMP Partition 1 End", 255}, {"QMP Partition 1 Length", 14}};
    auto with = [&](std::vector<std::pair<const char*, u32>> o, const char* name, u32 v) {
        for (auto& x : o)
            if (std::string(x.first) == name) x.second = v;
        return o;
    };
    const SchemeGeometry small = {"x8_512_16", 256, 24, 4, 8, 512, 16, 8};
    const Case cases[] = {
        {"236 small page", 236, {{"MON: Number of Reserved blocks", 4}}, small,
         "Only 2048 page devices supportted by this BBM now", false},
        {"279 small page", 279, qmp, small, "Only 2048 page devices supportted by this BBM now", false},
        {"236 no Monahans blocks", 236, {{"MONFX41_MIX: Monahans blocks", 0}}, Geo(),
         "MONFX41_MIX: Monahans blocks = 0: the Monahans area needs at least 1 block", false},
        {"236 split past the image", 236, {{"MONFX41_MIX: Monahans blocks", 20}, {"MON: Number of Reserved blocks", 4}},
         Geo(), "Monahans blocks 20 and reserved blocks 4 leave no file-system blocks on 256 device blocks and 24 "
                "image blocks", false},
        {"236 reserve past the device", 236, {{"MON: Number of Reserved blocks", 0xFFFFFFFAu}}, Geo(256, 256),
         "Monahans blocks 6 and reserved blocks 4294967290 leave no file-system blocks on 256 device blocks and "
         "256 image blocks", false},
        {"236 without the reserve option", 236, {}, Geo(), "Missed Special Feature 'MON: Number of Reserved blocks'",
         true},
        {"279 no partitions", 279, with(qmp, "QMP Max Partitions", 0), Geo(),
         "Image Error: Number of Partitions set to 0.", false},
        {"279 last partition unused", 279, with(qmp, "QMP Partition 1 Start", 0xFFFFFFFFu), Geo(),
         "QMP Partition 1 Start = 0xFFFFFFFF: beyond 256 device blocks or 24 image blocks", false},
        {"279 last partition past the image", 279, with(qmp, "QMP Partition 1 Start", 24), Geo(),
         "QMP Partition 1 Start = 0x18: beyond 256 device blocks or 24 image blocks", false},
        {"279 no data offset", 279, with(qmp, "QMP Data Offset", 0), Geo(), "Missing parameter: QMP Data Offset",
         false},
        {"279 offset off a block boundary", 279, with(qmp, "QMP Data Offset", 100), Geo(),
         "This algorithm only supports data beginning at a block offset.", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LmTestEnv::TearDown();
        LmTestEnv::SetUp();
        for (const Case& other : cases)
            for (auto& o : other.options) host.ClearOption(o.first);
        host.eventLog.clear();
        for (auto& o : k.options) host.SetOption(o.first, o.second);
        if (std::string(k.name) == "279 no data offset") host.ClearOption("QMP Data Offset");
        const int pool = theLM_Phapi.AlignedBufCount();
        {
            SchemeFixture fx(host, k.geo);
            fx.MakeImage();
            EXPECT_HOST_ERROR(fx.Build(k.id), ERR_ALGO_FAIL, k.text);
            EXPECT_EQ(fx.scheme(), nullptr);
        }
        EXPECT_EQ(theLM_Phapi.AlignedBufCount(), pool);
        bool sub = false;
        for (const std::string& l : host.eventLog)
            if (l == "Bad blocking scheme = Datalight FlashFX Pro 4.1" || l == "Bad blocking scheme = Monahans BBM" ||
                l == "Bad blocking scheme = Qualcomm Multiple Partition v2.1")
                sub = true;
        EXPECT_EQ(sub, k.subBuilt);
        if (!k.subBuilt) {
            EXPECT_EQ(host.commits, 0);
        }
    }
}

// A sub-scheme id nobody registered, and a page beyond the programmed range.
TEST_F(Fx41CompositeTest, UnknownSubSchemeAndRangeErrors) {
    Options236();
    SchemeFixture& fx = Make(Geo());
    fx.Build(236);
    BadBlockMgr::BB_SCHEME_PARAMS p = fx.Params();
    EXPECT_HOST_ERROR(Composite(fx)->Construct(&p, 300), ERR_ALGO_FAIL, "Unsupported  ID=0x12C");
    EXPECT_HOST_ERROR(Composite(fx)->Construct(&p, 7), ERR_ALGO_FAIL, "Unsupported  ID=0x 7");
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    ImagePageInfo slice = fx.WholeSlice();
    EXPECT_HOST_ERROR(fx.scheme()->PageDataGet(17, 0, mode, data, slice), ERR_OUT_OF_RANGE, nullptr);
    EXPECT_HOST_ERROR(fx.scheme()->PageDataGet(0, 4, mode, data, slice), ERR_OUT_OF_RANGE, nullptr);
}

}  // namespace
