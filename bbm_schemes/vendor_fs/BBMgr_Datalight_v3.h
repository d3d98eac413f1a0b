// "Datalight FlashFX Pro 3.0": a reserve area of good blocks at the top of
// each device; every bad block below it gets its data in a reserve block,
// and two copies of the block-map page (FlashFxBmp.h), in two adjacent free
// reserve blocks, tell the target's file system what every reserve block
// holds. The image is programmed one to one otherwise.
#pragma once

#include "HostMemHolder.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/HeapArray.h"
#include "bbm_schemes/vendor_fs/FlashFxBmp.h"

class BBMgrDatalight_v3 : public BadBlockMgr {
public:
    explicit BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS);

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
    bool HasSpecialBBmark() override;
    SpecialBBmarkArray GetSpecialBBmark() override;
    ~BBMgrDatalight_v3() override;

    // Builds the BMP pages of all four DUTs; true when the host said stop
    // after a socket failure.
    virtual bool BMPBufferGenerate();
    // Allocates the reserve area of DUT dut into map (MapEntries entries):
    // bad reserve blocks, the pair of blocks for the BMP copies and the
    // replacement of every user-area bad block. Answers the upper block of
    // the copy pair, or kNoBlock after posting why the DUT cannot be served
    // (no free pair for the copies, reserve exhausted).
    virtual u32 BlockMapGenerate(int dut, u32* map, bool from_top);

    // The FlashFX driver's software code of n bytes (512 for a sector): the
    // complemented line parities of byte-index bits 0 to 15, interleaved
    // (odd ones in the odd bits), shifted up by 6 above the complemented
    // column parities. Its bits 6 to 21 and 0 to 5 are the line/column code
    // of the sector without byte-index bit 8.
    static u32 DclEccGenerate(const u8* data, u32 n);

    // Marks a block no socket receives (translation) and a DUT without map.
    static constexpr u32 kNoBlock = 0xFFFFFFFFu;

protected:
    // The range checks of a reserve of `reserve` blocks at the device end,
    // each class 553 with its text: the image against the device, the areas
    // against each other, room for the copy pair, an entry in the block map
    // for every reserve block, and an image that holds the reserve.
    void CheckReserve(u32 reserve);
    // After the base Initialize: the listed counts cleared, the BMP buffers,
    // the reserve (checked) and the BMP copies selected for programming,
    // closing the selection.
    void ReserveSetUp(u32 reserve);
    // False for a DUT the scheme has already failed for reasons of its own:
    // BMPBufferGenerate then builds nothing for it.
    virtual bool DutServed(int dut) { (void)dut; return true; }
    // The header fields of this scheme's BMP pages.
    virtual FlashFxBmp::Header BmpHeader();
    // Called with each built BMP page in page-image order, before a 16-bit
    // device's pair exchange: a scheme adds its spare content here.
    virtual void BmpPageImageDone(u8* page) { (void)page; }
    // The sequential allocation from the top of the reserve, for schemes
    // that list every reserve block in the order it is taken: the copy pair
    // after the bad blocks at the very top, then, for each bad block of the
    // user area at or above fsStart in ascending order, the next block down
    // (bad reserve blocks on the way marked as such). A replaced block's
    // entry is its number (relative false) or its number relative to
    // fsStart with bit 31 an odd-parity bit. Answers as BlockMapGenerate.
    u32 SequentialMapGenerate(int dut, u32* map, u32 fsStart, bool relative);
    void FreeBuffers();
    // A DUT whose map is not built: nothing of the reserve is handed to it.
    void DropDut(int dut);

    u32 m_RBAStartBlk;
    u32 m_RBABlocks;
    u32 m_UBAStartBlk;
    u32 m_BMPStartBlk;
    u32 m_PageBufBytes;
    HeapArray<u8> m_BMPBuffer[MAX_SOCKET_NUM][2];
    HeapArray<u8> m_BlankPage;
    // The special bad-block mark program, host memory (empty until built).
    HostMemHolder m_SpecialBBMark;
    u32 m_BMPPhyBlock[MAX_SOCKET_NUM];
};
