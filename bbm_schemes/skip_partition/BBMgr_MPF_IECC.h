// Scheme "MPF IECC": the 16 "QMP" partitions with skipping inside each,
// checked strictly (ascending, inside the device, data inside the
// partition); every block outside the partitions keeps its own number, and
// only the partitions' data is programmed. Blocks from the option "Internal
// ECC Starting Block #" on are programmed with the device's on-chip ECC.
// The partitions and the moved bad blocks are written to the event log.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

class BBMgr_MPF_IECC : public QmpMapScheme<BBMgr_Qualcomm> {
public:
    enum { MARK_CODES = 64 };

    BBMgr_MPF_IECC(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using QmpMapScheme::BlockNumTranslate;
    // A logical block beyond the device is class 552.
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    // The partitions' skip over an identity map.
    void MapBlocks() override;
    // The table style, with the last four blocks' first pages named but no
    // table read: detection fails, or falls back to the marks, as "bad block
    // detection" says.
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    // 15 (on-chip ECC on every DUT) from m_ecc_start_block on, else 0.
    u32 QueryExpOnChipECCState(int block) override;

    // The event log's partition table of DUT d: a header before partition 0,
    // then each used partition's bounds, length and bad blocks.
    void PrintPartitionTable(u32 d, u32 j);
    // Each of DUT d's bad blocks and where its logical block went.
    void PrintMappedBlocks(u32 d);

    u32 m_ecc_start_block;  // "Internal ECC Starting Block #"
    u32 m_debug_level;      // "Debug Messages in Eventlog"
};
