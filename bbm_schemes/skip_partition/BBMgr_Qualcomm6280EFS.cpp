#include "bbm_schemes/skip_partition/BBMgr_QualcommEFS.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(56, "Qualcomm MSM6280 EFS style", "..\\BBMgr_Qualcomm6280EFS",
                       BBMgr_Qualcomm6280EFS)

BBMgr_Qualcomm6280EFS::BBMgr_Qualcomm6280EFS(BB_SCHEME_CTOR_ARGS)
    : BBMgr_QualcommEFS(BB_SCHEME_CTOR_PASS, kFile) {}

BBMgr_Qualcomm6280EFS::~BBMgr_Qualcomm6280EFS() { ramlog_printf("BBMgr_Qualcomm6280EFS: dtor\n"); }

// Every listed bad block, wherever it lies, takes a block of the padding.
void BBMgr_Qualcomm6280EFS::CheckDut(u32 d, char* text, size_t len) {
    if (m_bad_blk_cnt[d] > m_FSPadding)
        std::snprintf(text, len, "Reserved block array too small, need:%d blocks on DUT%d \n",
                      (int)m_bad_blk_cnt[d], (int)SocketNumChange(d + 1));
}
