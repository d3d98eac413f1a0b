// The ALG_MBBS partition options and their skipping style, shared by
// scheme 243 (skip_partition) and scheme 249 (tables).
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

// The partition handling of the "ALG_MBBS" schemes (243 and its kin with a
// bad-block table): up to 16 partitions from "ALG_MBBS: Partition N
// Start" / "Length" / "Size" (numbered from 0), per-DUT bad flags, and the
// skipping style for the partitions after the in-place ones.
class MbbsPartitionScheme
    : public PartitionMapScheme<BBMgr_Qualcomm, PartitionCore::QMP_MAX_PARTITIONS> {
public:
    enum { MAX_BBS_PARTITION = NUM_PARTITIONS - 1 };

    bool IsPartitionUsed(u32 j) const {
        return j < NUM_PARTITIONS && m_part_start[j] != PartitionCore::PART_UNUSED;
    }

    // Partitions after m_BBSPartition[1] skipped over the DUT's bad blocks
    // inside each.
    void MapBlocks_Branch3(u32 d);

    u32 m_BBSPartition[2];  // last partition of style 1, of style 2
    PerDutArrays<u8> m_BadFlag_p;  // per DUT and block: 1 = listed bad
    u32 m_PartGap[NUM_PARTITIONS];  // blocks deselected below each partition

protected:
    MbbsPartitionScheme(BB_SCHEME_CTOR_ARGS, const char* file);
    // The three options of each partition ("Partition size too small for
    // data.", "Partition overlap." from partition 2 on, class 553).
    void ReadPartitions();
    // "ALG_MBBS: BBS <i> partition" (default dflt): beyond partition 15 is
    // class 553.
    u32 ReadBbsPartition(u32 i, u32 dflt);
    // An in-place partition reaching beyond the device is class 553.
    void CheckInPlaceInside(u32 last);
    // Fails DUT d for partition j as every style does.
    void FailPartition(u32 d, u32 j);
    // Clears DUT d's map and sets its bad flags from its list; false when
    // the map or the flags are missing.
    void ResetMap(u32 d);
};

