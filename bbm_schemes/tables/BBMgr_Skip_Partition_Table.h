// Scheme "Skip in Partitions with Table", for devices with pages of at
// least 4096 main bytes: the image goes into two partitions, bad blocks
// skipped in pairs (two neighbouring blocks, the first at an even offset
// from the partition start; a pair with a bad block is passed over whole),
// and a free area of pairs at the device end. The table pages that the
// image carries in the first eight blocks of the second partition are
// delivered per DUT with that DUT's block map, bad-pair counts and free
// list, each patched 512-byte sector sealed with its 13-byte BCH code.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/common/PartitionCore.h"

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
public:
    enum : u32 {
        TABLE_BLOCKS = 8,       // blocks T .. T + 7 hold table pages
        TABLE_PAGES = 236,      // table page numbers 0 .. 235
        FREE_LIST_PAGE = 235,   // the table page of the free list (blocks T + 6, T + 7)
        MAX_FREE_BLOCKS = 512,  // the free list's room: 2260 .. 3283
        MIN_MAIN_BYTES = 4096,  // fields reach byte 3291
        SECTOR = 512,
        SECTOR_SPARE = 16,      // spare bytes per sector: 0-2 coded, the code at 3-15
        CODE_OFFSET = 3,
        CODE_BYTES = 13,
        CODED_BYTES = SECTOR + 3,
        // Field offsets: even pages, then odd pages.
        FIXED_MAP = 12,     // map of logical 64, 66, ..., 110
        FIXED_ENTRIES = 24,
        FIXED_FIRST = 64,
        DATA_MAP = 1208,    // map of D + 16k + 2m, m = 0 .. 7
        DATA_ENTRIES = 8,
        PAIR_MAP = 1804,    // map of the pair holding the page
        FREE_COUNT = 2256,
        FREE_MAP = 2260,
        GOOD_COUNT = 3284,
        BAD_PAIR_COUNT = 3288,
        ODD_DATA_MAP = 16,
    };
    static const char* const kShortage;  // "Not enough blocks in partition %d on DUT%d \n"

    BBMgr_Skip_Partition_Table(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_Partition_Table() override;

    // The 13 parity bytes of a sector's 512 bytes followed by its spare
    // bytes 0-2 (515 bytes).
    static void Ecc_13B_BCH(const u8* data, u8* out);
    // Table page number of page p of logical block b; TABLE_PAGES when the
    // page carries no table.
    u32 TablePageNumber(u32 b, u32 p) const;
    // Every DUT's map: pairs in each partition, then the free area.
    void MapBlocks();

    PartitionCore::PerDutBlockMap m_BlockMap_p;
    DutPageBuffers m_PageBuf_p;
    u32 m_dwDevPartitionSt[2];
    u32 m_dwDevPartitionLen[2];
    u32 m_dwDataStartBlk;
    u32 m_dwFreeBlkNum;
    u32 m_dwGoodBlkCnt[MAX_SOCKET_NUM];
    u32 m_dwBadPairBlkCnt[MAX_SOCKET_NUM];
    u32 m_dwFreePairCnt[MAX_SOCKET_NUM];

private:
    // Pairs k, k + 1 of one DUT's map from physical j on, the list walk
    // from index l; the next j.
    u32 MapPair(u32* map, u32 k, u32 j, u32& l, const BadBlkTable* list, u32 listed) const;
    void PatchTablePage(u32 d, u8* page, u32 b, u32 p, u32 k);
    void SealSector(u8* page, u32 s) const;
    void FailShortDut(u32 d, u32 partition, u32 end_block);
};
