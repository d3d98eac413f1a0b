// "Samsung GBBM2 XSR": the three-special-block GBBM2 layout (two UPCB blocks
// at the bottom of the RBA, the LPCB at the top of the device) with a
// "PARTI" partition page from the numbered partition options; on pages of
// 1024 words every sector of the special blocks carries a 3-byte code
// written when the page is delivered.
#pragma once

#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM2_PIA_RFS121.h"

class BBMgr_Samsung_GBBM2_XSR : public BBMgr_GBBM2_PIA_RFS121 {
public:
    explicit BBMgr_Samsung_GBBM2_XSR(BB_SCHEME_CTOR_ARGS);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    u32 NumBlocksReadGet() override;
    void SetSpareAreaValuesLargeDW(u8* page, u8* spare, u32 special_block) override;
    // The code of one 512-byte sector as its spare chunk carries it in
    // bytes 8 to 11: e1, e0, `keep` (the byte there), e2.
    static void SectorECC(const u8* sector, u8 keep, u8* out);

    enum { kUpcb1 = 0, kUpcb2 = 1, kLpcb = 2 };

protected:
    const char* ReportFile() const override;
    void ReadPartitions() override;
    GeometryRule Geometry() const override;
    void AfterSocketAllocated(int /*dut*/) override {}
    Role SpecialRole(u32 i) const override;
    void AfterSpecialDelivery(u8** data) override;
    void BuildSocket(int d) override;
};
