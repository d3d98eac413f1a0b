// Routing of the composite schemes (see BBMgr_FX41_Composite.h).
#include "bbm_schemes/vendor_fs/BBMgr_FX41_Composite.h"

#include <cstdio>

#include "ImagePageInfo.h"
#include "platform/ose.h"

namespace {
// Spare bytes 0 to 7 of page 0 of each BMP copy, as the target's file system
// expects them whatever scheme 210 wrote there.
const u8 kBmpSpareHead[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
}  // namespace

BBMgr_FX41_Composite::BBMgr_FX41_Composite(BB_SCHEME_CTOR_ARGS, const char* class_name, const char* file)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_FrontBBM(nullptr),
      m_FX41BBM(nullptr),
      m_FrontGetsEveryBlock(false),
      m_Split(0),
      m_OffsetBlocks(0),
      m_Limit(0),
      m_Params{dev_blocks, img_blocks,    pages_per_block, blk_bad_max, page_size,
               spare_size, flash_api_p,   data_width,      die_start,   die_img_start,
               die_end,    die_img_end,   user_data_max},
      m_ClassName(class_name),
      m_File(file) {}

BBMgr_FX41_Composite::~BBMgr_FX41_Composite() {
    ramlog_printf("%s: dtor\n", m_ClassName);
    if (m_FrontBBM) m_FrontBBM->DeleteObj();
    m_FrontBBM = nullptr;
    if (m_FX41BBM) m_FX41BBM->DeleteObj();
    m_FX41BBM = nullptr;
}

BadBlockMgr* BBMgr_FX41_Composite::Construct(BB_SCHEME_PARAMS* params, u32 id) const {
    FlashProgAPI* host = params->flash_api_p;
    char msg[80];
    BB_QUERY_FP query = nullptr;
    if (!GetBBSchemeCallBack((int)id, &query)) {
        std::snprintf(msg, sizeof msg, "Unsupported  ID=0x%2X", (unsigned)id);
        BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, m_File, msg);
    }
    const char* name = nullptr;
    if (!BBSchemeGetName(query, &name))
        BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, m_File, "Error, BBM not contructed");
    std::snprintf(msg, sizeof msg, "Bad blocking scheme = %s", name);
    host->EvtLogPost(msg);
    BadBlockMgr* scheme = nullptr;
    if (!BBSchemeContruct(query, params, &scheme) || !scheme)
        BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, m_File, "Error, BBM not contructed");
    return scheme;
}

void BBMgr_FX41_Composite::InitializeBase() {
    ramlog_printf("%s::Initialize () m_dev_word_size = #%dByte\n", m_ClassName, (int)m_dev_word_size);
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != 2048)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "Only 2048 page devices supportted by this BBM now");
}

void BBMgr_FX41_Composite::RouteAndBuild(u32 front_id, u32 split, u32 offset, u32 cut, u32 limit,
                                         const char* front_missing) {
    m_Split = split;
    m_OffsetBlocks = offset;
    m_Limit = limit;
    // The front scheme sees the whole device; scheme 210 the part from the
    // split on. A pool or registry refusal of the second leaves the first in
    // its member, deleted with the composite.
    if (!m_FrontBBM) m_FrontBBM = Construct(&m_Params, front_id);
    if (!m_FX41BBM) {
        BB_SCHEME_PARAMS fs = m_Params;
        fs.dev_blocks -= cut;
        fs.img_blocks -= cut;
        m_FX41BBM = Construct(&fs, kFX41Id);
    }
    if (!m_FrontBBM) BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, front_missing);
    m_FrontBBM->Initialize();
    m_FrontBBM->NewImageDataNotify();
    if (!m_FX41BBM) BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "FX41 not contructed");
    m_FX41BBM->Initialize();
    m_FX41BBM->NewImageDataNotify();

    const u32 bm = BmpFirst();
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, bm, 1);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, bm + 1, 1);
    m_flash_api_p->BlockEnableCommit();
}

u32 BBMgr_FX41_Composite::BmpFirst() { return m_FX41BBM->NumBlocksProgGet() + m_Split - 2; }

u32 BBMgr_FX41_Composite::NumBlocksProgGet() {
    u64 n = (u64)m_FX41BBM->NumBlocksProgGet() + m_Split;
    if (n > m_dev_blocks) n = m_dev_blocks;
    if (n > m_img_blocks) n = m_img_blocks;
    return (u32)n;
}

u32 BBMgr_FX41_Composite::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_FX41_Composite::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical >= m_Limit) BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "BlockNumTranslate() blk over range!");
    for (int d = 0; d < MAX_SOCKET_NUM; d++) physical[d] = logical;
    const u32 bm = BmpFirst();
    // The BMP copies stay scheme 210's even where the front part's offset
    // blocks would reach them.
    if (logical < bm && logical < (u64)m_Split + m_OffsetBlocks) {
        m_FrontBBM->BlockNumTranslate(logical, physical);
        return;
    }
    const u32 fs = logical < bm ? logical - m_OffsetBlocks - m_Split : logical - m_Split;
    m_FX41BBM->BlockNumTranslate(fs, physical);
    for (int d = 0; d < MAX_SOCKET_NUM; d++)
        if (physical[d] != kNoBlock) physical[d] += m_Split;
    if (logical >= bm)
        ramlog_printf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", (int)logical, (int)physical[0]);
}

void BBMgr_FX41_Composite::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    if (block >= NumBlocksProgGet() || page >= m_pages_per_block)
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, m_File, nullptr);
    mode = DATA_MODE_COMMON;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block < BmpFirst() || page != 0) {
        m_FrontBBM->PageDataGet(block, page, mode, data, info);
        return;
    }
    if (block >= m_Limit) BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "PageDataGet() block_num over range!");
    m_FX41BBM->PageDataGet(block - m_Split, 0, mode, data, info);
    if (mode != DATA_MODE_PER_DUT) return;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        if (!data[d]) continue;  // a socket without BMP pages
        for (u32 i = 0; i < sizeof kBmpSpareHead; i++) data[d][m_mainarea_sz_bytes + i] = kBmpSpareHead[i];
    }
}

void BBMgr_FX41_Composite::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGetRead(block, page, data, info);
}

int BBMgr_FX41_Composite::ReportBadBlock(u16 dut_mask, u32 block) {
    int answer = BadBlockMgr::ReportBadBlock(dut_mask, block);
    int sub = 0;
    if (m_FrontGetsEveryBlock || block < m_Split) sub = m_FrontBBM->ReportBadBlock(dut_mask, block);
    if (block >= m_Split && block < m_Limit) {
        const int fs = m_FX41BBM->ReportBadBlock(dut_mask, block - m_Split);
        if (!sub) sub = fs;
    }
    return answer ? answer : sub;
}

void BBMgr_FX41_Composite::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    m_FrontBBM->NewDevicesNotify();
    m_FX41BBM->NewDevicesNotify();
}

bool BBMgr_FX41_Composite::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (m_FrontBBM->BadBlocksReadNotify()) return true;
    return m_FX41BBM->BadBlocksReadNotify();
}
