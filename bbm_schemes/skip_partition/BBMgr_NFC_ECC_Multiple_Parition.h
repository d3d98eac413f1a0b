// Scheme "NFC MPF": the generic multiple-partition layout with its own
// special bad-block-mark array (always used) and bad blocks filled with
// zeros when programming.
#pragma once

#include "bbm/HeapArray.h"
#include "bbm_schemes/skip_partition/BBMgr_GenericMPF.h"

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    enum { NFC_MARK_CODES = 64 };

    BBMgr_NFC_ECC_Multiple_Parition(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    bool HasSpecialBBmark() override { return true; }
    SpecialBBmarkArray GetSpecialBBmark() override { return m_nfc_mark_array; }
    int FillBadBlocksWithZeros() override { return 1; }
    ~BBMgr_NFC_ECC_Multiple_Parition() override;

    HeapArray<u16> m_nfc_mark_array;
};
