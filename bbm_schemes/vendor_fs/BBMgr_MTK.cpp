/*
 * Registers scheme 99 and leaves the work to MtkFileTrans, passing false as the base constructor's
 * last argument.
 */
#include "bbm_schemes/vendor_fs/BBMgr_MTK.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(99, "MTK File Trans format", "..\\BBMgr_MTK", BBMgr_MTK)

BBMgr_MTK::BBMgr_MTK(BB_SCHEME_CTOR_ARGS) : MtkFileTrans(BB_SCHEME_CTOR_PASS, kFile, false) {
    ramlog_printf("BBMgr_MTK: ctor\n");
}

BBMgr_MTK::~BBMgr_MTK() { ramlog_printf("BBMgr_MTK: dtor\n"); }
