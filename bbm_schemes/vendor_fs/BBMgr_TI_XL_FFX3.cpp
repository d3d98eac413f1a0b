// "TI X-Loader and FFX3.0" (see BBMgr_TI_XL_FFX3.h).
#include "bbm_schemes/vendor_fs/BBMgr_TI_XL_FFX3.h"

#include <cstdio>

#include "bbm/BadBlockList.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(141, "TI X-Loader and FFX3.0", "..\\BBMgr_TI_XL_FFX3", BBMgr_TI_XL_FFX3)

BBMgr_TI_XL_FFX3::BBMgr_TI_XL_FFX3(BB_SCHEME_CTOR_ARGS)
    : BBMgrDatalight_v3(BB_SCHEME_CTOR_PASS),
      m_Img1StartBlk(0),
      m_Img2StartBlk(53),
      m_FSStartBlk(165),
      m_Img1Blocks(52),
      m_Img2Blocks(56),
      m_Img1Padding(0),
      m_Img2Padding(0),
      m_BlockMap() {
    for (int d = 0; d < MAX_SOCKET_NUM; d++) m_Dropped[d] = false;
}

BBMgr_TI_XL_FFX3::~BBMgr_TI_XL_FFX3() { ramlog_printf("BBMgr_TI_XL_FFX3: dtor\n"); }

void BBMgr_TI_XL_FFX3::Initialize() {
    // The reserve is the record's most-listed-bad-blocks value.
    const u32 reserve = m_blk_bad_max;
    BadBlockMgr::Initialize();
    m_Img1StartBlk = 0;
    m_Img2StartBlk = 53;
    m_FSStartBlk = 165;
    m_Img1Blocks = 52;
    m_Img2Blocks = 56;
    u32 v = 0;
    if (m_flash_api_p->FeatureValueGet("TI Parition: 1st Image Start Block", &v)) m_Img1StartBlk = v;
    if (m_flash_api_p->FeatureValueGet("TI Partition: 2nd Image Start Block", &v)) m_Img2StartBlk = v;
    if (m_flash_api_p->FeatureValueGet("TI Partition: FS Image Start Block", &v)) m_FSStartBlk = v;
    if (m_flash_api_p->FeatureValueGet("TI Partition: 1st Image Code Size (blocks)", &v)) m_Img1Blocks = v;
    if (m_flash_api_p->FeatureValueGet("TI Partition: 2nd Image Code Size (blocks)", &v)) m_Img2Blocks = v;

    char line[160];
    std::snprintf(line, sizeof line, "1st ptn, start at blk #%d, total #%d blks\n", (int)m_Img1StartBlk,
                  (int)m_Img1Blocks);
    m_flash_api_p->EvtLogPost(line);
    std::snprintf(line, sizeof line, "2nd ptn, start at blk #%d, total #%d blks\n", (int)m_Img2StartBlk,
                  (int)m_Img2Blocks);
    m_flash_api_p->EvtLogPost(line);
    std::snprintf(line, sizeof line, "FFX ptn, start at blk #%d\n", (int)m_FSStartBlk);
    m_flash_api_p->EvtLogPost(line);

    if (!(m_Img1StartBlk < m_Img2StartBlk && m_Img2StartBlk < m_FSStartBlk))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Image 1 followed by 2 then File System");
    // Each image must fit its range; what is left is its padding.
    if (m_Img1Blocks > m_Img2StartBlk - m_Img1StartBlk) {
        std::snprintf(line, sizeof line, "1st image of %u blocks exceeds the %u blocks of its range",
                      (unsigned)m_Img1Blocks, (unsigned)(m_Img2StartBlk - m_Img1StartBlk));
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    if (m_Img2Blocks > m_FSStartBlk - m_Img2StartBlk) {
        std::snprintf(line, sizeof line, "2nd image of %u blocks exceeds the %u blocks of its range",
                      (unsigned)m_Img2Blocks, (unsigned)(m_FSStartBlk - m_Img2StartBlk));
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    m_Img1Padding = m_Img2StartBlk - m_Img1StartBlk - m_Img1Blocks;
    m_Img2Padding = m_FSStartBlk - m_Img2StartBlk - m_Img2Blocks;
    CheckReserve(reserve);
    if (m_FSStartBlk >= m_img_blocks - reserve) {
        std::snprintf(line, sizeof line, "FS start block %u leaves no file system below the BMP blocks at %u",
                      (unsigned)m_FSStartBlk, (unsigned)(m_img_blocks - reserve));
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }

    if (!m_BlockMap.Alloc(m_flash_api_p, m_dev_blocks))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Malloc is not successful.");
    // The paddings are not programmed.
    for (u32 b = m_Img1StartBlk + m_Img1Blocks; b < m_Img2StartBlk; b++)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    for (u32 b = m_Img2StartBlk + m_Img2Blocks; b < m_FSStartBlk; b++)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    ReserveSetUp(reserve);
}

FlashFxBmp::Header BBMgr_TI_XL_FFX3::BmpHeader() {
    // The file system's own reserve count: 3 blocks per 128 of its area.
    const u32 fsBlocks = m_dev_blocks - m_FSStartBlk;
    const u32 d = (u32)(((u64)fsBlocks * 3) >> 7);
    FlashFxBmp::Header h;
    h.a = FlashFxBmp::InsertParityBit((u32)(fsBlocks - d), 31);
    h.b = FlashFxBmp::InsertParityBit((u16)(m_mainarea_sz_words * m_pages_per_block), 15);
    h.d = FlashFxBmp::InsertParityBit((u16)d, 15);
    h.pageSizeCode = FlashFxBmp::PageSizeCode(m_mainarea_sz_bytes);
    return h;
}

u32 BBMgr_TI_XL_FFX3::BlockMapGenerate(int dut, u32* map, bool /*from_top*/) {
    return SequentialMapGenerate(dut, map, m_FSStartBlk, true);
}

bool BBMgr_TI_XL_FFX3::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        const BadBlkTable* list = m_bad_blk_table[d];
        const u32 n = list ? m_bad_blk_cnt[d] : 0;
        m_Dropped[d] = false;
        const u32 count1 = BadBlockList::CountInRange(list, n, 0, (u64)m_Img2StartBlk - 1);
        const u32 count2 = BadBlockList::CountInRange(list, n, m_Img2StartBlk, (u64)m_FSStartBlk - 1);
        // The blocks before image 1 have no padding: a bad block there
        // would push them into image 1's first block.
        const bool before1 = m_Img1StartBlk > 0 && BadBlockList::CountInRange(list, n, 0, (u64)m_Img1StartBlk - 1) > 0;
        char text[120];
        if (count1 > m_Img1Padding || before1) {
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
                          (int)m_Img1Padding, (int)SocketNumChange((u32)d + 1));
        } else if (count2 > m_Img2Padding) {
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
                          (int)m_Img2Padding, (int)SocketNumChange((u32)d + 1));
        } else {
            continue;
        }
        m_Dropped[d] = true;
        if (FailDut((u32)d, text)) stop = true;
    }
    if (stop) return true;
    MapBlocks();
    // A DUT failed for its images gets nothing of the reserve either.
    return BMPBufferGenerate();
}

void BBMgr_TI_XL_FFX3::MapBlocks() {
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        u32* map = m_BlockMap[d];
        const BadBlkTable* list = m_bad_blk_table[d];
        const u32 n = list ? m_bad_blk_cnt[d] : 0;
        for (u32 b = 0; b < m_FSStartBlk; b++) map[b] = 0;  // the paddings
        if (m_Dropped[d]) {
            for (u32 b = 0; b < m_FSStartBlk; b++) map[b] = kNoBlock;
            continue;
        }
        // Each region from its start, skipping bad blocks; the padding
        // counts checked above keep every region inside its range.
        const u32 regions[3][2] = {{0, m_Img1StartBlk}, {m_Img1StartBlk, m_Img1Blocks}, {m_Img2StartBlk, m_Img2Blocks}};
        for (const auto& r : regions)
            for (u32 l = r[0]; l < r[0] + r[1]; l++) {
                const u64 phys = BadBlockList::SkipTarget(list, n, l, r[0]);
                map[l] = phys < m_dev_blocks ? (u32)phys : kNoBlock;
            }
    }
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical >= m_FSStartBlk) {
        BBMgrDatalight_v3::BlockNumTranslate(logical, physical);
        return;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        const u32* map = m_BlockMap[d];
        if (!map) {
            physical[d] = kNoBlock;
            continue;
        }
        physical[d] = map[logical] == 0xFFFFFFFFu && !m_Dropped[d] ? map[m_FSStartBlk - 1] : map[logical];
    }
}
