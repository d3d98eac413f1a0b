// Scheme "Multi bad block scheme multi partition style" (id 249, the BCH-4
// table member of the family of scheme 243): up to 16 partitions from the
// "ALG_MBBS: Partition N ..." options; the boot partitions (0 to "ALG_MBBS:
// BBS 0 partition") programmed in place in groups of blocks, the others by
// skipping inside each; and a two-bit bad-block table kept on the two
// highest good blocks of a reserved area at or below "BB-Table location"
// (logical D-1 "Bbt0", D-2 "1tbB"). The table page is built as a logical
// page (entries in main bytes 0..D/4-1, a BCH-4 code of each 512 main bytes
// at 2048 + 8k, the signature at 2104 and a version at 2108) and
// programmed rearranged: four records of 512 main bytes and their 8 code
// bytes, then logical bytes 2080..2111. A table read back at detection
// keeps its entries; the version grows with every programming, or is set
// by "MBBS BCH4: BB-Table Init Version". Main areas of 2048 bytes only.
#pragma once

#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/common/MbbsPartitionScheme.h"

class BBMgr_MBBS_MPF_BCH4 : public MbbsPartitionScheme {
public:
    enum : u32 {
        kMainBytes = 2048,
        kPageBytes = 2112,
        kMaxBlocks = 4 * kMainBytes,
        kRecordBytes = 520,
        kCodeOffset = 2048,  // logical: code k at 2048 + 8k
        kCodeBytes = 8,
        kSpareTail = 2080,   // logical bytes 2080..2111 at the same physical offsets
        kSigOffset = 2104,
        kVersionOffset = 2108,
    };
    static const u8 m_sTableMagic[2][4];  // "Bbt0", "1tbB"

    BBMgr_MBBS_MPF_BCH4(BB_SCHEME_CTOR_ARGS);
    ~BBMgr_MBBS_MPF_BCH4() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    // The base checks, the bad flags, the maps and the tables.
    bool BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override { return true; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16** data) override;
    int BB_TableGetNumPages() override { return (int)m_Reserved; }
    int BB_GetBadBlockInfo(u8* info) override;

    // Boot partitions in place by groups, then the skipped partitions, then
    // the table blocks.
    void MapBlocks() override;
    void CreateBBT();

    // The rearrangement between the logical and the physical page (each
    // kPageBytes); a null argument is class 553.
    void ConvertLogicPageToPhysicalPage(u8* physical, const u8* logical);
    void ConvertPhysicalPageToLogicPage(u8* logical, const u8* physical);
    // Whether a logical page read back carries a signature and the codes of
    // its four quarters.
    static bool LogicPageIsTable(const u8* logical);

    u32 m_Location;     // "BB-Table location"
    u32 m_Reserved;     // "BB-Table reserved block number"
    u32 m_Group;        // "MBBS BCH4: Blocks Group for U-Boot"
    u32 m_InitVersion;  // "MBBS BCH4: BB-Table Init Version"
    bool m_ResetVersion;
    u32 m_BBTExist;  // bit k: DUT k+1 has its table (or is not in a socket)
    DutPageBuffers m_LogicPage;
    DutPageBuffers m_PhysPage;

private:
    void MapBootPartitions(u32 d);
    void MapTableBlocks(u32 d);
};
