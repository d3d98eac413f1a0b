#include "bbm_schemes/tables/SgBbtCore.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "bbm_schemes/common/WorkSpaceImage.h"
#include "bbm_schemes/tables/TwoBitBbt.h"

namespace {
const u8 kSignature[4] = {'B', 'B', 'T', 0x00};

}  // namespace

SgBbtCore::SgBbtCore(BB_SCHEME_CTOR_ARGS, const char* file)
    : BBMgr_Skip(BB_SCHEME_CTOR_PASS), m_WorkSpace(nullptr), m_File(file) {
    m_MainBytes = m_dev_word_size * m_page_size;
    m_SpareBytes = m_dev_word_size * m_spare_sz_words;
    m_PageBytes = m_MainBytes + m_SpareBytes;
    m_BlockBytes = m_PageBytes * m_pages_per_block;
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) m_TableBlk[k] = 0;
    m_Msg[0] = '\0';
    if (m_page_size != kMainWords)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "Not supported NAND GEOMETRY ");
    m_bb_mark_offset = kMarkOffset;
}

void SgBbtCore::NAND_m_Ecc1Calculate(const u8* data, u8* code, u32 bytes) {
    u32 c = 0;
    for (u32 i = 0; i < bytes; ++i) {
        for (u32 bit = 0; bit < 8; ++bit) {
            if (!((data[i] >> bit) & 1)) continue;
            const u32 A = 8 * i + bit;
            u32 v = A & 0x7FF;
            if (!(A & 1)) v |= 1u << 12;
            if (!(A & 2)) v |= 1u << 13;
            u32 ones = 0;
            for (u32 a = A >> 2; a; a >>= 1) ones += a & 1;
            if (!(ones & 1)) v |= 1u << 15;
            c ^= v;
        }
    }
    code[0] = (u8)c;
    code[1] = (u8)(c >> 8);
}

void SgBbtCore::SgSetUp() {
    const u32 D = m_dev_blocks;
    if (TwoBitBbt::TableBytes(D) > m_MainBytes || D < 2)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, m_File,
                      "The BB-table entries of this device do not fit in the main area.");
    m_BlockMap.Allocate(m_flash_api_p, D, m_File, PartitionCore::PerDutBlockMap::FILL_UNMAPPED,
                        "Malloc is not successful.");
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, D - 1, 1);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, D - 2, 1);
    m_flash_api_p->BlockEnableCommit();
    // The pages of the four sockets, whatever the page size.
    m_WorkSpace = WorkSpaceImage::Get(m_flash_api_p, MAX_SOCKET_NUM * kPagesPerSocket * m_PageBytes,
                                      m_File);
}

u32 SgBbtCore::ListedCount(int dut) const {
    const u32 n = m_bad_blk_cnt[dut];
    return n > m_blk_bad_max + 1 ? m_blk_bad_max + 1 : n;
}

bool SgBbtCore::Programmed(u32 logical) {
    return logical < m_img_blocks && m_flash_api_p->BlockEnableGet(BLK_LIST_PROGRAM, logical);
}

void SgBbtCore::BlockNumTranslate(u32 logical, u32* physical) {
    if (!m_BlockMap.Allocated() || logical >= m_dev_blocks) {
        for (int k = 0; k < MAX_SOCKET_NUM; ++k) physical[k] = PartitionCore::MAP_UNMAPPED;
        return;
    }
    m_BlockMap.Translate(m_flash_api_p, logical, physical, m_dev_blocks, m_File);
}

void SgBbtCore::ResetPages(int dut) {
    for (u32 p = 0; p < kPagesPerSocket; ++p) std::memset(SocketPage(dut, p), 0xFF, m_PageBytes);
    std::memset(SocketPage(dut, 0), 0x00, kHeaderZeros);
    std::memset(SocketPage(dut, 2), 0x00, kHeaderZeros);
}

void SgBbtCore::NewDevicesNotify() {
    BBMgr_Skip::NewDevicesNotify();
    if (!m_WorkSpace) return;
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) ResetPages(k);
}

void SgBbtCore::BuildPages(int dut) {
    ResetPages(dut);
    const BadBlkTable* list = m_bad_blk_table[dut];
    const u32 n = list ? ListedCount(dut) : 0;
    for (u32 copy = 0; copy < 2; ++copy) {
        u8* header = SocketPage(dut, 2 * copy);
        std::memcpy(header, kSignature, 4);
        PutLE32(header + 4, 0);
        PutLE32(header + 8, copy);
        PutLE32(header + 12, 0x200);
        PutLE32(header + 16, n);
    }
    u8* bitmap0 = SocketPage(dut, 1);
    u8* bitmap1 = SocketPage(dut, 3);
    for (u32 i = 0; i < n; ++i) {
        const u32 b = list[i].dwBadBlk;
        if (b >= m_dev_blocks) continue;
        TwoBitBbt::SetBad(bitmap0, b);
        bitmap1[b / 4] = bitmap0[b / 4];
    }
    for (u32 p = 0; p < kPagesPerSocket; ++p) {
        u8* page = SocketPage(dut, p);
        for (u32 m = 0; m < kCodes; ++m)
            NAND_m_Ecc1Calculate(page + kCodeBytes * m, page + m_MainBytes + 2 * m, kCodeBytes);
    }
}

bool SgBbtCore::BadBlocksReadNotify() {
    if (BBMgr_Skip::BadBlocksReadNotify()) return true;
    const u32 D = m_dev_blocks;
    if (!m_BlockMap.Allocated()) return false;
    MapImage();
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        // The table copies on the two highest good blocks of the device.
        const BadBlkTable* list = m_bad_blk_table[k];
        const u32 n = ListedCount(k);
        const s64 main = BadBlockList::SkipDownTarget(list, n, D, 1);
        const s64 mirror = BadBlockList::SkipDownTarget(list, n, D, 2);
        if (mirror < 0) {
            std::snprintf(m_Msg, sizeof m_Msg, "Not enough blocks to store BBTable on SKT %d \n",
                          (int)SocketNumChange(k + 1));
            FailDut((u32)k, m_Msg);
            continue;
        }
        // Image data on a block a table copy takes would be overwritten.
        for (u32 L = 0; L + 2 < D; ++L) {
            const u32 P = m_BlockMap[k][L];
            if ((P != (u32)main && P != (u32)mirror) || !Programmed(L)) continue;
            std::snprintf(m_Msg, sizeof m_Msg,
                          "Image block %d reaches BB-Table block %d on SKT %d \n", (int)L, (int)P,
                          (int)SocketNumChange(k + 1));
            FailDut((u32)k, m_Msg);
            break;
        }
        m_BlockMap[k][D - 1] = (u32)main;
        m_BlockMap[k][D - 2] = (u32)mirror;
        if (m_WorkSpace) BuildPages(k);
    }
    return false;
}

void SgBbtCore::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                            ImagePageInfo& info) {
    const u32 D = m_dev_blocks;
    const bool table = D >= 2 && (block == D - 1 || block == D - 2) && page < 2 && m_WorkSpace;
    if (!table) {
        BBMgr_Skip::PageDataGet(block, page, mode, data, info);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    const u32 first = block == D - 1 ? 0 : 2;
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) data[k] = SocketPage(k, first + page);
}
