// Scheme-interface fixture for the XSR schemes with six special blocks per
// socket: the geometries, the area layout, four sockets with bad blocks in
// the locked and unlocked areas, in the RBA and among the special-block
// candidates, with what the allocation must give each of them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/SimHost.h"
#include "tests/bbm_schemes/xsr_gbbm/XsrReader.h"
#include "tests/support/HostLog.h"
#include "tests/support/LmTestEnv.h"
#include "tests/support/SchemeFixture.h"

namespace xsr_test {

inline SchemeGeometry Geo(const char* name, u32 mainWords, u32 spareWords, u32 ppb, u8 width,
                          u32 blocks = 64) {
    return {name, blocks, blocks, ppb, 8, mainWords, spareWords, width};
}
const SchemeGeometry kX8Small = Geo("x8_512", 512, 16, 8, 8);
const SchemeGeometry kX16Small = Geo("x16_512", 512, 16, 8, 16);
const SchemeGeometry kX16Large = Geo("x16_1024", 1024, 32, 4, 16);
const SchemeGeometry kX8Large = Geo("x8_2048", 2048, 64, 4, 8);

struct Layout {
    u32 uba, unlocked, rbaStart, rba;
};
const Layout kLayout{2, 20, 48, 16};

struct SixSocket {
    std::vector<u32> bad;
    u32 special[6];  // RBA1, RBA2, first UPCB, second UPCB, first LPCB, second LPCB
    Pairs unlockedMap, lockedMap;
};
const SixSocket kSix[4] = {
    // DUT 1: no bad block.
    {{}, {48, 49, 50, 51, 63, 62}, {}, {}},
    // DUT 2: the first RBA block is bad; one bad block in each user area.
    {{5, 30, 48}, {49, 50, 51, 52, 63, 62}, {{30, 53}}, {{5, 61}}},
    // DUT 3: the last block and the one below the second LPCB candidate are
    // bad, so the top blocks and the locked replacements skip them.
    {{10, 11, 61, 63}, {48, 49, 50, 51, 62, 60}, {}, {{10, 59}, {11, 58}}},
    // DUT 4: a bad block below the UBA (locked), two unlocked ones, a bad
    // bottom candidate.
    {{1, 25, 26, 50}, {48, 49, 51, 52, 63, 62}, {{25, 53}, {26, 54}}, {{1, 61}}},
};

inline BadLists SixLists() {
    BadLists v;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) v[d] = kSix[d].bad;
    return v;
}

inline u32 ReplacementOf(const SixSocket& s, u32 block) {
    for (const Pairs* m : {&s.unlockedMap, &s.lockedMap})
        for (auto& pr : *m)
            if (pr.first == block) return pr.second;
    return block;
}

typedef std::array<SchemeFixture::Socket, MAX_SOCKET_NUM> Sockets;

inline const std::vector<u8>& At(const Sockets& s, int dut, u32 block, u32 page) {
    static const std::vector<u8> none;
    auto it = s[dut].pages.find({block, page});
    return it == s[dut].pages.end() ? none : it->second.data;
}

// Three partitions; "Partition 4 ID" is not given.
struct PartOpt {
    u32 id, attr, start, length;
};
const PartOpt kParts[3] = {{1, 0, 0, 10}, {2, 1, 10, 20}, {3, 0x200, 30, 5}};

// The area options, the scheme fixture and the image of one XSR scheme test.
// A PCB page at `at` with its signature and block field.
inline void ExpectPcb(const std::vector<u8>& pg, size_t at, const char* sig, u32 block) {
    const PcbView v = ReadPcb(pg, at);
    EXPECT_EQ(v.signature, sig);
    EXPECT_EQ(v.one, 1);
    EXPECT_EQ(v.block, block);
    EXPECT_TRUE(v.wellFormed);
}
// The "XSRPARTI" page of version 0x00011000 with the three kParts entries.
inline void ExpectThreeParts(const std::vector<u8>& pg, size_t at) {
    const PartView v = ReadParti(pg, at);
    EXPECT_EQ(v.signature, "XSRPARTI");
    EXPECT_EQ(v.version, 0x00011000u);
    ASSERT_EQ(v.count, 3u);
    for (u32 k = 0; k < 3; k++)
        EXPECT_EQ(v.entries[k], (std::vector<u32>{kParts[k].id, kParts[k].attr, kParts[k].start, kParts[k].length}));
    EXPECT_TRUE(v.tailIs);
}

// Page p of special block i of one socket as the target reads it (swapped
// back).
typedef std::function<std::vector<u8>(u32 i, u32 p)> PageOf;

// The first UPCB's and the first LPCB's pages on 512-byte pages of an 8-bit
// bus: the PCB pages with their spare values, the partition pages, the maps
// from page 4 (a device of 64 blocks).
inline void ExpectSmallX8Control(const PageOf& page, const SixSocket& s, u32 lockField, u32 rba, u32 ppb) {
    for (u32 p = 0; p < 2; p++) {
        const std::vector<u8> up = page(2, p), lp = page(4, p);
        ExpectPcb(up, 0, "ULOCKPCH", s.special[3]);
        EXPECT_EQ(Bytes(up, 512, 16), SmallSpare(rba * ppb, RefCode(up.data())));
        ExpectPcb(lp, 0, "LOCKPCHD", lockField);
        EXPECT_EQ(Bytes(lp, 512, 16), SmallSpare(63 * ppb, RefCode(lp.data())));
    }
    for (u32 p = 2; p < 4; p++) {
        EXPECT_TRUE(AllFF(page(2, p)));
        const std::vector<u8> xp = page(4, p);
        ExpectThreeParts(xp, 0);
        EXPECT_TRUE(AllFF(xp.data() + 512, 16));
    }
    for (u32 p = 4; p < ppb; p++) {
        const std::vector<u8> um = page(2, p), lm = page(4, p);
        EXPECT_EQ(Hex4(um.data()), "FE FC 01 00");
        EXPECT_EQ(ReadMap(um, rba), s.unlockedMap);
        EXPECT_EQ(Bytes(um, 512, 16), SmallSpare(rba * ppb + 2, RefCode(um.data())));
        EXPECT_EQ(ReadMap(lm, rba), s.lockedMap);
        EXPECT_EQ(Bytes(lm, 512, 16), SmallSpareNoAddr(RefCode(lm.data())));
    }
}

// The same on 512-word pages of a 16-bit bus: doubled pages (the sector
// twice, spare marks at bytes 5 and 21).
inline void ExpectSmallX16Control(const PageOf& page, const SixSocket& s, u32 lockField, u32 rba, u32 ppb) {
    std::vector<u8> x16Spare(32, 0xFF);
    x16Spare[5] = x16Spare[21] = 0xFE;
    auto doubled = [&](const std::vector<u8>& pg) {
        EXPECT_EQ(Bytes(pg, 0, 512), Bytes(pg, 512, 512));
        EXPECT_EQ(Bytes(pg, 1024, 32), x16Spare);
    };
    const std::vector<u8> up = page(2, 0), lp = page(4, 0), xp = page(4, 1);
    ExpectPcb(up, 0, "ULOCKPCH", s.special[3]);
    doubled(up);
    ExpectPcb(lp, 0, "LOCKPCHD", lockField);
    doubled(lp);
    ExpectThreeParts(xp, 0);
    doubled(xp);
    EXPECT_TRUE(AllFF(page(2, 1)));
    for (u32 p = 2; p < 4; p++) {
        const std::vector<u8> um = page(2, p), lm = page(4, p);
        EXPECT_EQ(ReadMap(um, rba), s.unlockedMap);
        EXPECT_EQ(ReadMap(lm, rba), s.lockedMap);
        doubled(um);
        doubled(lm);
    }
    for (u32 p = 4; p < ppb; p++) {
        EXPECT_TRUE(AllFF(page(2, p)));
        EXPECT_TRUE(AllFF(page(4, p)));
    }
}

class XsrSchemeTest : public LmTestEnv {
protected:
    SchemeFixture& Make(const SchemeGeometry& g, const Layout& lay = kLayout) {
        lay_ = lay;
        host.SetOption("Unlocked area: Start block", lay.unlocked);
        host.SetOption("RBA area: Start block", lay.rbaStart);
        host.SetOption("RBA area: Number of blocks", lay.rba);
        host.SetOption("UBA area: Start block", lay.uba);
        fx_.reset(new SchemeFixture(host, g));
        fx_->MakeImage();
        return *fx_;
    }
    void SetPartitions(u32 n) {
        for (u32 k = 0; k < n && k < 3; k++) {
            const std::string b = "Partition " + std::to_string(k + 1) + " ";
            host.SetOption(b + "ID", kParts[k].id);
            host.SetOption(b + "Attribute", kParts[k].attr);
            host.SetOption(b + "Start", kParts[k].start);
            host.SetOption(b + "Length", kParts[k].length);
        }
    }
    void TearDown() override {
        fx_.reset();
        LmTestEnv::TearDown();
    }
    u32 UserBlocks() const { return fx_->geometry().img_blocks - lay_.uba - lay_.rba; }
    std::vector<u8> ImagePage(u32 imageBlock, u32 page) {
        const SchemeGeometry& g = fx_->geometry();
        const u8* p = fx_->image().data() + ((size_t)imageBlock * g.pages_per_block + page) * g.PageBytes();
        return std::vector<u8>(p, p + g.PageBytes());
    }
    // Every user block of every socket lands where the RBA says (dest of
    // the DUT and the block), page for page as the image has it; a bad
    // block receives nothing.
    void CheckUserBlocks(const Sockets& got, const std::function<u32(int, u32)>& destOf) {
        for (int d = 0; d < 4; d++)
            for (u32 l = 0; l < UserBlocks(); l++) {
                const u32 block = lay_.uba + l;
                const u32 dest = destOf(d, block);
                for (u32 p = 0; p < fx_->geometry().pages_per_block; p++) {
                    ASSERT_EQ(At(got, d, dest, p), ImagePage(l, p))
                        << "DUT" << d + 1 << " logical " << l << " page " << p;
                    if (dest != block) {
                        ASSERT_TRUE(At(got, d, block, p).empty());
                    }
                }
            }
    }
    // The logical blocks the scheme selected for program and erase.
    std::vector<std::vector<long long>> Selections() const {
        std::vector<std::vector<long long>> sets;
        for (const SimHost::Call& c : host.calls)
            if (c.name == "BlockEnableSet") sets.push_back(c.args);
        return sets;
    }
    Layout lay_{};
    std::unique_ptr<SchemeFixture> fx_;
};

// The schemes with six special blocks on the four sockets of kSix.
class XsrSixTest : public XsrSchemeTest {
protected:
    void CheckUserBlocks(const Sockets& got) {
        XsrSchemeTest::CheckUserBlocks(got, [](int d, u32 b) { return ReplacementOf(kSix[d], b); });
    }
    // The special logical blocks name each socket's six special blocks.
    void CheckSpecialTranslation() {
        const auto phys = fx_->TranslateAll();
        const u32 u = UserBlocks();
        for (int d = 0; d < 4; d++) {
            ASSERT_EQ(phys[d].size(), u + 6);
            for (u32 i = 0; i < 6; i++) EXPECT_EQ(phys[d][u + i], kSix[d].special[i]) << "DUT" << d + 1 << " " << i;
        }
    }
    std::vector<std::vector<long long>> SpecialSelections() const {
        std::vector<std::vector<long long>> want;
        for (long long b = UserBlocks(); b < UserBlocks() + 6; b++) {
            want.push_back({1, b, 1});
            want.push_back({0, b, 1});
        }
        return want;
    }
};

}  // namespace xsr_test
