// Scheme "Generic MPF NFC BBT ECC" (id 220): the i.MX35 member of the
// family of scheme 173. Up to 16 partitions with skipping inside each;
// unless "BBT Enabled" is nonzero the last used partition is the table
// partition, selected from its end, and page 0 of logical blocks D-1 (main
// copy "Bbt0") and D-2 (mirror "1tbB", on the good block below the main
// copy's) carries each socket's two-bit table over the data areas of the
// page's four 528-byte sectors, each sector sealed with the NFC v2
// Reed-Solomon parity. The tables are read back during detection.
#pragma once

#include "bbm_schemes/tables/BBMgr_MPF_Core.h"
#include "bbm_schemes/tables/TwoBitBbt.h"

class BBMgr_GMPF_NFC_IMX35_BBT : public BBMgr_MPF_Core {
public:
    BBMgr_GMPF_NFC_IMX35_BBT(BB_SCHEME_CTOR_ARGS);
    ~BBMgr_GMPF_NFC_IMX35_BBT() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;

protected:
    // Only 2112-byte pages (four sectors, 8192 blocks): class 552.
    void CheckTableCapacity() override;
    void BuildTablePage(int dut, u32 block) override;
    void OnTableBlockMarkedBad(int dut, u32 block, int index) override;
    bool CorrectTablePage(u8* page) override { return TwoBitBbt::PageCorrectRs9(page, m_page_sz_bytes); }
};
