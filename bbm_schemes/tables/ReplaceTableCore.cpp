#include "bbm_schemes/tables/ReplaceTableCore.h"

#include <cstring>

#include "bbm/BadBlockList.h"

namespace ReplaceTableCore {

bool DeviceWordOrder(u32 dev_word_size, FieldOrder* order) {
    if (dev_word_size == 1) {
        *order = FIELD_LSB_FIRST;
        return true;
    }
    if (dev_word_size == 2) {
        *order = FIELD_MSB_FIRST;
        return true;
    }
    return false;
}

bool FieldWriter::Put8(u32 off, u8 v) {
    if (!Fits(off, 1)) return false;
    m_buf[off] = v;
    return true;
}

bool FieldWriter::Put16(u32 off, u16 v) {
    if (!Fits(off, 2)) return false;
    if (m_order == FIELD_LSB_FIRST)
        PutLE16(m_buf + off, v);
    else
        PutBE16(m_buf + off, v);
    return true;
}

bool FieldWriter::Put32(u32 off, u32 v) {
    if (!Fits(off, 4)) return false;
    if (m_order == FIELD_LSB_FIRST)
        PutLE32(m_buf + off, v);
    else
        PutBE32(m_buf + off, v);
    return true;
}

bool FieldWriter::PutBytes(u32 off, const void* src, u32 n) {
    if (!Fits(off, n)) return false;
    std::memcpy(m_buf + off, src, n);
    return true;
}

void FieldWriter::Fill(u32 from, u32 to, u8 v) {
    if (to > m_len) to = m_len;
    if (from >= to) return;
    std::memset(m_buf + from, v, to - from);
}

bool RankReplaceTopDown(const BadBlkTable* list, u32 count, u32 top, u32* out) {
    bool ok = true;
    for (u32 j = 0; j < count; ++j) {
        u32 rank = 0;
        for (u32 i = 0; i < count; ++i)
            if (list[i].dwBadBlk <= list[j].dwBadBlk) ++rank;
        const s64 x = BadBlockList::SkipDownTarget(list, count, top, rank);
        if (x >= 0) {
            out[j] = (u32)x;
        } else {
            out[j] = 0xFFFFFFFFu;
            ok = false;
        }
    }
    return ok;
}

u32 ReplaceListTranslate(const BadBlkTable* list, u32 valid, const u32* repl, u32 logical) {
    const int j = BadBlockList::IndexOf(list, valid, logical);
    if (j < 0) return logical;
    return repl ? repl[j] : list[j].dwReplaceBlk;
}

u32 ReplaceChainTranslate(const BadBlkTable* list, u32 valid, const u32* repl, u32 logical,
                          bool* endless) {
    *endless = false;
    u32 b = logical;
    for (u32 steps = 0;; ++steps) {
        const int j = BadBlockList::IndexOf(list, valid, b);
        if (j < 0) return b;
        if (steps == valid) {
            *endless = true;
            return b;
        }
        b = repl ? repl[j] : list[j].dwReplaceBlk;
    }
}

u32 BlocksBelowReserve(u32 img_blocks, u32 dev_blocks, u32 reserved) {
    const u32 room = dev_blocks - reserved;
    return img_blocks < room ? img_blocks : room;
}

bool ReserveFits(u32 top, u32 reserved, u32 dev_blocks, u32 image_blocks) {
    return top <= dev_blocks && top >= reserved && top - reserved >= image_blocks;
}

bool AllocReplacements(PerDutArrays<u32>& repl, FlashProgAPI* host, u32 reserved) {
    const u32 entries = reserved ? reserved : 1;
    if (repl.Count() < entries) repl.Free();
    return repl.Allocated() || repl.Alloc(host, entries);
}

}  // namespace ReplaceTableCore
