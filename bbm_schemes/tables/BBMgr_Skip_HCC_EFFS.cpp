#include "bbm_schemes/tables/BBMgr_Skip_HCC_EFFS.h"

#include "ecc/CRC32.h"
#include "bbm_schemes/tables/ReplaceTableCore.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(166, "Skip HCC EFFS", "..\\BBMgr_Skip_HCC_EFFS", BBMgr_Skip_HCC_EFFS)

using namespace ReplaceTableCore;

namespace {
const u8 kHead[4] = {0x42, 0x23, 0x1A, 0xBB};
const u8 kTail[4] = {0x53, 0x74, 0x98, 0x78};
}  // namespace

BBMgr_Skip_HCC_EFFS::BBMgr_Skip_HCC_EFFS(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Skip(BB_SCHEME_CTOR_PASS),
      m_RawPageBytes(m_dev_word_size * (m_page_size + m_spare_sz_words)) {}

BBMgr_Skip_HCC_EFFS::~BBMgr_Skip_HCC_EFFS() { ramlog_printf("BBMgr_Skip_HCC_EFFS: dtor\n"); }

void BBMgr_Skip_HCC_EFFS::Initialize() {
    BBMgr_Skip::Initialize();
    // The list page's fields lie at fixed offsets up to byte 2059, and the
    // list of the most bad blocks a DUT may have must end before byte 2048,
    // which the code covers.
    if (m_RawPageBytes < kListPageBytes)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile,
                      "Pages of fewer than 2060 bytes cannot hold the bad block list page");
    if ((u64)kEntriesAt + 2ull * m_blk_bad_max > kCodedBytes)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "Too many bad blocks allowed for the bad block list page");
    if (!m_ListPage_p.Alloc(m_flash_api_p, m_RawPageBytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No Enough memory allocated\n");
}

void BBMgr_Skip_HCC_EFFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                      ImagePageInfo& info) {
    if (block == 0 && page == m_pages_per_block - 1) {
        mode = DATA_MODE_PER_DUT;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_ListPage_p[d];
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
}

bool BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify() {
    const bool stop = BBMgr_Skip::BadBlocksReadNotify();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) BuildListPage(d);
    return stop;
}

void BBMgr_Skip_HCC_EFFS::BuildListPage(int d) {
    u8* pg = m_ListPage_p[d];
    FieldWriter w(pg, m_ListPage_p.Bytes(), FIELD_LSB_FIRST);
    w.Fill(0, w.Length(), 0xFF);
    w.PutBytes(0, kHead, 4);
    const u32 n = m_bad_blk_cnt[d];
    w.Put16(kCountAt, (u16)n);
    for (u32 i = 0; i < n && kEntriesAt + 2 * i + 2 <= kCodedBytes; ++i)
        w.Put16(kEntriesAt + 2 * i, (u16)m_bad_blk_table[d][i].dwBadBlk);
    CalculateECC_Page63_CRC32(pg + kCrcAt, pg + kCountAt, kCodedBytes - kCountAt);
    CalculateECC_SpareArea(pg + kCodeAt, pg, kCodedBytes);
    w.PutBytes(kTailAt, kTail, 4);
}

void BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(u8* out, const u8* data, u32 len) {
    u32 code = 0;
    for (u32 i = 0; i < len / 4 * 4; ++i)
        for (u32 bit = 0; bit < 8; ++bit)
            if ((data[i] >> bit) & 1) code ^= 0xFFFFu * (8 * i + bit + 1);
    PutLE32(out, code);
}

void BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(u8* out, const u8* data, u32 len) {
    PutLE32(out, data ? Crc32LsbUpdate(1, data, len) : 1u);
}
