/*
 * Registers scheme 157 and leaves the work to MtkFileTrans, passing true as the base constructor's
 * last argument, unlike scheme 99.
 */
#include "bbm_schemes/vendor_fs/BBMgr_MTK_FDM45.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(157, "MTK NAND FDM 4.5", "..\\BBMgr_MTK_FDM45", BBMgr_MTK_FDM45)

BBMgr_MTK_FDM45::BBMgr_MTK_FDM45(BB_SCHEME_CTOR_ARGS) : MtkFileTrans(BB_SCHEME_CTOR_PASS, kFile, true) {
    ramlog_printf("BBMgr_MTK_FDM45: ctor\n");
}

BBMgr_MTK_FDM45::~BBMgr_MTK_FDM45() { ramlog_printf("BBMgr_MTK_FDM45: dtor\n"); }
