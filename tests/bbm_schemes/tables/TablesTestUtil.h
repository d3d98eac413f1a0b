// Helpers of the table-scheme tests: an independent reader of the BBT page
// (entries, signature, version and the 4-byte sector code computed bit by
// bit from its definition), the table style of detection run over what the
// sockets received, and option set-up for the partition schemes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bbm/BadBlockMgr.h"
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
        for (size_t i = 0; i + 1 < pg.size(); i += 2) std::swap(pg[i], pg[i + 1]);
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
