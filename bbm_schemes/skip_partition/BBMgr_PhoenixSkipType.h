// Scheme "Mixed style Multiple Partition" (id 203): two fixed partitions, a
// boot partition of blocks 0 to 7 holding the image's first four blocks and
// a file-system partition from block 8 to the device end holding the rest,
// packed (image block 4 is the file system's first block). Bad blocks are
// skipped inside each partition separately, one map per DUT; only the
// file-system data ("Phoenix FileSystem Partition Length") is programmed
// after the boot blocks.
#pragma once

#include "bbm/BBMgr_Skip.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

class BBMgr_PhoenixSkipType : public PartitionMapScheme<BBMgr_Skip, 2> {
public:
    enum {
        BOOT_BLOCKS = 8,       // physical blocks 0 .. 7
        BOOT_DATA_BLOCKS = 4,  // logical blocks 0 .. 3
        FS_SMALL_ROOM = 20,    // a spare room below this is the tolerance itself
    };

    BBMgr_PhoenixSkipType(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    ~BBMgr_PhoenixSkipType() override;

    // Per DUT: logical 0 .. 7 skip from block 0, then logical 4 on (over
    // the boot entries 4 .. 7) skip from block 8; a partition with more bad
    // blocks than it tolerates fails the DUT and is mapped all the same.
    void MapBlocks() override;

    // Most bad blocks each partition tolerates.
    u32 m_part_allowed_bad[2];
};
