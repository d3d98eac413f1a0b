#include "bbm_schemes/skip_partition/BBMgr_QualcommSkipEFS.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(43, "Qualcomm MSM EFS Skip", "..\\BBMgr_QualcommSkipEFS",
                       BBMgr_QualcommSkipEFS)

using namespace PartitionCore;

BBMgr_QualcommSkipEFS::BBMgr_QualcommSkipEFS(BB_SCHEME_CTOR_ARGS)
    : EfsMapScheme(BB_SCHEME_CTOR_PASS, kFile) {}

BBMgr_QualcommSkipEFS::~BBMgr_QualcommSkipEFS() { ramlog_printf("BBMgr_QualcommSkipEFS: dtor\n"); }

void BBMgr_QualcommSkipEFS::MapPadding(u32 d, u32* map, const BadBlockMgr::BadBlkTable* list,
                                       u32 listed) {
    (void)d;
    if (m_BootSize >= m_ImageFSStart) return;
    // The padding goes on skipping after the boot partition's last block,
    // up to the block before the device's file-system start.
    const s64 from = m_BootSize > 0 ? (s64)map[m_BootSize - 1] + 1 : 0;
    if (m_DeviceFSStart > 0)
        SkipMapFrom(map, m_BootSize, m_ImageFSStart - 1, from, list, listed, m_DeviceFSStart - 1);
    // The rest reach the file-system start: no block, and the erase list
    // loses them by number, so the device blocks of those numbers are not
    // erased.
    for (u32 k = m_BootSize; k < m_ImageFSStart; ++k) {
        if (map[k] != MAP_UNMAPPED) continue;
        m_flash_api_p->BlockEnableSet(BLK_LIST_ERASE, k, 0);
    }
}
