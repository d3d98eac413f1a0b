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

#include "bbm_schemes/common/MbbsPartitionScheme.h"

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
