// Helpers of the table-scheme tests: an independent reader of the BBT page
// (entries, signature, version and the 4-byte sector code computed bit by
// bit from its definition), the table style of detection run over what the
// sockets received, and option set-up for the partition schemes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "tests/support/ByteOrder.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/LmTestEnv.h"
#include "tests/support/SchemeFixture.h"

namespace tables_test {

// The 4-byte sector code from its definition: E_k / O_k over the bit
// addresses n = 8 * byte + bit of the 512 bytes, O then E as 12-bit values,
// most significant byte first, complemented.
inline std::array<u8, 4> RefSectorCode(const u8* d) {
    u32 E = 0, O = 0;
    for (u32 n = 0; n < 4096; ++n) {
        if (!((d[n >> 3] >> (n & 7)) & 1)) continue;
        for (u32 k = 0; k < 12; ++k) {
            if ((n >> k) & 1)
                O ^= 1u << k;
            else
                E ^= 1u << k;
        }
    }
    return {(u8)~(O >> 8), (u8)~O, (u8)~(E >> 8), (u8)~E};
}

// A BBT page as the target reads it.
struct DecodedBbt {
    std::string signature;
    u8 version = 0;
    std::set<u32> bad;
    bool code0Ok = false;
    bool code1Ok = false;   // only meaningful when the page holds sector 1
    bool restErased = false;  // every byte outside the table fields is 0xFF
};

inline DecodedBbt DecodeBbtPage(const std::vector<u8>& raw, bool x16, u32 devBlocks) {
    DecodedBbt r;
    std::vector<u8> pg = raw;  // the target's view: 16-bit pairs swapped back
    if (x16)
        SwapBytePairs(pg);
    if (pg.size() < 528) return r;
    r.signature.assign(pg.begin() + 512, pg.begin() + 516);
    r.version = pg[516];
    std::vector<bool> field(pg.size(), false);
    for (u32 b = 0; b < devBlocks; ++b) {
        const u32 off = b < 2048 ? b / 4 : b / 4 + 16;
        if (off >= pg.size()) break;
        field[off] = true;
        if (((pg[off] >> (2 * (b % 4))) & 3) == 0) r.bad.insert(b);
    }
    for (u32 i = 512; i <= 516; ++i) field[i] = true;
    // Codes are stored as programmed (after the pair swap).
    std::vector<bool> rawField(raw.size(), false);
    for (size_t i = 0; i < pg.size(); ++i)
        if (field[i]) rawField[x16 ? (i ^ 1) : i] = true;
    const auto c0 = RefSectorCode(raw.data());
    r.code0Ok = std::equal(c0.begin(), c0.end(), raw.begin() + 519);
    for (u32 i = 519; i < 523; ++i) rawField[i] = true;
    if (raw.size() >= 1056) {
        const auto c1 = RefSectorCode(raw.data() + 528);
        r.code1Ok = std::equal(c1.begin(), c1.end(), raw.begin() + 1047);
        for (u32 i = 1047; i < 1051; ++i) rawField[i] = true;
    }
    r.restErased = true;
    for (size_t i = 0; i < raw.size(); ++i)
        if (!rawField[i] && raw[i] != 0xFF) r.restErased = false;
    return r;
}

// The NFC v1 codes from their definition (E_k / O_k over the bit addresses,
// complemented): 512 bytes as 24 bits, O3 E3 .. O0 E0 | O11 E11 .. O8 E8 |
// O7 E7 .. O4 E4 from bit 23 down; 3 bytes as 10 bits, O3 E3 O2 E2 O1 E1 O0
// E0 O4 E4 from bit 9 down.
inline u32 RefNfcV1Code(const u8* d, u32 bytes) {
    const u32 kbits = bytes == 3 ? 5 : 12;
    u32 E = 0, O = 0;
    for (u32 n = 0; n < 8 * bytes; ++n) {
        if (!((d[n >> 3] >> (n & 7)) & 1)) continue;
        for (u32 k = 0; k < kbits; ++k) {
            if ((n >> k) & 1)
                O ^= 1u << k;
            else
                E ^= 1u << k;
        }
    }
    auto pair = [&](u32 k) { return (((O >> k) & 1) << 1) | ((E >> k) & 1); };
    u32 v = 0;
    if (bytes == 3) {
        for (u32 k : {3u, 2u, 1u, 0u, 4u}) v = (v << 2) | pair(k);
        return ~v & 0x3FFu;
    }
    for (u32 k : {3u, 2u, 1u, 0u, 11u, 10u, 9u, 8u, 7u, 6u, 5u, 4u}) v = (v << 2) | pair(k);
    return ~v & 0xFFFFFFu;
}

// The NFC v2 sector parity from its definition: GF(2^9) with x^9 + x^4 + 1;
// the 519 bytes complemented, least significant bit first, cut into 462
// symbols (the last of 3 bits), highest degree first; the remainder of
// m(x) x^8 by (x + a)(x + a^2) .. (x + a^8), from x^7 down, packed the same
// way into nine complemented bytes.
inline u32 Gf9Mul(u32 a, u32 b) {
    u32 r = 0;
    for (; b; b >>= 1) {
        if (b & 1) r ^= a;
        a <<= 1;
        if (a & 0x200) a ^= 0x211;
    }
    return r;
}
inline std::array<u8, 9> RefRs9Parity(const u8* sector) {
    std::vector<u32> g{1};
    u32 root = 1;
    for (int i = 1; i <= 8; ++i) {
        root = Gf9Mul(root, 2);
        std::vector<u32> n(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
            n[j + 1] ^= g[j];
            n[j] ^= Gf9Mul(g[j], root);
        }
        g = n;
    }
    auto bit = [&](u32 p) { return p < 519 * 8 ? (u32)(((u8)~sector[p / 8] >> (p % 8)) & 1) : 0u; };
    u32 rem[8] = {0};
    for (u32 s = 0; s < 462; ++s) {
        u32 sym = 0;
        for (u32 i = 0; i < 9; ++i) sym |= bit(9 * s + i) << i;
        const u32 f = sym ^ rem[7];
        for (int i = 7; i > 0; --i) rem[i] = rem[i - 1] ^ Gf9Mul(f, g[i]);
        rem[0] = Gf9Mul(f, g[0]);
    }
    std::array<u8, 9> out{};
    for (u32 i = 0; i < 72; ++i) {
        const u32 sym = rem[7 - i / 9];
        if ((sym >> (i % 9)) & 1) out[i / 8] |= (u8)(1u << (i % 8));
    }
    for (auto& b : out) b = (u8)~b;
    return out;
}

// A two-bit table page in the interleaved sector layout with the NFC v2
// parity per sector, as the target reads it.
struct DecodedNfcBbt {
    std::string signature;  // bytes 512 .. 515
    u8 version = 0;         // byte 516
    std::set<u32> bad;
    std::vector<bool> parityOk;  // per whole 528-byte sector
    bool restErased = false;     // every byte but fields, header and parity is 0xFF
};
// swapAll: the page's byte pairs were swapped before the parity (a 16-bit
// part); swapSig: only the signature bytes 512 .. 517 were.
inline DecodedNfcBbt DecodeNfcBbtPage(const std::vector<u8>& raw, u32 devBlocks, bool swapAll,
                                      bool swapSig = false) {
    DecodedNfcBbt r;
    if (raw.size() < 528) return r;
    std::vector<u8> pg = raw;
    if (swapAll) SwapBytePairs(pg);
    if (swapSig) SwapBytePairs(&pg[512], 6);
    r.signature.assign(pg.begin() + 512, pg.begin() + 516);
    r.version = pg[516];
    std::vector<bool> known(pg.size(), false);
    for (u32 b = 0; b < devBlocks; ++b) {
        const u32 off = b / 4 + 16 * (b / 2048);
        if (off >= pg.size()) break;
        known[off] = true;
        if (((pg[off] >> (2 * (b % 4))) & 3) == 0) r.bad.insert(b);
    }
    for (u32 i = 512; i <= 516; ++i) known[i] = true;
    std::vector<bool> rawKnown(raw.size(), false);
    for (size_t i = 0; i < pg.size(); ++i)
        if (known[i]) rawKnown[(swapAll || (swapSig && i >= 512 && i < 518)) ? (i ^ 1) : i] = true;
    // With the whole page swapped after the template parity was preset,
    // sector 0's byte 518 holds the template's first byte (a code byte).
    if (swapAll) rawKnown[518] = true;
    for (size_t s = 0; 528 * (s + 1) <= raw.size(); ++s) {
        const auto p = RefRs9Parity(raw.data() + 528 * s);
        r.parityOk.push_back(std::equal(p.begin(), p.end(), raw.begin() + 528 * s + 519));
        for (u32 i = 519; i < 528; ++i) rawKnown[528 * s + i] = true;
    }
    r.restErased = true;
    for (size_t i = 0; i < raw.size(); ++i)
        if (!rawKnown[i] && raw[i] != 0xFF) r.restErased = false;
    return r;
}

// The linear table page of an i.MX NFC v1 boot loader as it reads it: T table bytes, signature,
// version and FF, the code of bytes 0-511 as computed before it was stored
// (the image's bytes back in place) and the code of the signature bytes.
struct ImxTable {
    std::string signature;
    u8 version = 0, after = 0;
    std::set<u32> bad;
    bool code512Ok = false, code3Ok = false, restIsImage = false;
};
inline ImxTable DecodeImxPage(const std::vector<u8>& raw, const std::vector<u8>& imagePage, bool x16,
                       u32 T) {
    ImxTable r;
    std::vector<u8> pg = raw, img = imagePage;
    auto swap = [](std::vector<u8>& v) {
        SwapBytePairs(v);
    };
    if (x16) swap(pg);
    r.signature.assign(pg.begin() + T, pg.begin() + T + 4);
    r.version = pg[T + 4];
    r.after = pg[T + 5];
    for (u32 b = 0; b < 4 * T; ++b)
        if (((pg[b / 4] >> (2 * (b % 4))) & 3) == 0) r.bad.insert(b);
    std::vector<u8> asProgrammedImg = img;
    if (x16) swap(asProgrammedImg);
    std::vector<u8> before = raw;
    for (u32 i = T + 6; i < T + 11; ++i) before[i] = asProgrammedImg[i];
    const u32 c512 = raw[T + 6] | (raw[T + 7] << 8) | (raw[T + 8] << 16);
    r.code512Ok = RefNfcV1Code(before.data(), 512) == c512;
    const u32 c3 = raw[T + 9] | (raw[T + 10] << 8);
    r.code3Ok = RefNfcV1Code(raw.data() + T, 3) == c3;
    // Past the codes the page is the image's, as programmed.
    r.restIsImage = std::equal(raw.begin() + T + 11, raw.end(), asProgrammedImg.begin() + T + 11);
    return r;
}

// A geometry's name as a parameterised test's name.
inline std::string GeometryTestName(const ::testing::TestParamInfo<SchemeGeometry>& i) {
    std::string n = i.param.name;
    for (auto& c : n)
        if (!isalnum((unsigned char)c)) c = '_';
    return n;
}

// The blocks of a device of `blocks` blocks that the scheme left on the
// host's program list.
inline std::set<u32> ProgramSelection(const SimHost& host, u32 blocks) {
    std::set<u32> selected;
    for (u32 b = 0; b < blocks; ++b)
        if (host.BlockEnabled(BLK_LIST_PROGRAM, b)) selected.insert(b);
    return selected;
}

// The partition options: (start, end, length) for partitions 1.., the rest
// unused (0xFFFFFFFF).
typedef std::vector<std::tuple<u32, u32, u32>> PartitionList;

inline void SetPartitions(SimHost& host, const PartitionList& parts) {
    for (u32 n = 1; n <= 16; ++n) {
        u32 s = 0xFFFFFFFFu, e = 0xFFFFFFFFu, l = 0xFFFFFFFFu;
        if (n <= parts.size()) std::tie(s, e, l) = parts[n - 1];
        host.SetOption("QMP Partition " + std::to_string(n) + " Start", s);
        host.SetOption("QMP Partition " + std::to_string(n) + " End", e);
        host.SetOption("QMP Partition " + std::to_string(n) + " Length", l);
    }
}

// Independent model of the two-bit table schemes' layout: a data
// partition's Length blocks go to its good blocks in order; the table
// partition (the last, with table) places D-1, D-2 and then the other
// blocks it selects from its end on its good blocks from the top down.
inline std::map<u32, u32> TablePartitionModel(const PartitionList& parts, const std::vector<u32>& bad,
                                              u32 devBlocks, bool table = true) {
    std::set<u32> badSet(bad.begin(), bad.end());
    std::map<u32, u32> m;
    for (size_t p = 0; p < parts.size(); ++p) {
        u32 s, e, l;
        std::tie(s, e, l) = parts[p];
        std::vector<u32> good;
        for (u32 b = s; b <= e; ++b)
            if (!badSet.count(b)) good.push_back(b);
        if (!table || p + 1 < parts.size()) {
            for (u32 i = 0; i < l; ++i) m[s + i] = good.at(i);
            continue;
        }
        std::vector<u32> order = {devBlocks - 1, devBlocks - 2};
        for (u32 i = 0; i < l; ++i)
            if (e - i < devBlocks - 2) order.push_back(e - i);
        std::reverse(good.begin(), good.end());
        for (size_t i = 0; i < order.size(); ++i) m[order[i]] = good.at(i);
    }
    return m;
}

// A partition scheme's test with its partition options set before each
// case (parameterised by geometry where the test asks for GetParam()).
template <const PartitionList& Parts>
class PartitionedSchemeTest : public LmTestEnv, public ::testing::WithParamInterface<SchemeGeometry> {
protected:
    void SetUp() override {
        LmTestEnv::SetUp();
        SetPartitions(host, Parts);
    }
};

// One DUT's page as read back during detection: one 16-bit value per device
// word (an 8-bit device's byte in the low half, the high half reading 0xFF
// from the preset data pins); a page nobody programmed reads erased.
inline std::vector<u16> ReadPageWords(const SchemeFixture::Socket& s, const SchemeGeometry& g,
                                      u32 block, u32 page) {
    const u32 words = g.page_size + g.spare_size;
    std::vector<u16> out(words, 0xFFFF);
    auto it = s.pages.find({block, page});
    if (it == s.pages.end()) return out;
    const std::vector<u8>& d = it->second.data;
    for (u32 w = 0; w < words; ++w) {
        if (g.data_width == 16)
            out[w] = (2 * w + 1 < d.size()) ? GetBE16(&d[2 * w]) : 0xFFFF;
        else
            out[w] = (u16)(0xFF00 | (w < d.size() ? d[w] : 0xFF));
    }
    return out;
}

// The table style of detection as the algorithm drives it, over what each
// socket holds: BB_InitialHandleBBMark, then for each table page the
// scheme names, the page of all four DUTs to BB_TableAnalyzeResult, then
// BB_GetBadBlockInfo. Answers its result; info gets the table.
inline int RunTableDetection(BadBlockMgr* s, const std::array<SchemeFixture::Socket, 4>& sockets,
                             const SchemeGeometry& g, std::vector<u8>& info,
                             std::vector<std::pair<int, int>>* asked = nullptr) {
    s->BB_InitialHandleBBMark();
    const int n = s->BB_TableGetNumPages();
    for (int i = 0; i < n; ++i) {
        int block = -1, page = -1;
        if (!s->BB_TableQueryPage(i, block, page)) break;
        if (asked) asked->push_back({block, page});
        std::array<std::vector<u16>, 4> words;
        u16* ptrs[4];
        for (int d = 0; d < 4; ++d) {
            words[d] = ReadPageWords(sockets[d], g, (u32)block, (u32)page);
            ptrs[d] = words[d].data();
        }
        if (!s->BB_TableAnalyzeResult(i, ptrs)) break;
    }
    info.assign(g.dev_blocks, 0xAA);
    return s->BB_GetBadBlockInfo(info.data());
}

}  // namespace tables_test
