#include "bbm_schemes/skip_partition/BBMgr_PalmMP.h"

#include <cstdio>

#include "bbm/BadBlockList.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(93, "Palm MultiPartition", "..\\BBMgr_Palm_MultiPartition", BBMgr_PalmMP)

BBMgr_PalmMP::BBMgr_PalmMP(BB_SCHEME_CTOR_ARGS)
    : SkipCounts(BB_SCHEME_CTOR_PASS),
      m_dwBootCodeMaxBB(0),
      m_dwTokensMaxBB(0),
      m_dwTokensPhyStartBlock(0),
      m_dwOSImagePhyStartBlock(0) {
    ramlog_printf("BBMgr_PalmMP: contruct\n");
}

BBMgr_PalmMP::~BBMgr_PalmMP() { ramlog_printf("BBMgr_PalmMP: dtor\n"); }

u32 BBMgr_PalmMP::NumBlocksProgGet() {
    const u32 room = m_dev_blocks - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
    return m_img_blocks < room ? m_img_blocks : room;
}

void BBMgr_PalmMP::Initialize() {
    BadBlockMgr::Initialize();
    struct {
        const char* name;
        u32* value;
        const char* missing;
    } const options[] = {
        {"PMP: BootCode Parition MaxBB", &m_dwBootCodeMaxBB,
         "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
        {"PMP: Tokens Parition MaxBB", &m_dwTokensMaxBB, "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
        {"PMP: Tokens Parition Physical Block starts", &m_dwTokensPhyStartBlock,
         "Missed PMP: Tokens Parition Physical Block starts'"},
        {"PMP: OS Image Parition Physical Block starts", &m_dwOSImagePhyStartBlock,
         "Missed PMP: OS Image Parition Physical Block starts'"},
    };
    for (const auto& o : options)
        if (!m_flash_api_p->FeatureValueGet(o.name, o.value)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, o.missing);

    if (m_dwBootCodeMaxBB > m_dwTokensPhyStartBlock)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
    // The partitions in order inside the device, so that neither the tokens
    // check nor the reserves wrap.
    if (m_dwTokensPhyStartBlock >= m_dwOSImagePhyStartBlock || m_dwOSImagePhyStartBlock > m_dev_blocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "ERROR: m_dwTokensPhyStartBlock<m_dwOSImagePhyStartBlock<=m_dev_blocks is required");
    if (m_dwTokensMaxBB >= m_dwOSImagePhyStartBlock - m_dwTokensPhyStartBlock)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");

    for (u32 b = m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB; b < m_dwTokensPhyStartBlock; ++b)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    for (u32 b = m_dwOSImagePhyStartBlock - m_dwTokensMaxBB; b < m_dwOSImagePhyStartBlock; ++b)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableCommit();

    ramlog_printf("BBMgr_PalmMP::Initialize ()\n");
    ramlog_printf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", (int)m_dwBootCodeMaxBB,
                  (int)m_dwTokensMaxBB, (int)m_dwTokensPhyStartBlock, (int)m_dwOSImagePhyStartBlock);
}

bool BBMgr_PalmMP::InReserve(u32 l) const {
    const bool boot = l >= m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB && l < m_dwTokensPhyStartBlock;
    const bool tokens = l >= m_dwOSImagePhyStartBlock - m_dwTokensMaxBB && l < m_dwOSImagePhyStartBlock;
    return boot || tokens;
}

u32 BBMgr_PalmMP::TopCommonGoodBlock() const {
    u32 c = m_dev_blocks - 1;
    for (;;) {
        bool listed = false;
        for (int d = 0; d < MAX_SOCKET_NUM && !listed; ++d)
            listed = BadBlockList::Contains(m_bad_blk_table[d], m_bad_blk_cnt[d], c);
        if (!listed || c == 0) return c;
        --c;
    }
}

void BBMgr_PalmMP::BlockNumTranslate(u32 logical, u32* physical) {
    if (InReserve(logical)) {
        const u32 c = TopCommonGoodBlock();
        if (NumBlocksProgGet() > c)
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Too many BadBlocks ERROR: Please use another chip to load!");
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = c;
        return;
    }
    // The skip chain of the partition holding the block (it may run into
    // the next partition when a partition holds more bad blocks than its
    // reserve).
    u32 first = m_dwOSImagePhyStartBlock;
    if (logical < m_dwTokensPhyStartBlock)
        first = 0;
    else if (logical < m_dwOSImagePhyStartBlock)
        first = m_dwTokensPhyStartBlock;
    SkipTranslate(logical, physical, first);
}

bool BBMgr_PalmMP::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        const BadBlkTable* list = m_bad_blk_table[d];
        // An empty boot-code partition (tokens from block 0) holds none.
        const u32 boot = m_dwTokensPhyStartBlock == 0
                             ? 0
                             : BadBlockList::CountInRange(list, m_bad_blk_cnt[d], 0, m_dwTokensPhyStartBlock - 1);
        const u32 tokens = BadBlockList::CountInRange(list, m_bad_blk_cnt[d], m_dwTokensPhyStartBlock,
                                                      m_dwOSImagePhyStartBlock - 1);
        char text[96];
        if (boot > m_dwBootCodeMaxBB)
            std::snprintf(text, sizeof text, "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                          (int)boot, (int)d);
        else if (tokens > m_dwTokensMaxBB)
            std::snprintf(text, sizeof text, "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                          (int)tokens, (int)d);
        else
            continue;
        if (FailDut(d, text)) stop = true;
    }
    return stop;
}
