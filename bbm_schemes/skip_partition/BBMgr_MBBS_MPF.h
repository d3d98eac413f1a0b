// Scheme "Multi bad block scheme multi partition style" (id 243): up to 16
// partitions from the "ALG_MBBS: Partition N ..." options (numbered from
// 0), each handling its bad blocks in one of three styles by its number:
//  1 (partitions 0 .. "ALG_MBBS: BBS 0 partition"): in place, a bad block
//    left out;
//  2 (up to "ALG_MBBS: BBS 1 partition"): in place by pairs, a pair
//    programmed only when both blocks are good;
//  3 (the rest): skipping inside the partition.
// Only each partition's data is programmed; a DUT without a block for a
// logical block gets no page there. The scheme gives StdNand a special
// bad-block-mark array and asks blank check to look only where a page is
// delivered.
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

class BBMgr_MBBS_MPF : public MbbsPartitionScheme {
public:
    BBMgr_MBBS_MPF(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    bool BBMDisturbBlankCheck() override { return true; }
    ~BBMgr_MBBS_MPF() override;

    // Every DUT's map: the style-1 partitions, then style 2, then style 3.
    void MapBlocks() override;
    void MapBlocks_Branch1(u32 d);
    void MapBlocks_Branch2(u32 d);

    // The style (1, 2 or 3) of partition j.
    u32 StyleOf(u32 j) const;

private:
    void ReadBbsPartitions();
    // Partitions first .. last in place by groups of `group` blocks, each
    // mapped only when wholly good; a partition with no such group fails
    // the DUT and ends the walk.
    void MapInPlace(u32 d, u32 first, u32 last, u32 group);
};
