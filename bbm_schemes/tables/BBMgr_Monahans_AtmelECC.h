// Scheme "Monahans with AtmelECC": the relocation-table scheme with another
// spare code on the table page: two 3-byte codes per 512-byte sector, each
// over a 256-byte half with its byte pairs exchanged. On a 16-bit part the
// option "ECC Byte Swap Enable" keeps the code bytes in their own order
// instead of one per bus-word half.
#pragma once

#include "bbm_schemes/tables/BBMgr_Monahans.h"

class BBMgr_Monahans_AtmelECC : public BBMgr_Monahans {
public:
    BBMgr_Monahans_AtmelECC(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Monahans_AtmelECC() override;

    u8 m_EccByteSwap;  // "ECC Byte Swap Enable" nonzero

protected:
    void ReadCodeOptions() override;
    void TableSpareCode(u8* page) override;
};
