// The frame shared by the partition schemes that keep one logical-to-physical
// map per DUT: the partition tables, the maps and their checked translation,
// the page delivery that gives a DUT without a physical block no page, the
// maps built from the bad-block lists after detection, and the special
// bad-block-mark array handed to StdNand. Each scheme adds how it reads its
// partitions, edits the program selection and builds its mark array.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/common/PartitionCore.h"

template <class Base, u32 N>
class PartitionMapScheme : public Base {
public:
    enum { NUM_PARTITIONS = N };

    using Base::BlockNumTranslate;
    // physical[d] = the DUT's map entry (checked, see PerDutBlockMap).
    void BlockNumTranslate(u32 logical, u32* physical) override {
        m_block_map.Translate(this->m_flash_api_p, logical, physical, this->m_dev_blocks, m_file);
    }
    u32 NumBlocksProgGet() override { return this->m_dev_blocks; }
    // The image page; a DUT without a physical block for the logical block
    // gets none.
    void PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        PartitionCore::DropUnmappedDuts(m_block_map, block, this->m_dev_blocks, mode, data);
    }
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override {
        if (m_block_map.Unmapped(PartitionCore::ReadDut(), block, this->m_dev_blocks)) {
            data = nullptr;
            return;
        }
        BadBlockMgr::PageDataGetRead(block, page, data, info);
    }
    bool BadBlocksReadNotify() override {
        const bool stop = BadBlockMgr::BadBlocksReadNotify();
        if (!stop) MapBlocks();
        return stop;
    }
    // True once Initialize has built the array.
    bool HasSpecialBBmark() override { return m_bb_mark_array != nullptr; }
    SpecialBBmarkArray GetSpecialBBmark() override { return m_bb_mark_array; }
    ~PartitionMapScheme() override {
        if (m_bb_mark_array) this->m_flash_api_p->HostMemFree(m_bb_mark_array);
        m_bb_mark_array = nullptr;
    }

    // Every DUT's map from its bad-block list (PartitionCore::MapPartitions
    // with the scheme's shortage text).
    void MapBlocks() {
        PartitionCore::MapPartitions(*this, m_block_map, Partitions(), &m_part_bad_cnt[0][0], N,
                                     m_shortage_fmt, m_file);
    }
    PartitionCore::PartitionArrays Partitions() {
        return PartitionCore::PartitionArrays{m_part_start, m_part_end, m_part_len, m_part_size,
                                              m_part_cnt};
    }

    u32 m_part_start[N];
    u32 m_part_end[N];
    u32 m_part_len[N];
    u32 m_part_size[N];
    u32 m_part_bad_cnt[MAX_SOCKET_NUM][N];
    u32 m_part_cnt;  // partitions in use by the tables: 0 .. m_part_cnt - 1
    u16* m_bb_mark_array;
    PartitionCore::PerDutBlockMap m_block_map;

protected:
    // file: the scheme's file name in error reports; shortage_fmt: the
    // event-log text of a partition short of good blocks (partition, socket);
    // unset: the start, end and length of a partition before its options
    // are read.
    PartitionMapScheme(BB_SCHEME_CTOR_ARGS, const char* file, const char* shortage_fmt,
                       u32 part_cnt, u32 unset)
        : Base(BB_SCHEME_CTOR_PASS),
          m_part_cnt(part_cnt),
          m_bb_mark_array(nullptr),
          m_file(file),
          m_shortage_fmt(shortage_fmt) {
        for (u32 j = 0; j < N; ++j) {
            m_part_start[j] = m_part_end[j] = m_part_len[j] = unset;
            m_part_size[j] = 0;
            for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) m_part_bad_cnt[d][j] = 0;
        }
    }

    const char* m_file;
    const char* m_shortage_fmt;
};

// The frame with the 16 partitions of the "QMP" family, numbered from 1.
template <class Base>
class QmpMapScheme : public PartitionMapScheme<Base, PartitionCore::QMP_MAX_PARTITIONS> {
    typedef PartitionMapScheme<Base, PartitionCore::QMP_MAX_PARTITIONS> Frame;

public:
    enum { NUM_PARTITIONS = PartitionCore::QMP_MAX_PARTITIONS };

    bool IsPartitionUsed(u32 j) const {
        return j < NUM_PARTITIONS && this->m_part_start[j] != PartitionCore::PART_UNUSED;
    }

    // The option names of partition j (set by ReadQmpOptions).
    const char* m_part_len_name[NUM_PARTITIONS];
    const char* m_part_start_name[NUM_PARTITIONS];
    const char* m_part_end_name[NUM_PARTITIONS];

protected:
    QmpMapScheme(BB_SCHEME_CTOR_ARGS, const char* file, const char* shortage_fmt)
        : Frame(BB_SCHEME_CTOR_PASS, file, shortage_fmt, NUM_PARTITIONS, PartitionCore::PART_UNUSED) {
        for (u32 j = 0; j < NUM_PARTITIONS; ++j)
            m_part_len_name[j] = m_part_start_name[j] = m_part_end_name[j] = nullptr;
    }
    // "QMP Partition 1 Start" .. "QMP Partition 16 Length" into the tables
    // (PartitionCore::ReadQmpPartitions).
    void ReadQmpOptions() {
        using namespace PartitionCore;
        for (u32 j = 0; j < NUM_PARTITIONS; ++j) {
            m_part_start_name[j] = QmpOptionName(PART_FIELD_START, j + 1);
            m_part_end_name[j] = QmpOptionName(PART_FIELD_END, j + 1);
            m_part_len_name[j] = QmpOptionName(PART_FIELD_LENGTH, j + 1);
        }
        ReadQmpPartitions(*this, this->Partitions(), this->m_file);
    }
};
