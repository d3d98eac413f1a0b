// Scheme "Skip_iMX51_2Kpage", for devices of at most 2048 blocks with
// 2048 + 64-byte pages: the image goes by plain skipping over the device,
// only the data of up to 16 partitions given as byte addresses programmed.
// Page 0 of the last two good blocks carries each DUT's two-bit bad-block
// table in its first 528-byte sector ("1tbB" mirror copy below, "Bbt0"
// main copy on the highest good block), sealed with the i.MX51
// controller's 8-byte BCH code (t = 4).
#pragma once

#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/common/SmpMapScheme.h"

class BBMgr_Skip_iMX51_2Kpage : public SmpMapScheme<16> {
public:
    enum : u32 {
        MAIN_BYTES = 2048,
        SPARE_BYTES = 64,
        TABLE_PAGE_BYTES = MAIN_BYTES + SPARE_BYTES,
        TABLE_BLOCKS = 2,     // page A (mirror) on dev - 2, page B (main) on dev - 1
        MAX_BLOCKS = 2048,    // the entries of bytes 0-511
        TABLE_BYTES = 512,
        SIG_OFFSET = 512,     // signature, 0x01, FF FF FF
        CODED_BYTES = 520,
        PARITY_BYTES = 8,
        TABLE_AREA_BYTES = MAX_SOCKET_NUM * TABLE_BLOCKS * TABLE_PAGE_BYTES,  // 16896
    };

    BBMgr_Skip_iMX51_2Kpage(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    // The skip map with the two table blocks counted down from the device
    // end, then each DUT's table pages.
    void MapBlocks() override;
    ~BBMgr_Skip_iMX51_2Kpage() override;

    // The 8 parity bytes of a table sector's first 520 bytes.
    static void ECC_Skip_iMX51_8BYTE(const u8* data, u8* out);
    // The byte of block's entry and the mask that clears it.
    static void ParseBlockNum(u32 block, u32* byte, u8* mask);

    u8* TablePage(u32 d, bool main) const {
        return m_TableArea.bytes() + (u32)TABLE_BLOCKS * TABLE_PAGE_BYTES * d + (main ? (u32)TABLE_PAGE_BYTES : 0u);
    }

    u32 m_MainBytes, m_SpareBytes, m_PageBytes, m_BlockBytes;
    HostMemHolder m_TableArea;
    DutPageBuffers m_PageBuf;

private:
    // Pages A and B of DUT d, with its listed bad blocks when listed_bad,
    // sealed.
    void BuildTables(u32 d, bool listed_bad);
};
