// Scheme "Mixed style Multiple Partition": up to 16 partitions ("QMP
// Partition N Start/End/Length" with a style and a bad-block limit), each
// with its own handling of bad blocks:
//
//   0 None         at its block; pages of a bad block are not programmed
//   1 skip bb      skipped forward from the partition start
//   2 BB map skip  skipped backward from the partition end; table pages
//   3 BB map none  at its block, bad pages not programmed; table pages
//
// The first pages of every block of a map partition (styles 2, 3) carry
// the socket's two-bit bad-block table (11 good, 00 bad) in 528-byte
// sectors: 512 table bytes for 2048 blocks, spare bytes 2-5 of sector 0
// the signature ("Bbt0" in the table of the block whose partition offset is
// the last device block, else "1tbB"), spare byte 0 of sector 1 the value
// 1, spare bytes 6-15 of each sector the 10-byte parity of a Reed-Solomon
// code over GF(2^10) with 8 parity symbols. In program and verify the image
// of block 0 and that of the last map-partition block change places. At
// the next power-up the tables can be read back instead of the marks.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "ecc/ReedSolomon10.h"

class BBMgr_MixedStyleMPF : public BadBlockMgr {
public:
    enum : u32 { MAX_PARTS = 16, NO_PART = 16, UNUSED = 0xFFFFFFFFu };
    enum : u32 { SECTOR_BYTES = 528, SECTOR_DATA = 512, SECTOR_BLOCKS = 2048 };

    BBMgr_MixedStyleMPF(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16** data) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(u8* bad_block_info) override;
    ~BBMgr_MixedStyleMPF() override;
    // Reverse skip towards `end`, per DUT.
    virtual void Skip_Rev(u32 block, u32* out, u32 end);

    // First partition that holds the logical block; NO_PART when none.
    u32 FindPartition(u32 block) const;
    bool IsPartitionUsed(u32 index) const;
    // The blank-check answer is kept for the life of the loaded module;
    // this forgets it, as each load does (the loader runs it, and scheme
    // tests stand for a new load with it).
    static void ResetModuleState();

    // ---- partitions (index 0 = partition 1) ----
    u32 m_PartDataStart[MAX_PARTS];
    u32 m_PartStart[MAX_PARTS];
    u32 m_PartEnd[MAX_PARTS];
    u32 m_PartLength[MAX_PARTS];
    u32 m_PartStyle[MAX_PARTS];
    u32 m_PartMaxBB[MAX_PARTS];
    DutPageBuffers m_PageBuf;
    int m_BBTablepages;
    int m_BBTablepagesPerBlock;
    int m_MaxTablePage[MAX_SOCKET_NUM];  // highest table page analysed, -1 none
    HostArray<u8> m_BadBlockInfo_p;
    // ---- the RS10 code ----
    ReedSolomon10 m_Rs10;
    // ---- block 0 and the map block ----
    int m_MapBlock;  // last logical block of a map partition, -1 none
    u32 m_MarkLocation;
    u16 m_bbmarkmask;
    HostArray<u8> m_SwapPage;
    // Partition flags: no padding of its unused tail in the image.
    u8 m_PartNoPad[MAX_PARTS];
    // Block 0 and the map block change places (block 0 lies in a used
    // partition and there is a map block).
    u8 m_SwapBlock0;

private:
    bool SwapActive();
    void BuildTablePage(int dut, u32 page, u32 e, u8* buf);
    bool ListHas(int dut, u32 block) const;
    // First used partition of style 2 or 3; NO_PART when none.
    u32 FirstMapPartition() const;
};
