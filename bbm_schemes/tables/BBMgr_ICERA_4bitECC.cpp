#include "bbm_schemes/tables/BBMgr_ICERA_4bitECC.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(240, "BBM ICERA 4bit ECC", "..\\BBMgr_ICERA_4bitECC", BBMgr_ICERA_4bitECC)

BBMgr_ICERA_4bitECC::BBMgr_ICERA_4bitECC(BB_SCHEME_CTOR_ARGS)
    : BBMgr_ICERA(BB_SCHEME_CTOR_PASS,
                  Variant{kFile, "BBMgr_ICERA_4bitECC", "Malloc is not successful.", kParityBytes, true, false}) {}

BBMgr_ICERA_4bitECC::~BBMgr_ICERA_4bitECC() {}

void BBMgr_ICERA_4bitECC::CalculateParity(const u32* words, u32 len, u32 parity[2]) {
    u32 whole = (len + 3) / 4 - 1, lastBits = 32;
    if (len * 8 >= 8139) {  // a chunk carries at most 8139 bits
        whole = 254;
        lastBits = 11;
    }
    u32 r0 = 0, r1 = 0;
    auto feed = [&](u32 w, u32 bits) {
        for (u32 k = 0; k < bits; ++k) {
            const u32 f = (r0 ^ (w >> k)) & 1u;
            r0 = (r0 >> 1) | (r1 << 31);
            r1 >>= 1;
            if (f) {
                r0 ^= 0x8D860000u;
                r1 ^= 0x00097479u;
            }
        }
    };
    for (u32 j = 0; j < whole; ++j) feed(words[j], 32);
    feed(words[whole], lastBits);
    parity[0] = r0;
    parity[1] = r1 & 0xFFFFFu;
}

namespace {
// The parity of chunk i of a page of `chunks` chunks.
void ChunkParity(const u8* page, u32 i, u32 chunks, u32 parity[2]) {
    const u32 len = i + 1 == chunks ? (u32)BBMgr_ICERA_4bitECC::kLastChunkBytes : (u32)BBMgr_ICERA::kFragmentBytes;
    u32 words[BBMgr_ICERA::kFragmentBytes / 4];
    const u8* chunk = page + BBMgr_ICERA::kFragmentBytes * i;
    for (u32 j = 0; j < len / 4; ++j) words[j] = GetLE32(chunk + 4 * j);
    BBMgr_ICERA_4bitECC::CalculateParity(words, len, parity);
}
}  // namespace

void BBMgr_ICERA_4bitECC::Calculate4bitECC(u8* page, u32 main_bytes, u32 page_bytes) {
    const u32 chunks = page_bytes / kFragmentBytes;
    for (u32 i = 0; i < chunks; ++i) {
        u32 parity[2];
        ChunkParity(page, i, chunks, parity);
        u8* slot = page + main_bytes + kCodeStride * i + kCodeOffset;
        PutLE32(slot, parity[0]);
        PutLE32(slot + 4, parity[1]);
    }
}

void BBMgr_ICERA_4bitECC::WritePageCodes(u8* page) {
    Calculate4bitECC(page, m_mainarea_sz_bytes, m_page_sz_bytes);
}

bool BBMgr_ICERA_4bitECC::CheckPageCodes(const u8* page, int dut, int index) {
    (void)dut;
    (void)index;
    // The codes recomputed chunk by chunk over the page as read: every chunk
    // before a mismatch saw its predecessors' parity exactly as stored.
    const u32 chunks = m_page_sz_bytes / kFragmentBytes;
    for (u32 i = 0; i < chunks; ++i) {
        u32 parity[2];
        ChunkParity(page, i, chunks, parity);
        const u8* slot = page + m_mainarea_sz_bytes + kCodeStride * i + kCodeOffset;
        if (GetLE32(slot) != parity[0] || GetLE32(slot + 4) != parity[1]) return false;
    }
    return true;
}
