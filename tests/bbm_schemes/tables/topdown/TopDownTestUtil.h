// Helpers of the top-down replacement schemes' tests: the page a scheme
// delivers per socket, a geometry with few pages per block (whole devices
// of 4096 blocks stay small), and an independent reader of the reserved-
// area map that HiFFS targets read.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "ImagePageInfo.h"
#include "tests/support/ByteOrder.h"
#include "tests/support/SchemeFixture.h"

namespace topdown_test {

typedef std::vector<u8> Bytes;

inline SchemeGeometry FewPages(SchemeGeometry g, u32 pages = 2) {
    g.pages_per_block = pages;
    return g;
}

// What PageDataGet hands each socket for (block, page) of the whole image:
// the mode and each socket's page (empty where it gets none).
struct Delivered {
    BadBlockMgr::DATA_MODE_E mode;
    std::array<Bytes, 4> pages;
};
inline Delivered Deliver(SchemeFixture& f, u32 block, u32 page) {
    ImagePageInfo slice = f.WholeSlice();
    Delivered out;
    u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
    f.scheme()->PageDataGet(block, page, out.mode, data, slice);
    const u32 n = f.geometry().PageBytes();
    for (int d = 0; d < 4; ++d) {
        const u8* p = out.mode == BadBlockMgr::DATA_MODE_PER_DUT ? data[d] : data[0];
        if (p) out.pages[d].assign(p, p + n);
    }
    return out;
}

inline u32 Le32(const Bytes& p, size_t o) {
    return (u32)p[o] | ((u32)p[o + 1] << 8) | ((u32)p[o + 2] << 16) | ((u32)p[o + 3] << 24);
}
inline u32 Le16(const Bytes& p, size_t o) { return (u32)p[o] | ((u32)p[o + 1] << 8); }

// A reserved-area map page: magic 0E C7 B3 5D, two header words, 120 slots
// from byte 12, zeros at 492-507, and at 508 the sum of the 127 words
// before it.
struct HiffsPage {
    bool magic = false;
    u32 sequence = 0;
    u32 page = 0;
    std::vector<u32> slots;
    bool zeros = false;
    u32 checksum = 0;
    bool sumHolds = false;
};
inline HiffsPage DecodeHiffs(const Bytes& p) {
    HiffsPage h;
    h.magic = p[0] == 0x0E && p[1] == 0xC7 && p[2] == 0xB3 && p[3] == 0x5D;
    h.sequence = Le32(p, 4);
    h.page = Le32(p, 8);
    for (size_t o = 12; o < 492; o += 4) h.slots.push_back(Le32(p, o));
    h.zeros = std::all_of(p.begin() + 492, p.begin() + 508, [](u8 b) { return b == 0; });
    h.checksum = Le32(p, 508);
    u32 sum = 0;
    for (size_t o = 0; o < 508; o += 4) sum += Le32(p, o);
    h.sumHolds = sum == h.checksum;
    return h;
}

// Top-down replacements as the target expects them: the lowest bad block
// below `low` takes the highest good block of the device, the next one the
// next good block down.
inline std::vector<std::pair<u32, u32>> TopDownModel(std::vector<u32> bad, u32 blocks, u32 low) {
    std::sort(bad.begin(), bad.end());
    std::vector<std::pair<u32, u32>> out;
    u32 c = blocks - 1;
    for (u32 w : bad) {
        if (w >= low) continue;
        while (std::count(bad.begin(), bad.end(), c)) --c;
        out.push_back({w, c--});
    }
    return out;
}

}  // namespace topdown_test

namespace topdown_test {

// The training scheme's table pages as the target reads them: on a 16-bit
// part each word's bytes exchanged first (the fields lie in the words),
// then page 0 bytes 12-13, the mask from byte 0 of page 3, the table from
// byte 0 of page 4 on, LSB first, and per 256 bytes of the first 2048 the
// parities A (bits whose index has bit i set) and B (bit i clear), each
// LSB first, at spare offsets 8, 12, 24, 28, 40, 44, 56, 60.
inline Bytes TargetView(Bytes p, bool x16) {
    if (x16)
        SwapBytePairs(p);
    return p;
}
inline std::array<u32, 2> RefParity22(const u8* chunk) {
    u32 a = 0, b = 0;
    for (u32 n = 0; n < 2048; ++n)
        if ((chunk[n / 8] >> (n % 8)) & 1)
            for (u32 i = 0; i < 11; ++i) {
                if ((n >> i) & 1)
                    a ^= 1u << i;
                else
                    b ^= 1u << i;
            }
    return {a, b};
}
// Every chunk's stored code against the reference; false on the first miss.
inline bool ParityHolds(const Bytes& view, u32 mainBytes) {
    for (u32 j = 0; j < 8; ++j) {
        const auto ab = RefParity22(&view[256 * j]);
        const size_t at = mainBytes + 16 * (j / 2) + 4 * (j % 2) + 8;
        if (Le16(view, at) != ab[0] || Le16(view, at + 2) != ab[1]) return false;
    }
    return true;
}
inline std::vector<u32> TableEntries(const Bytes& view) {
    std::vector<u32> out;
    for (size_t o = 0; o + 1 < view.size() && Le16(view, o) != 0xFFFF; o += 2) out.push_back(Le16(view, o));
    return out;
}

}  // namespace topdown_test

namespace topdown_test {

// The BBFI table of a 16-bit part as its reader finds it in pages 1 .. of
// the table block (given concatenated): 16-bit slots, low byte first; slot
// i lies at word i + s * (i / b) (b main and s spare words per page); slot 0
// the count, slot j + 1 block j's entry.
struct Bbfi {
    u32 count = 0;
    std::vector<u32> entries;  // one per device block
};
inline Bbfi DecodeBbfi(const Bytes& pages, u32 b, u32 s, u32 blocks) {
    auto slot = [&](u32 i) { return Le16(pages, 2 * ((size_t)i + (size_t)s * (i / b))); };
    Bbfi t;
    t.count = slot(0);
    for (u32 j = 0; j < blocks; ++j) t.entries.push_back(slot(j + 1));
    return t;
}

}  // namespace topdown_test
