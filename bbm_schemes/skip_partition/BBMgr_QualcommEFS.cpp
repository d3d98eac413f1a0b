#include "bbm_schemes/skip_partition/BBMgr_QualcommEFS.h"

#include "bbm/BadBlockList.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(9, "Qualcomm MSM6100 EFS style", "..\\BBMgr_QualcommEFS", BBMgr_QualcommEFS)

BBMgr_QualcommEFS::BBMgr_QualcommEFS(BB_SCHEME_CTOR_ARGS)
    : EfsMapScheme(BB_SCHEME_CTOR_PASS, kFile) {}

BBMgr_QualcommEFS::BBMgr_QualcommEFS(BB_SCHEME_CTOR_ARGS, const char* file)
    : EfsMapScheme(BB_SCHEME_CTOR_PASS, file) {}

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() { ramlog_printf("BBMgr_QualcommEFS: dtor\n"); }

void BBMgr_QualcommEFS::CheckDut(u32 d, char* text, size_t len) {
    if (BadBlockList::Contains(m_bad_blk_table[d], m_bad_blk_cnt[d], m_DeviceFSStart))
        std::snprintf(text, len, "Device FS Start block is bad on DUT %d.", (int)SocketNumChange(d + 1));
    else
        CheckPadding(d, text, len);
}
