// Scheme "Motorola NAND": image blocks stay at their own numbers; a bad
// block below the replacement area is replaced by a good block of the area
// that starts at D - M - 5 (D device blocks, M the bad-block limit). The
// image ends M blocks below the device end (B = D - M logical blocks); its
// last five logical blocks are five table blocks per DUT on the five highest
// good blocks of the device:
//
//   B - 1  BBM "m1Bb"   5th highest good block
//   B - 2  BBM "bB0m"   4th
//   B - 3  BBT "t1Bb"   3rd
//   B - 4  BBT "bB0t"   2nd
//   B - 5  BBT "fN0i"   highest
//
// BBT: two bits per block (11 good, 00 bad), four blocks per main byte on
// an 8-bit part, eight per 16-bit word on a 16-bit part. BBM: one 16-bit
// entry per block, the replacement's index in the area (0xFFFF: none), low
// byte first on an 8-bit part, one bus word on a 16-bit part. Every table
// page carries a 3-byte line/column code per 512-byte sector from spare
// byte 40; page 0 of a table block has spare byte 1 = 0 and the block's
// marker in the last four bytes of the page.
#pragma once

#include "HostMemHolder.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/HeapArray.h"

class BBMgr_Motorola_NAND : public BadBlockMgr {
public:
    BBMgr_Motorola_NAND(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    SpecialBBmarkArray GetSpecialBBmark() override { return m_SpecialMark_p; }
    ~BBMgr_Motorola_NAND() override;
    // Added after the destructor.
    virtual void MapTableGenerate();
    virtual u32 FindReplacement(u32 block, u32 index, int dut);
    virtual void UPDATE_BBT(u32 block, u8* buffer);
    virtual void UPDATE_BBM(u32 block, u8* buffer, u32 replacement);
    virtual void InsertTableMarker(u32 block, u8* buffer);

    // 3-byte code of a 512-byte sector: E7..E0, O7..O0, O11..O8 E11..E8;
    // type 2 (16-bit part) exchanges E3 and O3.
    static void ECC_Hamming_3BYTE(const u8* data, u8* out, int type);

    static const char BBM1_MARKER[5];  // "m1Bb"
    static const char BBM0_MARKER[5];  // "bB0m"
    static const char BBT1_MARKER[5];  // "t1Bb"
    static const char BBT0_MARKER[5];  // "bB0t"
    static const char NFI_MARKER[5];   // "fN0i"

    HeapArray<u8> m_BlankPage_p;  // one raw page of 0xFF
    u32 m_BBTPages;
    u16 m_MarkerLen;
    u32 m_AreaTop;
    HeapArray<u8> m_BBT_p[MAX_SOCKET_NUM];
    HeapArray<u8> m_BBM_p[MAX_SOCKET_NUM];
    u32 m_BBMPages;
    SpecialBBmarkArray m_SpecialMark_p;
    // Records of each DUT mapped at the last detection.
    u32 m_Mapped[MAX_SOCKET_NUM];

private:
    // B - 5, the first table block (B = image blocks - M).
    u32 TableBlocksStart() const { return m_img_blocks - m_blk_bad_max - 5; }
    // The first replacement candidate, D - M - 5.
    u32 AreaStart() const { return m_dev_blocks - m_blk_bad_max - 5; }
    void SectorCodes(u8* page);
    HostMemHolder m_SpecialMarkMem;
};
