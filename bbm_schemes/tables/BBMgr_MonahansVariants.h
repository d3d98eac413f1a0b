// Relocation-table schemes on the Monahans core that differ only in their
// options and in the spare area of the NR table page:
//   "Monahans with InternalECC": spare bytes 8-15 of each sector left 0xFF
//     for the device's on-chip code, which every block expects;
//   "Monahans with InternalECC V2": the six-byte code per sector in the
//     first "OMAP ECC Block Cnt" blocks' way, on-chip code from there on;
//   "Monahans with BCH ECC": the boot ROM's 30-byte code at spare 32-61;
//   "Boot Rom": the boot ROM's code always, its reserve from the options
//     "RBA area: ...", handed out from the top or from the bottom.
#pragma once

#include "bbm_schemes/tables/BBMgr_Monahans.h"

class BBMgr_Monahans_InternalECC : public BBMgr_Monahans {
public:
    BBMgr_Monahans_InternalECC(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Monahans_InternalECC() override;
    u32 QueryExpOnChipECCState(int block) override;

protected:
    void TableSpareCode(u8* page) override;
};

class BBMgr_Monahans_InternalECC_V2 : public BBMgr_Monahans {
public:
    BBMgr_Monahans_InternalECC_V2(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Monahans_InternalECC_V2() override;
    u32 QueryExpOnChipECCState(int block) override;

    u32 m_OMAPEccBlkCnt;  // blocks from 0 that carry the software code

protected:
    void ReadCodeOptions() override;
    void TableSpareCode(u8* page) override;
};

class BBMgr_Monahans_with_BCH_ECC : public BBMgr_Monahans {
public:
    BBMgr_Monahans_with_BCH_ECC(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Monahans_with_BCH_ECC() override;

protected:
    void TableSpareCode(u8* page) override;
};

class BBMgr_BootRom : public BBMgr_Monahans {
public:
    BBMgr_BootRom(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_BootRom() override;
    bool BadBlocksReadNotify() override;

    u32 m_RBAStartBlk;  // lowest block of the reserve
    u8 m_bTopDown;      // replacements from the reserve's top down (else bottom up)

protected:
    void ReadReserveOptions() override;
    void AssignReplacements(int d, u32 listed) override;
    void TableSpareCode(u8* page) override;
};
