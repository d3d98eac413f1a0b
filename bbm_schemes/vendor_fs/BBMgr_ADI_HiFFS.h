// Scheme "ADI With HiFFS System": an eight-block boot partition written by
// skipping its bad blocks (blocks "BootCode SizeBlock" to 7 are not
// programmed), the user blocks after it in place, each bad one replaced by a
// block taken from the top of the device, and a reserved block area (RBA) of
// "BB: max allowed" + "HiFFS Version" blocks at the device end: its first
// good blocks are the map blocks, each carrying the same RBA map
// (bbm_schemes/common/HiffsMap.h) over as many pages as its entries need.
// Logical blocks image - RBA onward are the map blocks.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/HeapArray.h"

class BBMgr_ADI_HiFFS : public BadBlockMgr {
public:
    BBMgr_ADI_HiFFS(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgr_ADI_HiFFS() override;
    // Builds every socket's RBA map, map-block list and replacements; false
    // (no socket stops the others here).
    virtual bool BMPBufferGenerate();

    // Every socket's boot map: the i-th good block from block 0 for logical
    // block i of the boot partition.
    void BootLoaderBlockMapGenerate();
    // The spare area of a map page: FF but for the sector code of the page's
    // first 512 bytes at 8-10 and the zero count of the spare's check at 14.
    void SetSpareAreaValues(const u8* page, u8* spare);

    u32 MAP_TABLE_NUM_BLOCKS;
    u32 m_dwBootLoaderBlks;
    u32 m_BootPartBlks;
    u32 m_RBASize;
    u32 m_RBAStart;
    u32 m_ImgUserBlks;
    HeapArray<u32> m_pRBAMap[MAX_SOCKET_NUM];
    HeapArray<u32> m_pBootMap[MAX_SOCKET_NUM];
    HeapArray<u32> m_pMapBlks[MAX_SOCKET_NUM];
    HeapArray<u8> m_pBMPPage[MAX_SOCKET_NUM];
    HeapArray<u8> m_pFFPage;

private:
    void FreeBuffers();
    // The map blocks, the listed blocks of the RBA and the top-down
    // replacements of socket d; false when its RBA has too few good blocks
    // for the map blocks.
    bool BuildSocketMap(int d);
};
