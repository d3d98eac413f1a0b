#include "bbm_schemes/skip_partition/BBMgr_EMP_SDKR2A.h"

#include <cstdio>

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(146, "EMP File System for SDKR2A", "..\\BBMgr_EMP_SDKR2A", BBMgr_EMP_SDKR2A)

BBMgr_EMP_SDKR2A::BBMgr_EMP_SDKR2A(BB_SCHEME_CTOR_ARGS) : SkipCounts(BB_SCHEME_CTOR_PASS) {}

BBMgr_EMP_SDKR2A::~BBMgr_EMP_SDKR2A() { ramlog_printf("BBMgr_EMP_SDKR2A:\tdtor\n"); }

void BBMgr_EMP_SDKR2A::Initialize() {
    BadBlockMgr::Initialize();
    if (m_SpecialBBMark_p) return;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "device\tdata width specified niether 16\tnor\t8!?");
    if (!m_SpecialBBMark_p.Take(m_flash_api_p, MARK_BYTES))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Not Enough Available Memory., NULL == m_SpecialBBMark_p\n");
    // The low byte of spare units 0, 1 and 5, on 8-bit and 16-bit buses alike.
    static const u16 kCodes[MARK_BYTES / 2] = {3, 3, 0, 0, 0, 3, 15, 0, 0};
    for (u32 i = 0; i < MARK_BYTES / 2; ++i) m_SpecialBBMark_p.words()[i] = kCodes[i];
}

bool BBMgr_EMP_SDKR2A::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        for (u32 i = 0; m_bad_blk_table[d] && i < m_bad_blk_cnt[d]; ++i) {
            const u32 b = m_bad_blk_table[d][i].dwBadBlk;
            if (b > 1) continue;
            char text[48];
            std::snprintf(text, sizeof text, b == 0 ? "\tMBBS block of DUT%d\tis bad\n" : "\tIFBS block of DUT%d\tis bad\n",
                          (int)d + 1);
            if (FailDut(d, text, 0)) stop = true;
        }
    }
    return stop;
}
