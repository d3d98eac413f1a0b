#include "bbm_schemes/vendor_fs/BBMgr_QualcommMPF_21_FX4.h"

#include <cstdio>

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(279, "Qualcomm V2.1 FlashFXPro 4", "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4",
                       BBMgr_QualcommMPF_21_FX4)

BBMgr_QualcommMPF_21_FX4::BBMgr_QualcommMPF_21_FX4(BB_SCHEME_CTOR_ARGS)
    : BBMgr_FX41_Composite(BB_SCHEME_CTOR_PASS, "BBMgr_QualcommMPF_21_FX4", kFile),
      m_FXstartBlock(0),
      m_QMPDataOffset(0),
      m_DataOffsetBlocks(0) {}

void BBMgr_QualcommMPF_21_FX4::Initialize() {
    InitializeBase();

    char line[120];
    u32 parts = 0;
    SFValueGetPrivate("QMP Max Partitions", &parts, __LINE__, kFile);
    if (parts == 0) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Image Error: Number of Partitions set to 0.");
    std::snprintf(line, sizeof line, "QMP Partition %d Start", (int)(parts - 1));
    SFValueGetPrivate(line, &m_FXstartBlock, __LINE__, kFile);
    SFValueGetPrivate("QMP Data Offset", &m_QMPDataOffset, __LINE__, kFile);
    m_DataOffsetBlocks = m_QMPDataOffset / ((m_mainarea_sz_words + m_spare_sz_words) * m_pages_per_block);
    // The last partition starts the file-system part: unused (0xFFFFFFFF)
    // or at the end of the device or the image, scheme 210 would get no
    // blocks.
    if (m_FXstartBlock >= m_dev_blocks || m_FXstartBlock >= m_img_blocks) {
        std::snprintf(line, sizeof line, "QMP Partition %d Start = 0x%X: beyond %u device blocks or %u image blocks",
                      (int)(parts - 1), (unsigned)m_FXstartBlock, (unsigned)m_dev_blocks, (unsigned)m_img_blocks);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    std::snprintf(line, sizeof line, "m_FXstartBlock= #%d \n", (int)m_FXstartBlock);
    m_flash_api_p->EvtLogPost(line);
    ramlog_printf("m_dev_blocks= %d\n", (int)m_dev_blocks);
    RouteAndBuild(kFrontId, m_FXstartBlock, m_DataOffsetBlocks, m_FXstartBlock, m_dev_blocks,
                  "QualcommMPF V2.1 not contructed");
}
