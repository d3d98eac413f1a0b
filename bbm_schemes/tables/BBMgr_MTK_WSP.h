// Scheme "WSP NAND Training" (id 148): a whole-device image whose user
// blocks keep their numbers; a bad user block's data goes to a block of the
// reserved block area (RBA) at the device end, handed out upward from its
// start; the two highest good blocks of each device receive the image's
// last two blocks, whose pages are patched per socket for the target's
// loader:
//
//   page 0, bytes 12-13   the first reserve block not handed out, LSB first
//   page 3, from byte 0   the bit mask: bit b % 8 of byte b / 8 clear for
//                         each bad user block b
//   page 4 + q            bytes qH .. of the bad-block table (the bad user
//                         blocks in list order, 16 bits each, LSB first,
//                         then 0xFF), H = half the main area
//
// On pages of more than 512 main words a patched page carries, per 256
// bytes of its first 2048, the 22-bit line/column parity (Parity22_256) at
// spare offsets 8, 12, 24, 28, 40, 44, 56, 60. A 16-bit part's page is
// patched and coded with the bytes of each word exchanged (the target reads
// the fields from its words), then delivered in the device's order.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/HeapArray.h"

class BBMgr_MTK_WSP : public BadBlockMgr {
public:
    BBMgr_MTK_WSP(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgr_MTK_WSP() override;

    bool CalculateReplacementBlks();

    u32 m_usRBAStartNo;
    u32 m_usRBABlkAmount;
    u32 m_usUBAStartNo;
    u32 m_usBitMaskSize;  // bytes of the bit mask
    u32 m_usBBTSize;      // bytes of the bad-block table; the reserve less the table blocks
    u32 m_NextRsvBlk[MAX_SOCKET_NUM];
    u32 m_UBABlocks;
    HeapArray<u8> m_BBT_p[MAX_SOCKET_NUM];
    HeapArray<u8> m_BitMask_p[MAX_SOCKET_NUM];
    HeapArray<u8> m_PageBuf_p[MAX_SOCKET_NUM];
    u32 m_TableBlk[MAX_SOCKET_NUM][2];

private:
    u32 HalfMainBytes() const { return (m_page_size * m_dev_word_size / 2) & 0xFFFFu; }
    u32 TablePages() const;
    bool PatchedPage(u32 page) const;
    void PatchPage(int d, u32 page, u8* buf);
    void FreeBuffers();

    u8 m_TablesBuilt[MAX_SOCKET_NUM];  // the DUT's replacements fit its tables
};
