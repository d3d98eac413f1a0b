// Scheme "Skip_MX31": the image goes by plain skipping over the device, the
// last "BB: max allowed" blocks before the last four kept in reserve. The
// image's boot structure (the first eight pages of its fourth-last block,
// in the NFC v1 sector layout of four 512 + 16-byte sectors per page) is
// written into each of the last four good blocks, per DUT with its block
// references moved to that DUT's physical blocks, its bad-block count, and
// the sector codes of its first three pages recomputed.
#pragma once

#include "bbm_schemes/tables/ImxBootStructure.h"

class BBMgr_Skip_MX31 : public ImxBoot::BootStructureSkip {
public:
    // NFC v1 sectors: 512 data bytes, the spare bytes 512-514 under the
    // spare code, the data code at 518-520, the spare code at 521-522.
    enum : u32 {
        SECTOR_BYTES = 528,
        SECTOR_SPARE = 16,
        SPARE_CODED = 512,
        DATA_CODE = 518,
        SPARE_CODE = 521,
        SEALED_SECTORS = 12,  // the first three pages
        BOOT_PAGES = 8,
        MAX_PAGE_BYTES = 2112,
        AREA_BYTES = BOOT_PAGES * MAX_PAGE_BYTES,  // 16896
    };

    BBMgr_Skip_MX31(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    ~BBMgr_Skip_MX31() override;

    u32 m_MainBytes, m_SpareBytes, m_RawPageBytes, m_RawBlockBytes;

protected:
    void SealCopy(u32 d) override;
};
