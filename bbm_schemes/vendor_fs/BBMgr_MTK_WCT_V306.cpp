/*
 * Registers the scheme and, when new devices arrive, sets the sockets' FMD 5 replacement records
 * back to 0xFF with zero counts, provided the records have been allocated.
 */
#include "bbm_schemes/vendor_fs/BBMgr_MTK_WCT_V306.h"

#include <cstring>

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(185, "MTK WCT/SE2/CS5 Style V306", "..\\BBMgr_MTK_WCT_V306", BBMgr_MTK_WCT_V306)

BBMgr_MTK_WCT_V306::~BBMgr_MTK_WCT_V306() { ramlog_printf("BBMgr_MTK_WCT_V306: dtor\n"); }

void BBMgr_MTK_WCT_V306::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (!IsFmd5() || !m_ReplaceRecords.Allocated()) return;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        std::memset(m_ReplaceRecords[d], 0xFF, m_ReplaceRecords.Count());
        m_ReplaceCount[d] = 0;
    }
}
