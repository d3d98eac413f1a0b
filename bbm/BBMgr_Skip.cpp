#include "bbm/BBMgr_Skip.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(1, "Skip Bad Blocks", "..\\BBMgr_Skip", BBMgr_Skip)

BBMgr_Skip::BBMgr_Skip(BB_SCHEME_CTOR_ARGS) : BadBlockMgr(BB_SCHEME_CTOR_PASS) {}

BBMgr_Skip::~BBMgr_Skip() { ramlog_printf("BBMgr_Skip: dtor\n"); }

void BBMgr_Skip::BlockNumTranslate(u32 logical, u32* physical) { BlockNumTranslate(logical, physical, 0); }

u32 BBMgr_Skip::NumBlocksProgGet() {
    // The device keeps m_blk_bad_max blocks in reserve (the base refuses a
    // limit that is not below the device blocks).
    const u32 room = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < room ? m_img_blocks : room;
}

u32 BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip::BlockNumTranslate(u32 logical, u32* physical, u32 start) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const u64 phys = SkipPhysical(d, logical, start);
        if (phys >= m_dev_blocks) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
        physical[d] = (u32)phys;
    }
}
