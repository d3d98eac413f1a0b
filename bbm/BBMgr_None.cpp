/*
 * Every socket gets the logical number itself as its physical block, so a bad block is neither
 * skipped nor replaced.
 */
#include "bbm/BBMgr_None.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(0, "None", "..\\BBMgr_None", BBMgr_None)

BBMgr_None::BBMgr_None(BB_SCHEME_CTOR_ARGS) : BadBlockMgr(BB_SCHEME_CTOR_PASS) {
    // Marker offset 1 moves the bad-block mark to word 48 of 2048-word pages.
    MarkerOffsetOption(48, __LINE__, kFile);
}

BBMgr_None::~BBMgr_None() { ramlog_printf("BBMgr_None: dtor\n"); }

void BBMgr_None::BlockNumTranslate(u32 logical, u32* physical) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = logical;
}

// A 1100-block image on a 1024-block device programs 1024 blocks.
u32 BBMgr_None::NumBlocksProgGet() { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }

u32 BBMgr_None::NumBlocksReadGet() { return m_img_blocks; }
