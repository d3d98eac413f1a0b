// Scheme "Multiple Partition Uboot" (id 184): the generic multiple-partition
// layout with the last two blocks of the device kept for a boot loader's
// two-bit bad-block tables, written per socket into page 0: the main copy
// "Bbt0" in the last block, the mirror "1tbB" in the block before, each in
// the interleaved sector layout of a 2112-byte page with every sector's
// NFC v2 parity; their other pages are programmed erased. Initial bad
// blocks are found by a page check: page 0 of a block whose bytes 512, 517
// and 2048 all differ from 0xFF is bad.
#pragma once

#include "bbm/HeapArray.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/skip_partition/BBMgr_GenericMPF.h"

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    BBMgr_MPF_Uboot(BB_SCHEME_CTOR_ARGS);
    ~BBMgr_MPF_Uboot() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_GenericMPF::BlockNumTranslate;
    // The last two blocks are themselves on every socket.
    void BlockNumTranslate(u32 logical, u32* physical) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    // The partitions' maps, then a socket with a listed bad block in the
    // last four blocks fails (operation 7, address 0, expected 0).
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int index, int block, int& page, u16* data, u16* mask) override;
    int BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
    int BB_MarkGetNumPages(int block) override { (void)block; return 1; }
    int BB_GetBadBlockInfo(u8* info) override;

    // Page 0 of table copy `copy` (1 main, 2 mirror, else no signature)
    // for one socket's listed bad blocks.
    void GenerateBBTable(u32 copy, u8* buffer, const BadBlkTable* list, u32 count);
    // The page-check words that hold physical bytes 512, 517 and 2048.
    u32 CheckWord(u32 i) const;

    HeapArray<u8> m_BlankPage;         // one page, all 0xFF
    DutPageBuffers m_Table;  // each socket's table page
    HeapArray<u16> m_ExpWords;         // page-check data, one per bus unit of the page
    HeapArray<u16> m_CmpMask;          // page-check compare mask (bits set: not compared)
    HeapArray<u8> m_BBInfo;            // detection result, bit k: DUT k+1 bad

private:
    void* HeapOrFail(size_t bytes);
};
