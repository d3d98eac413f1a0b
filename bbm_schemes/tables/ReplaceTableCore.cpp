#include "bbm_schemes/tables/ReplaceTableCore.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadBlockList.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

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
    return RankReplaceInArea(list, count, 0, top, 0xFFFFFFFFu, true, out, nullptr);
}

bool RankReplaceInArea(const BadBlkTable* list, u32 count, u32 low, u32 top, u32 below,
                       bool downward, u32* out, AreaUse* use) {
    bool ok = true;
    u32 handed = 0;
    u64 last = downward ? (u64)top : (u64)low - 1;  // outermost replacement so far
    for (u32 j = 0; j < count; ++j) {
        out[j] = 0xFFFFFFFFu;
        if (list[j].dwBadBlk >= below) continue;
        u32 rank = 0;
        for (u32 i = 0; i < count; ++i)
            if (list[i].dwBadBlk <= list[j].dwBadBlk) ++rank;
        s64 x;
        if (downward) {
            x = BadBlockList::SkipDownTarget(list, count, top, rank);
            if (x < (s64)low) x = -1;
        } else {
            const u64 t = BadBlockList::SkipTarget(list, count, low + rank - 1, low);
            x = t < top ? (s64)t : -1;
        }
        if (x < 0) {
            ok = false;
            continue;
        }
        out[j] = (u32)x;
        ++handed;
        if (downward ? (u64)x < last : (u64)x > last) last = (u64)x;
    }
    if (use) {
        use->handed = handed;
        if (downward) {
            use->stepped = handed ? BadBlockList::CountInRange(list, count, last + 1, (u64)top - 1) : 0;
            use->next = (u32)(last - 1);
        } else {
            use->stepped = handed ? BadBlockList::CountInRange(list, count, low, last - 1) : 0;
            use->next = (u32)(last + 1);
        }
    }
    return ok;
}

void CheckAreaLayout(BadBlockMgr& s, const char* file, u32 uba, u32 rba_start, u32 rba_amount,
                     bool post_layout) {
    if (post_layout) {
        char line[100];
        std::snprintf(line, sizeof line, "Device Total Blocks=%u, Reserved Area Blocks = %u",
                      (unsigned)s.m_dev_blocks, (unsigned)rba_amount);
        s.m_flash_api_p->EvtLogPost(line);
        std::snprintf(line, sizeof line, "User Block Start=%u", (unsigned)uba);
        s.m_flash_api_p->EvtLogPost(line);
    }
    FlashProgAPI* host = s.m_flash_api_p;
    if (s.m_img_blocks > s.m_dev_blocks)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, "Image blks exceed device blks");
    if (uba >= s.m_dev_blocks)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, "UBA area exceeds device size.");
    if (rba_amount == 0 || (u64)rba_start + rba_amount > s.m_dev_blocks)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, "RBA area exceeds device size.");
    if (uba >= rba_start && uba <= rba_start + rba_amount)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, "UBA start block is in RBA area.");
    if (s.m_blk_bad_max > rba_amount) s.m_blk_bad_max = rba_amount;
}

bool ReplaceFromReserve(BadBlockMgr& s, int d, u32 low, u32 top, u32 below, u32* scratch, AreaUse* use) {
    BadBlkTable* list = s.m_bad_blk_table[d];
    const u32 n = s.m_bad_blk_cnt[d];
    const u32 skt = BadBlockMgr::SocketNumChange((u32)d + 1);
    const bool whole = RankReplaceInArea(list, n, low, top, below, true, scratch, use);
    for (u32 j = 0; j < n; ++j) {
        list[j].dwReplaceBlk = scratch[j];
        if (scratch[j] != 0xFFFFFFFFu)
            ramlog_printf("Skt#%d: fill a Replace Block of Invalid Block:: InvalidBlock#%d, RelocatedBlock#%d\n",
                          (int)skt, (int)list[j].dwBadBlk, (int)scratch[j]);
    }
    if (whole) return false;
    char text[100];
    std::snprintf(text, sizeof text, "Not enough reserved blocks for the bad blocks on DUT%u \n", (unsigned)skt);
    return s.FailDut((u32)d, text);
}

void MapUserArea(const BadBlkTable* list, u32 n, u32 uba, u32 rba_start, u32 count, u32* map, u32 skt) {
    for (u32 m = 0; m < count; ++m) {
        const u32 l = uba + m;
        const int j = l < rba_start ? BadBlockList::IndexOf(list, n, l) : -1;
        map[m] = j >= 0 ? list[j].dwReplaceBlk : l;
        if (j >= 0) ramlog_printf("Skt#%d: Reserved alloc Blk#%d to Blk#%d\n", (int)skt, (int)l, (int)map[m]);
    }
}

void CheckSectorTablePage(BadBlockMgr& s, const char* file, u32 header, u32 entry) {
    char line[100];
    const u32 main = s.m_mainarea_sz_bytes, spare = s.m_spare_sz_bytes;
    const u32 sectors = (main + 511) / 512;
    if (main % 512 != 0 || spare < 16 * sectors) {
        std::snprintf(line, sizeof line, "Page of %u + %u bytes has no 16 spare bytes per 512-byte sector",
                      (unsigned)main, (unsigned)spare);
        BadBlockMgr::BBErrorReport(s.m_flash_api_p, ERR_ALGO_FAIL, __LINE__, file, line);
    }
    if (header + (u64)entry * s.m_blk_bad_max > main) {
        std::snprintf(line, sizeof line, "Bad block table of %u entries exceeds the %u-byte main area",
                      (unsigned)s.m_blk_bad_max, (unsigned)main);
        BadBlockMgr::BBErrorReport(s.m_flash_api_p, ERR_ALGO_FAIL, __LINE__, file, line);
    }
}

u32 ReplaceListTranslate(const BadBlkTable* list, u32 valid, const u32* repl, u32 logical) {
    const int j = BadBlockList::IndexOf(list, valid, logical);
    if (j < 0) return logical;
    return repl ? repl[j] : list[j].dwReplaceBlk;
}

void TranslateThroughReplacements(BadBlockMgr& s, const u32* computed, const PerDutArrays<u32>& repl,
                                  u32 logical, u32* physical, bool chain, const char* file) {
    const u16 active = ActiveDUTMaskGet();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const u32 valid = ValidRecords(computed[d], s.m_bad_blk_cnt[d]);
        bool endless = false;
        const u32 b = chain ? ReplaceChainTranslate(s.m_bad_blk_table[d], valid, repl[d], logical, &endless)
                            : ReplaceListTranslate(s.m_bad_blk_table[d], valid, repl[d], logical);
        physical[d] = b;
        if ((endless || b >= s.m_dev_blocks) && (active & (1u << d)))
            s.BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, file, nullptr);
    }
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
