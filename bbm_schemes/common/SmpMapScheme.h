// The frame of the "SMP" partition schemes: "SMP Partition Number"
// partitions of N (options in page numbers, numbered from 1), bad blocks
// skipped inside each partition separately with one map per DUT, and each
// partition's reserve (the blocks after its data) kept out of the program
// selection. The schemes differ in how they treat the blocks outside the
// partitions, the mark array and the placement inside a partition.
#pragma once

#include "bbm/BBMgr_Skip.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

template <u32 N>
class SmpMapScheme : public PartitionMapScheme<BBMgr_Skip, N> {
public:
    enum { MARK_CODES = 64 };

    // Spare blocks of each partition: end - (start + length - 1).
    u32 m_part_reserve[N];

protected:
    SmpMapScheme(BB_SCHEME_CTOR_ARGS, const char* file, const char* shortage_fmt)
        : PartitionMapScheme<BBMgr_Skip, N>(BB_SCHEME_CTOR_PASS, file, shortage_fmt, 0, 0) {
        for (u32 j = 0; j < N; ++j) m_part_reserve[j] = 0;
    }

    // The count (more than N partitions is class 553) and the partitions'
    // options; pages become blocks.
    void ReadSmpLayout() {
        using namespace PartitionCore;
        this->m_part_cnt = ReadSmpPartitionCount(*this, N, this->m_file);
        ReadSmpPartitions(*this, this->Partitions(), this->m_file);
    }
    // The reserves and the walks over the selection need ascending,
    // disjoint partitions whose data fits in them; a layout that places no
    // image block is refused.
    void CheckSmpLayout() {
        using namespace PartitionCore;
        const PartitionArrays parts = this->Partitions();
        CheckPartitionLayout(this->m_flash_api_p, parts, this->m_dev_blocks, this->m_file);
        RefuseLayoutWithoutImage(this->m_flash_api_p,
                                 ImageBlocksInDataRanges(parts, this->m_img_blocks),
                                 this->m_img_blocks, this->m_file);
    }

    // After the partitions are read: every reserve and every block outside
    // the partitions deselected, one commit, the maps and, once per scheme
    // object, the mark array from the options.
    void SelectDataAndBuildMarks() {
        using namespace PartitionCore;
        FlashProgAPI* host = this->m_flash_api_p;
        const PartitionArrays parts = this->Partitions();
        DeselectReserves(host, parts, m_part_reserve);
        DeselectOutsidePartitions(host, parts, this->m_dev_blocks);
        host->BlockEnableCommit();
        this->m_block_map.Allocate(host, this->m_dev_blocks, this->m_file);
        if (this->m_bb_mark_array) return;
        BuildPartitionMarks(host, this->m_bb_mark_array, MARK_CODES, this->m_dev_word_size,
                            this->m_page_size, this->m_spare_sz_words, this->m_file);
    }

    // The selection of the forms without a mark array: the reserves of
    // partitions 2 on deselected, one commit, the maps. The blocks outside
    // the partitions and partition 1's reserve keep the host's selection,
    // unless boot_partition: then partition 1 takes one block of spare room
    // whatever its length said, its other blocks are selected and its last
    // block is not.
    void SelectDataAfterPartition1(bool boot_partition) {
        using namespace PartitionCore;
        FlashProgAPI* host = this->m_flash_api_p;
        const PartitionArrays parts = this->Partitions();
        if (boot_partition && parts.count != 0) {
            for (u32 k = parts.start[0]; k < parts.end[0]; ++k) host->BlockEnableSet(BLK_LIST_PROGRAM, k, 1);
            host->BlockEnableSet(BLK_LIST_PROGRAM, parts.end[0], 0);
        }
        DeselectReserves(host, parts, m_part_reserve, 1);
        host->BlockEnableCommit();
        this->m_block_map.Allocate(host, this->m_dev_blocks, this->m_file);
    }
};
