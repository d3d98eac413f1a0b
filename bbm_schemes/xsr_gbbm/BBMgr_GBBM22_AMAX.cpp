// "AMAX GBBM v2.2" (see BBMgr_GBBM22_AMAX.h).
#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM22_AMAX.h"

BB_SCHEME_REGISTRATION(112, "AMAX GBBM v2.2", "..\\BBMgr_GBBM22_AMAX", BBMgr_GBBM22_AMAX)

BBMgr_GBBM22_AMAX::BBMgr_GBBM22_AMAX(BB_SCHEME_CTOR_ARGS)
    : BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_PASS, "BBMgr_GBBM22_AMAX") {}

const char* BBMgr_GBBM22_AMAX::ReportFile() const { return kFile; }

void BBMgr_GBBM22_AMAX::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                    ImagePageInfo& info) {
    if (block > NumBlocksProgGet() || page > m_pages_per_block)
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    // A pass from the image's start rebuilds the control pages; a socket
    // failed there is reported again, and the host's answer does not stop
    // the page delivery.
    if (block == 0 && page == 0) (void)PCBBufferGenerate();
    BBMgr_GBBM22_SMDImageFormat::PageDataGet(block, page, mode, data, info);
}
