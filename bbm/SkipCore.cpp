#include "bbm/SkipCore.h"

namespace {
// The translation's reports name the plain skip scheme's source, whose
// translation this is.
const char kFile[] = "..\\BBMgr_Skip";
}  // namespace

u32 SkipCounts::NumBlocksProgGet() {
    const u32 room = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < room ? m_img_blocks : room;
}

void SkipCounts::SkipTranslate(u32 logical, u32* physical, u32 start) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const u64 phys = SkipPhysical(d, logical, start);
        if (phys >= m_dev_blocks) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
        physical[d] = (u32)phys;
    }
}
