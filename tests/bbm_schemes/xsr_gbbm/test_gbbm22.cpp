// "GBBM v2.2 for SMD Image Format" (id 95) and "AMAX GBBM v2.2" (id 112)
// through the scheme interface on four sockets, their pages read back by the
// independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM22_AMAX.h"
#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM22_SMDImageFormat.h"
#include "tests/bbm_schemes/xsr_gbbm/XsrSixFixture.h"
#include "tests/support/HostErrorExpect.h"

using namespace xsr_test;

namespace {

const std::string kInf1 = "EPIA information, first half";
const std::string kInf2 = "second half";

// Spare chunk of a four-sector page: the marks, then the complemented
// 3-byte code of the sector it follows, then 0xFF.
std::vector<u8> SectorChunk(const u8* sector) {
    // The pieces add up to 16 bytes: 8 marks, 3 code bytes and 5 of 0xFF. Callers compare the
    // result with 16-byte slices of the spare area, so the length has to match or the vector
    // comparison fails.
    std::vector<u8> c(kLargeMarks, kLargeMarks + 8);
    const std::vector<u8> e = RefCodeComplemented(sector);
    c.insert(c.end(), e.begin(), e.end());
    c.insert(c.end(), 5, 0xFF);
    return c;
}

// One run of the page test. setting8 is the value given to HOST_FLAG_BYTE_SWAP; it changes the
// expected bytes only on a 16-bit bus.
struct V22Case {
    u32 id;
    SchemeGeometry geo;
    int setting8;
};
// gtest finds this overload by argument type and uses it to name the parameter when a case fails,
// instead of dumping raw bytes.
void PrintTo(const V22Case& c, std::ostream* os) { *os << c.id << "_" << c.geo.name << "_" << c.setting8; }

class V22Test : public XsrSixTest {
protected:
    // The order matters: Make sets up the fixture, Options fills in the host's options, and only
    // then does Build create the scheme, which reads those options and raises an error when one is
    // missing. Tests that need other options call the three steps themselves and change the host
    // between Options and Build.
    SchemeFixture& Build22(u32 id, const SchemeGeometry& g, const Layout& lay = kLayout, u32 parts = 3) {
        SchemeFixture& fx = Make(g, lay);
        Options(parts);
        fx.Build(id);
        return fx;
    }
    // Sets a full, valid option set. The count and the per-partition options are set from the same
    // number, so a test that wants them to differ overrides the count afterwards.
    void Options(u32 parts) {
        host.SetOption("NumOfPartEntry", parts);
        SetPartitions(parts);
        host.SetOption("EPIAID", 0x12345678);
        host.SetOption("EPIASize", 0x200);
        host.SetTextOption("EPIAInf1", kInf1);
        host.SetTextOption("EPIAInf2", kInf2);
    }
    // The cast is unchecked. It is used for id 95 and id 112 alike, so it relies on the built
    // object being this class or one derived from it, and on Build having succeeded.
    BBMgr_GBBM22_SMDImageFormat* Scheme() { return static_cast<BBMgr_GBBM22_SMDImageFormat*>(fx_->scheme()); }
    // The EPIA page as the target reads it.
    void CheckEpia(const std::vector<u8>& pg, size_t at) {
        // A fatal assertion in a helper leaves only the helper. It keeps ReadEpia from running
        // past a short page, while the calling test goes on.
        ASSERT_GE(pg.size(), at + 512);
        const EpiaView e = ReadEpia(pg, at);
        EXPECT_EQ(e.id, 0x12345678u);
        EXPECT_EQ(e.size, 0x200u);
        EXPECT_EQ(e.inf1, kInf1);
        EXPECT_EQ(e.inf2, kInf2);
        EXPECT_TRUE(e.padded);
    }
};

// Each parameter is an id, a geometry and a swap setting, so one test body checks every page shape
// for both schemes.
class V22PagesTest : public V22Test, public ::testing::WithParamInterface<V22Case> {};

// Builds the scheme, powers up four sockets with differing bad block lists, programs everything
// and reads the result back. Blocks are addressed by their index in s.special: 2 and 3 hold the
// unlocked control pages, 4 the locked ones, and 0, 1 and 5 must stay blank.
TEST_P(V22PagesTest, UserBlocksAndControlPagesOfEverySocket) {
    const V22Case& c = GetParam();
    host.SetHostFlag(HOST_FLAG_BYTE_SWAP, c.setting8);
    SchemeFixture& fx = Build22(c.id, c.geo);
    ASSERT_FALSE(fx.PowerUp(SixLists()));
    EXPECT_TRUE(host.failures.empty());
    const Sockets got = fx.ProgramAll();
    CheckUserBlocks(got);
    CheckSpecialTranslation();
    EXPECT_EQ(Scheme()->NumBlocksReadGet(), UserBlocks());

    const SchemeGeometry& g = c.geo;
    // Bytes arrive swapped on the device only with a 16-bit bus and the flag at 0. So kX16Large
    // with 0 is swapped, kX16Large with 1 is not, and kX8Large with 0 is not either.
    const bool swapped = g.data_width == 16 && c.setting8 == 0;
    const u32 rba = lay_.rbaStart, ppb = g.pages_per_block, bytes = g.PageBytes();
    for (int d = 0; d < 4; d++) {
        SCOPED_TRACE("DUT" + std::to_string(d + 1));
        const SixSocket& s = kSix[d];
        // Returns the page in logical byte order, ready for the readers. Checks of the sector code
        // must use the raw bytes from At instead.
        auto page = [&](u32 i, u32 p) { return Unswapped(At(got, d, s.special[i], p), swapped); };
        // Needs no unswapping, since a page of 0xFF reads the same in both byte orders.
        auto erased = [&](u32 i, u32 p) { EXPECT_TRUE(AllFF(At(got, d, s.special[i], p))) << i << "/" << p; };
        for (u32 i : {0u, 1u, 5u})
            for (u32 p = 0; p < ppb; p++) erased(i, p);
        // The second unlocked block is written only for 2048-byte pages on an 8-bit bus; in the
        // other geometries it has to stay erased, although the first block still names it.
        if (!(g.page_size == 2048 && g.data_width == 8))
            for (u32 p = 0; p < ppb; p++) erased(3, p);

        if (g.page_size == 512 && g.data_width == 8) {
            ExpectSmallX8Control(page, s, s.special[5], rba, ppb);
        } else if (g.page_size == 512) {
            ExpectSmallX16Control(page, s, s.special[5], rba, ppb);
        } else {
            // This branch serves both large shapes, 2048 bytes on 8 bits and 1024 words on 16
            // bits. Each page then has 2048 main bytes in four sectors, followed by four 16-byte
            // spare chunks.
            const bool x8 = g.data_width == 8;
            const std::vector<u8> up = page(2, 0), lp = page(4, 0);
            ASSERT_EQ(up.size(), bytes);
            for (int k = 0; k < 4; k++) {
                // Each chunk follows its own sector, and the code in it
                // covers the bytes on the device.
                const std::vector<u8> raw = At(got, d, s.special[2], 0);
                // For k = 3 the chunk starts at 2048 + 48 = 2096, and its code lies at 2104 to
                // 2106, after the 8 marks.
                const std::vector<u8> ck = Bytes(raw, 2048 + 16 * k, 16);
                EXPECT_EQ(Bytes(ck, 8, 3), RefCodeComplemented(raw.data() + 512 * k)) << k;
                // Sectors 0 and 1 are two copies of the same control header, and each must name
                // the other unlocked block, special[3]. Sectors 2 and 3 carry the EPIA data on 8
                // bits and stay 0xFF on 16 bits.
                if (k < 2) {
                    ExpectPcb(up, 512 * k, "ULOCKPCH", s.special[3]);
                } else if (x8) {
                    CheckEpia(up, 512 * k);
                } else {
                    EXPECT_TRUE(AllFF(up.data() + 512 * k, 512));
                }
                // On 16 bits the two blank sectors get no marks, so the marks are expected there
                // only for k below 2. The comparison needs the unswapped chunk, unlike the code
                // check above.
                if (k < 2 || x8) {
                    EXPECT_TRUE(std::equal(kLargeMarks, kLargeMarks + 8,
                                           Unswapped(ck, swapped).begin()));
                }
                if (k < 2) ExpectPcb(lp, 512 * k, "LOCKPCHD", s.special[5]);
            }
            if (!x8) {
                // Starts at 2080, behind the chunks of the two used sectors. This agrees with the
                // code check on sectors 2 and 3 because the complemented code of an all-0xFF
                // sector is itself three 0xFF bytes.
                EXPECT_TRUE(AllFF(up.data() + 2048 + 32, bytes - 2048 - 32));
            }
            // The locked page keeps the partition table where the unlocked page has its EPIA data,
            // again as two copies, at 1024 and 1536.
            for (int k = 2; k < 4; k++) ExpectThreeParts(lp, 512 * k);
            if (x8) {
                // UPCB #2 names UPCB #1 over the same EPIA sectors.
                const std::vector<u8> u2 = page(3, 0);
                // The two unlocked blocks point at each other: the first names special[3] and this
                // one names special[2].
                for (int k = 0; k < 2; k++) ExpectPcb(u2, 512 * k, "ULOCKPCH", s.special[2]);
                CheckEpia(u2, 1024);
                for (int k = 0; k < 4; k++)
                    EXPECT_EQ(Bytes(u2, 2048 + 16 * k, 16), SectorChunk(u2.data() + 512 * k)) << k;
                EXPECT_EQ(ReadMaps(page(3, 1), rba, {0, 1024}), s.unlockedMap);
            }
            // Page 1 holds the replacement map: unlocked pairs in block 2, locked pairs in block
            // 4.
            for (u32 i : {2u, 4u}) {
                const std::vector<u8> raw = At(got, d, s.special[i], 1);
                const std::vector<u8> m = Unswapped(raw, swapped);
                EXPECT_EQ(ReadMaps(m, rba, {0, 1024}), i == 2 ? s.unlockedMap : s.lockedMap);
                // Sector 1 repeats sector 0 and sector 3 repeats sector 2. That is why ReadMaps is
                // given offsets 0 and 1024 only: the other two sectors would yield the same pairs
                // again.
                EXPECT_EQ(Bytes(m, 0, 512), Bytes(m, 512, 512));
                EXPECT_EQ(Bytes(m, 1024, 512), Bytes(m, 1536, 512));
                for (int k = 0; k < 4; k++)
                    EXPECT_EQ(Bytes(raw, 2048 + 16 * k + 8, 3), RefCodeComplemented(raw.data() + 512 * k)) << k;
            }
            // Nothing may follow the header page and the map page in either block.
            for (u32 p = 2; p < ppb; p++) {
                erased(2, p);
                erased(4, p);
            }
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Geometries, V22PagesTest,
                         ::testing::Values(V22Case{95, kX8Small, 0}, V22Case{95, kX16Small, 0},
                                           V22Case{95, kX16Small, 1}, V22Case{95, kX16Large, 0},
                                           V22Case{95, kX16Large, 1}, V22Case{95, kX8Large, 0},
                                           V22Case{112, kX8Small, 0}, V22Case{112, kX16Large, 0},
                                           V22Case{112, kX8Large, 0}),
                         [](const ::testing::TestParamInfo<V22Case>& i) {
                             return std::to_string(i.param.id) + "_" + i.param.geo.name + "_setting8_" +
                                    std::to_string(i.param.setting8);
                         });

// ---------------------------------------------------------------------------
// Map limits: what the delivered map pages carry.

struct LimitCase {
    // accepted is the longest bad block list a socket can have and still pass; failed is one more.
    SchemeGeometry geo;
    u32 accepted, failed;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.geo.name; }
class V22LimitTest : public V22Test, public ::testing::WithParamInterface<LimitCase> {};

// Puts one socket just over the limit and another exactly on it in the same run, so the test shows
// both where the limit lies and that a failure stays with its own socket.
TEST_P(V22LimitTest, MoreRecordsThanTheMapPagesCarryFailOnlyThatSocket) {
    const LimitCase& c = GetParam();
    host.SetHostFlag(HOST_FLAG_BYTE_SWAP, 1);
    // The replacement area starts at block 200 and runs for 312 blocks to the end of the 512-block
    // device, so it is the map's capacity that is reached and not the spare blocks.
    SchemeFixture& fx = Build22(95, c.geo, {1, 2, 200, 312});
    BadLists bad;
    // Lists consecutive blocks from 2 on: with failed at 128 these are blocks 2 to 129. DUT 2 gets
    // a single bad block and DUT 4 none.
    for (u32 b = 2; b < 2 + c.failed; b++) bad[0].push_back(b);
    for (u32 b = 2; b < 2 + c.accepted; b++) bad[2].push_back(b);
    bad[1] = {3};
    ASSERT_FALSE(fx.PowerUp(bad));
    // Exactly one failure report, with mask 0x1 for DUT 1, also proves that DUT 3 was accepted at
    // the limit.
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].dutMask, 0x1);
    EXPECT_EQ(host.failures[0].address, 0u);
    EXPECT_EQ(host.failures[0].expected, 1);
    EXPECT_TRUE(LogHas(host, "Map table is too small for " + std::to_string(c.failed) + " blocks on DUT1 \n"));
    const Sockets got = fx.ProgramAll();
    // Special blocks come after the user blocks in logical order, so phys[d][u + i] is the
    // physical place of special block i. The kSix table does not apply to these lists and this
    // layout.
    const auto phys = fx.TranslateAll();
    const u32 u = UserBlocks();
    const bool large = c.geo.MainBytes() == 2048;
    // The map's page number depends on the geometry: 1 for 2048-byte pages, otherwise 2 on 16 bits
    // and 4 on 8 bits.
    const u32 mapPage = large ? 1 : c.geo.data_width == 16 ? 2 : 4;
    // DUT 1: no control page at all.
    for (u32 i = 2; i < 5; i++)
        for (u32 p = 0; p < 2; p++) EXPECT_TRUE(AllFF(At(got, 0, phys[0][u + i], p)));
    // DUT 3: every unlocked record it lists reaches the device.
    const std::vector<u8>& um = At(got, 2, phys[2][u + 2], mapPage);
    const Pairs m = large ? ReadMaps(um, 200, {0, 1024}) : ReadMap(um, 200);
    // Bad blocks inside the replacement area count towards the limit but need no record. With 254
    // listed, blocks 2 to 255, only 2 to 199 lie below 200, which gives 198 records ending at 199.
    // With 127 listed, every one has a record and the last is block 128.
    ASSERT_EQ(m.size(), std::min<u32>(c.accepted, 198));
    EXPECT_EQ(m.back().first, std::min<u32>(1 + c.accepted, 199));
    // DUT 2 keeps its one record although DUT 1 failed in the same power-up.
    EXPECT_EQ(ReadMap(At(got, 1, phys[1][u + 2], mapPage), 200).size(), 1u);
}
const SchemeGeometry kSmall512 = Geo("x8_512_512blk", 512, 16, 8, 8, 512);
const SchemeGeometry kLarge512 = Geo("x8_2048_512blk", 2048, 64, 2, 8, 512);
const SchemeGeometry kX16Small512 = Geo("x16_512_512blk", 512, 16, 4, 16, 512);
const SchemeGeometry kX16Large512 = Geo("x16_1024_512blk", 1024, 32, 2, 16, 512);
// The limit is 127 for the small pages and twice that, 254, for the large ones, whose map is read
// from two sectors.
INSTANTIATE_TEST_SUITE_P(Geometries, V22LimitTest,
                         ::testing::Values(LimitCase{kSmall512, 127, 128}, LimitCase{kX16Small512, 127, 128},
                                           LimitCase{kLarge512, 254, 255}, LimitCase{kX16Large512, 254, 255}),
                         [](const ::testing::TestParamInfo<LimitCase>& i) { return i.param.geo.name; });

// ---------------------------------------------------------------------------
// Initialize.

TEST_F(V22Test, InitializeSelectsTheSpecialLogicalBlocks) {
    SchemeGeometry g = kX8Large;
    g.img_blocks = 60;
    Build22(95, g);
    // These selections are made during Build; PowerUp has not run yet, so they cannot depend on
    // any bad block list.
    EXPECT_EQ(Selections(), SpecialSelections());
    EXPECT_EQ(host.commits, 1);
    // The replacement area has 16 blocks from 48 on; the six special blocks leave ten of them for
    // bad blocks.
    EXPECT_EQ(Scheme()->m_blk_bad_max, 10u);
    ASSERT_FALSE(fx_->PowerUp(SixLists()));
    const Sockets got = fx_->ProgramAll();
    for (int d = 0; d < 4; d++) {
        EXPECT_EQ(ReadPcb(At(got, d, kSix[d].special[2], 0)).signature, "ULOCKPCH");
        EXPECT_EQ(ReadPcb(At(got, d, kSix[d].special[4], 0)).signature, "LOCKPCHD");
    }
    EXPECT_NE(RamlogText().find(" m_first_UPCB_blk[1] = 51 m_first_LPCB_blk[1] = 63\n"), std::string::npos);
    EXPECT_NE(RamlogText().find("BBMgr_GBBM22_SMDImageFormat::ctor\n"), std::string::npos);
}

// The EPIA texts: at most 252 bytes each, only as long as the host's text,
// 0xFF where it is shorter or missing.
TEST_F(V22Test, EpiaTextsAreCopiedOnlyAsFarAsTheyGo) {
    Make(kX8Large);
    Options(0);
    // Has to come after Options, which would put the normal texts back, and before Build, which
    // copies them into the scheme.
    host.SetTextOption("EPIAInf1", std::string(300, 'x'));
    host.ClearOption("EPIAInf2");
    fx_->Build(95);
    EXPECT_EQ(std::string((const char*)Scheme()->m_EPIAInf, 252), std::string(252, 'x'));
    // The first text is cut at 252 bytes, and everything behind it stays 0xFF because the second
    // option was cleared.
    EXPECT_TRUE(AllFF(Scheme()->m_EPIAInf + 252, 512 - 252));
    ASSERT_FALSE(fx_->PowerUp(BadLists{}));
    const Sockets got = fx_->ProgramAll();
    // Without bad blocks the first unlocked block is 50 and the locked one 63.
    const std::vector<u8>& up = At(got, 0, 50, 0);
    // The sector begins with 8 bytes of id and size. The first text therefore fills 1032 to 1283
    // and the second would fill the next 252, which ends exactly at the sector's end: 8 + 252 +
    // 252 = 512.
    EXPECT_EQ(std::string((const char*)up.data() + 1024 + 8, 252), std::string(252, 'x'));
    EXPECT_TRUE(AllFF(up.data() + 1024 + 260, 252));
    // No partition: the page holds its count 0 and 0xFF after it.
    const PartView v = ReadParti(At(got, 0, 63, 0), 1024);
    EXPECT_EQ(v.signature, "XSRPARTI");
    EXPECT_EQ(v.count, 0u);
    EXPECT_TRUE(v.tailIs);
}

// One refused start: change spoils an otherwise valid set of options, while lay and geo replace
// the layout or the device. errClass and msg are what the raised error must carry.
struct InitCase {
    const char* name;
    std::function<void(SimHost&)> change;
    Layout lay;
    u32 errClass;
    std::string msg;
    SchemeGeometry geo = kX16Large;
};
void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }
class V22InitTest : public V22Test, public ::testing::WithParamInterface<InitCase> {};

TEST_P(V22InitTest, RefusedBeforeAnyBlockIsSelected) {
    const InitCase& c = GetParam();
    for (u32 id : {95u, 112u}) {
        SCOPED_TRACE(id);
        // Clears the calls logged by the previous id, so the check for selections below sees this
        // Build alone.
        host.calls.clear();
        Make(c.geo, c.lay);
        Options(3);
        // Runs after Options so that its change is not overwritten, and before Build, where the
        // error is expected.
        c.change(host);
        HostError e = Raised([&] { fx_->Build(id); });
        EXPECT_EQ(e.errClass, c.errClass);
        EXPECT_EQ(e.msg, c.msg);
        EXPECT_EQ(e.file, id == 95 ? "..\\BBMgr_GBBM22_SMDImageFormat" : "..\\BBMgr_GBBM22_AMAX");
        EXPECT_TRUE(Selections().empty());
        fx_.reset();
    }
}
// Each case breaks one rule and keeps the others. For instance {2, 20, 59, 5} still ends at block
// 64 but has fewer than six blocks for the special ones, {50, 20, 48, 16} starts the user area
// inside blocks 48 to 63, and {6, 20, 48, 16} needs 6 + 16 = 22 blocks of a 21-block image.
INSTANTIATE_TEST_SUITE_P(
    Refusals, V22InitTest,
    ::testing::Values(
        InitCase{"TooManyEntries", [](SimHost& h) { h.SetOption("NumOfPartEntry", 32); }, kLayout, 553,
                 "NumOfPartEntry 32 is above the 31 entries of the partition page"},
        InitCase{"EntryOptionMissing", [](SimHost& h) { h.ClearOption("Partition 3 Length"); }, kLayout, 553,
                 "Missing parameter: Partition 3 Length"},
        InitCase{"NoEpiaId", [](SimHost& h) { h.ClearOption("EPIAID"); }, kLayout, 553,
                 "Missing parameter: EPIAID"},
        InitCase{"NoEpiaSize", [](SimHost& h) { h.ClearOption("EPIASize"); }, kLayout, 553,
                 "Missing parameter: EPIASize"},
        // 28 pages of 2112 bytes, one byte short.
        InitCase{"WorkSpaceTooSmall", [](SimHost& h) { h.SetWorkSpace(28 * 2112 - 1); }, kLayout, 545,
                 "Work Space not large enough, check Database !!!"},
        InitCase{"RbaShorterThanSpecialBlocks", [](SimHost&) {}, {2, 20, 59, 5}, 553,
                 "RBA area of 5 blocks is too small for the 6 special blocks"},
        InitCase{"UbaInRba", [](SimHost&) {}, {50, 20, 48, 16}, 553, "UBA start block is in RBA area."},
        InitCase{"ImageBelowUbaPlusRba", [](SimHost&) {}, {6, 20, 48, 16}, 553,
                 "Image blks (21) are fewer than UBA start plus RBA blocks (22)",
                 {"img21", 64, 21, 4, 8, 1024, 32, 16}},
        InitCase{"OneKilobytePageOn8Bit", [](SimHost&) {}, kLayout, 552,
                 "Pages of 1024 main bytes on an 8-bit bus are not supported", Geo("x8_1024", 1024, 32, 4, 8)},
        InitCase{"WidePageOn16Bit", [](SimHost&) {}, kLayout, 552,
                 "Pages of 2048 main words on a 16-bit bus are not supported", Geo("x16_2048", 2048, 64, 4, 16)},
        InitCase{"QuarterPage", [](SimHost&) {}, kLayout, 552, "Under development.", Geo("x8_256", 256, 8, 8, 8)}),
    [](const ::testing::TestParamInfo<InitCase>& i) { return std::string(i.param.name); });

// "NumOfPartEntry" is the number of partitions read: with 3, the options of
// partition 4 on are never asked for; 31, the page's whole room, is taken.
TEST_F(V22Test, NumOfPartEntryCountsThePartitionsRead) {
    for (u32 n : {3u, 31u}) {
        SCOPED_TRACE(n);
        Make(kX8Large);
        // Sets the other options with no partitions; the loop below then defines all 31, whatever
        // n is. A read beyond n would thus succeed quietly, and only the call log can reveal it.
        Options(0);
        host.SetOption("NumOfPartEntry", n);
        host.SetOption("Partition Table Format start size", 0);
        for (u32 k = 1; k <= 31; k++) {
            const std::string b = "Partition " + std::to_string(k) + " ";
            host.SetOption(b + "ID", 0x10 + k);
            host.SetOption(b + "Attribute", k);
            host.SetOption(b + "Start", 0x100 * k);
            host.SetOption(b + "Length", 0x40 + k);
        }
        fx_->Build(95);
        // Looks at queries of the form "Partition 12 Start", where the number begins at index 10.
        // The table's start size option shares the prefix but has no digit there, so it is
        // skipped.
        for (const SimHost::Call& call : host.calls)
            if (call.name == "FeatureValueGet" && call.text.rfind("Partition ", 0) == 0 &&
                call.text.find_first_of("0123456789") == 10) {
                EXPECT_LE(std::stoul(call.text.substr(10)), n) << call.text;
            }
        ASSERT_FALSE(fx_->PowerUp(BadLists{}));
        const Sockets got = fx_->ProgramAll();
        const PartView v = ReadParti(At(got, 0, 63, 0), 1024);
        ASSERT_EQ(v.count, n);
        for (u32 k = 0; k < n; k++)
            EXPECT_EQ(v.entries[k], (std::vector<u32>{0x11 + k, 1 + k, 0x100 * (k + 1), 0x41 + k})) << k;
        EXPECT_TRUE(v.tailIs);
        fx_.reset();
        // Gives the next count a fresh environment. The fixture is released first, and the closing
        // SetUp leaves the state that the framework's own TearDown expects after the last round.
        LmTestEnv::TearDown();
        LmTestEnv::SetUp();
    }
}

TEST_F(V22Test, RegistryRows) {
    // The file string in each row is the same one that errors raised by that scheme report.
    ExpectRegistryRow(95, "GBBM v2.2 for SMD Image Format", "..\\BBMgr_GBBM22_SMDImageFormat",
                      &BBMgr_GBBM22_SMDImageFormat::Construct);
    ExpectRegistryRow(112, "AMAX GBBM v2.2", "..\\BBMgr_GBBM22_AMAX", &BBMgr_GBBM22_AMAX::Construct);
}

// ---------------------------------------------------------------------------
// AMAX: the rebuild at the image's first page.

TEST_F(V22Test, AmaxRebuildsAtTheFirstPageOnly) {
    // Checks that a repeated pass gives identical control pages, then that a newly reported bad
    // block reaches the map only through a pass that includes block 0.
    SchemeFixture& fx = Build22(112, kX8Small);
    ASSERT_FALSE(fx.PowerUp(SixLists()));
    const Sockets first = fx.ProgramAll();
    const Sockets second = fx.ProgramAll();
    for (int d = 0; d < 4; d++)
        for (u32 i = 2; i < 5; i++)
            for (u32 p = 0; p < 8; p++)
                EXPECT_EQ(At(first, d, kSix[d].special[i], p), At(second, d, kSix[d].special[i], p));

    // A block found bad after the last build: the lists change, the pages
    // do not until a pass starts at block 0.
    fx.scheme()->ReportBadBlock(0x1, 33);
    const u32 upcb = kSix[0].special[2];
    ImagePageInfo slice = fx.WholeSlice();
    u8* read = nullptr;
    // Reading the image's first page must not trigger the rebuild; the pass after it still shows
    // an empty map.
    fx.scheme()->PageDataGetRead(0, 0, read, slice);
    // With block 0 disabled for programming, the pass never asks for the image's first page, so
    // the map on the device remains the old, empty one.
    host.BlockEnableSet(BLK_LIST_PROGRAM, 0, 0);
    const Sockets noZero = fx.ProgramAll();
    EXPECT_EQ(ReadMap(At(noZero, 0, upcb, 4), 48), Pairs{});
    host.BlockEnableSet(BLK_LIST_PROGRAM, 0, 1);
    const Sockets withZero = fx.ProgramAll();
    // Once block 0 is programmed again the new record appears: bad block 33 is replaced by block
    // 52.
    EXPECT_EQ(ReadMap(At(withZero, 0, upcb, 4), 48), (Pairs{{33, 52}}));
}

// A socket failed in the rebuild is failed again; the pages still come.
TEST_F(V22Test, AmaxFailsAnOverfullSocketAgainAtEachPass) {
    SchemeFixture& fx = Build22(112, Geo("x8_512_256blk", 512, 16, 2, 8, 256), {1, 2, 96, 160});
    BadLists bad;
    // Blocks 2 to 129 make 128 entries, one more than the 127 that a small page's map takes.
    for (u32 b = 2; b < 130; b++) bad[0].push_back(b);
    ASSERT_FALSE(fx.PowerUp(bad));
    EXPECT_EQ(host.failures.size(), 1u);
    host.SetDutFailAnswer(0);
    const Sockets got = fx.ProgramAll();
    // One failure came from PowerUp and the second from the rebuild in this single pass. The other
    // sockets are still programmed, as the pages of DUT 2 show.
    EXPECT_EQ(host.failures.size(), 2u);
    EXPECT_FALSE(got[1].pages.empty());
}

}  // namespace
