// The frame shared by the partition schemes that keep one logical-to-physical
// map per DUT: the maps and their checked translation, the page delivery
// that gives a DUT without a physical block no page, the maps built from the
// bad-block lists after detection, and the special bad-block-mark array
// handed to StdNand. PartitionMapScheme adds fixed partition tables,
// QmpV21MapScheme tables sized by an option. Each scheme adds how it reads
// its partitions, edits the program selection and builds its mark array.
#pragma once

#include <initializer_list>

#include "bbm/BadBlockMgr.h"
#include "bbm/HeapArray.h"
#include "bbm_schemes/common/PartitionCore.h"

template <class Base>
class PartitionMapFrame : public Base {
public:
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

    // Every DUT's map from its bad-block list, after each detection whose
    // base checks passed.
    virtual void MapBlocks() = 0;

    PartitionCore::MarkArray m_bb_mark_array;
    PartitionCore::PerDutBlockMap m_block_map;

protected:
    // file: the scheme's file name in error reports; shortage_fmt: the
    // event-log text of a partition short of good blocks (partition, socket).
    PartitionMapFrame(BB_SCHEME_CTOR_ARGS, const char* file, const char* shortage_fmt)
        : Base(BB_SCHEME_CTOR_PASS),
          m_file(file),
          m_shortage_fmt(shortage_fmt) {}

    const char* m_file;
    const char* m_shortage_fmt;
};

// The frame with N partition tables in the object.
template <class Base, u32 N>
class PartitionMapScheme : public PartitionMapFrame<Base> {
public:
    enum { NUM_PARTITIONS = N };

    // Every DUT's map from its bad-block list (PartitionCore::MapPartitions
    // with the scheme's shortage text).
    void MapBlocks() override {
        PartitionCore::MapPartitions(*this, this->m_block_map, Partitions(), &m_part_bad_cnt[0][0],
                                     N, this->m_shortage_fmt, this->m_file);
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

protected:
    // unset: the start, end and length of a partition before its options
    // are read.
    PartitionMapScheme(BB_SCHEME_CTOR_ARGS, const char* file, const char* shortage_fmt,
                       u32 part_cnt, u32 unset)
        : PartitionMapFrame<Base>(BB_SCHEME_CTOR_PASS, file, shortage_fmt), m_part_cnt(part_cnt) {
        for (u32 j = 0; j < N; ++j) {
            m_part_start[j] = m_part_end[j] = m_part_len[j] = unset;
            m_part_size[j] = 0;
            for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) m_part_bad_cnt[d][j] = 0;
        }
    }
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
    // (PartitionCore::ReadQmpPartitions, with the scheme's own check of each
    // partition when given; with attr, each partition's "Attribute" too).
    void ReadQmpOptions(PartitionCore::PartitionCheckFn check = nullptr, void* check_ctx = nullptr,
                        u32* attr = nullptr) {
        using namespace PartitionCore;
        for (u32 j = 0; j < NUM_PARTITIONS; ++j) {
            m_part_start_name[j] = QmpOptionName(PART_FIELD_START, j + 1);
            m_part_end_name[j] = QmpOptionName(PART_FIELD_END, j + 1);
            m_part_len_name[j] = QmpOptionName(PART_FIELD_LENGTH, j + 1);
        }
        PartitionArrays parts = this->Partitions();
        parts.attr = attr;
        ReadQmpPartitions(*this, parts, this->m_file, check, check_ctx);
    }
    // A scheme's own options that depend on the partitions, read once the
    // partitions have passed their checks, before the selection is edited.
    virtual void PartitionsRead() {}
    // Initialize of the schemes that deselect the QMP gaps: the base's, the
    // partitions (ReadQmpOptions, or with family the options "<family>
    // Partition N ..." numbered from 1), the layout check that keeps the gap
    // arithmetic from wrapping, the refusal of a layout that places no image
    // block, PartitionsRead, the gap walk (gaps, device_end_step and
    // commits as PartitionCore::DeselectGapsQmp takes them) and the maps.
    void InitializeQmpGaps(u32* gaps, bool device_end_step, bool commits,
                           const char* family = nullptr) {
        using namespace PartitionCore;
        BadBlockMgr::Initialize();
        if (family)
            ReadFamilyPartitions(*this, this->Partitions(), family, 1, this->m_file);
        else
            ReadQmpOptions();
        const PartitionArrays parts = this->Partitions();
        CheckPartitionLayout(this->m_flash_api_p, parts, this->m_dev_blocks, this->m_file);
        RefuseLayoutWithoutImage(this->m_flash_api_p, ImageBlocksInDataRanges(parts, this->m_img_blocks),
                                 this->m_img_blocks, this->m_file);
        PartitionsRead();
        DeselectGapsQmp(this->m_flash_api_p, parts, this->m_dev_blocks, gaps, device_end_step,
                        commits);
        this->m_block_map.Allocate(this->m_flash_api_p, this->m_dev_blocks, this->m_file);
    }
};

// The frame of the v2.1 form of the "QMP" family: "QMP Max Partitions"
// partitions numbered from 0, whose tables live on the module's heap, and a
// block-aligned "QMP Data Offset" at which the image begins on the device.
template <class Base>
class QmpV21MapScheme : public PartitionMapFrame<Base> {
public:
    // Every DUT's map: the per-partition skip, each partition's physical
    // candidates from its start less the data offset.
    void MapBlocks() override {
        PartitionCore::MapRules rules;
        rules.offset_blks = m_data_offset_blks;
        rules.signed_room = m_signed_room;
        PartitionCore::MapPartitions(*this, this->m_block_map, Partitions(), m_part_bad_cnt[0],
                                     m_part_cnt, this->m_shortage_fmt, this->m_file, rules);
    }
    PartitionCore::PartitionArrays Partitions() {
        return PartitionCore::PartitionArrays{m_part_start, m_part_end, m_part_len, m_part_size,
                                              m_part_start ? m_part_cnt : 0};
    }
    bool IsPartitionUsed(u32 i) const {
        return m_part_start && i < m_part_cnt && m_part_start[i] != PartitionCore::PART_UNUSED;
    }

    // Partition i of 0 .. m_part_cnt - 1 ("QMP Partition <i> Start", End,
    // Length, and end - start + 1).
    HeapArray<u32> m_part_start;
    HeapArray<u32> m_part_end;
    HeapArray<u32> m_part_len;
    HeapArray<u32> m_part_size;
    u32* m_part_bad_cnt[MAX_SOCKET_NUM];  // per DUT: listed bad blocks in each partition
    u32 m_part_cnt;
    u32 m_data_offset;       // "QMP Data Offset", words of main and spare area
    u32 m_data_offset_blks;  // the same in blocks

protected:
    // signed_room: a partition is short when its bad blocks exceed its size
    // less its length taken as signed numbers (unsigned when false).
    QmpV21MapScheme(BB_SCHEME_CTOR_ARGS, const char* file, const char* shortage_fmt,
                    bool signed_room)
        : PartitionMapFrame<Base>(BB_SCHEME_CTOR_PASS, file, shortage_fmt),
          m_part_cnt(0),
          m_data_offset(0),
          m_data_offset_blks(0),
          m_signed_room(signed_room) {
        for (u32*& c : m_part_bad_cnt) c = nullptr;
    }

    // The scheme's Initialize: the count and the data offset
    // (PartitionCore::ReadQmpV21Options), the blocks below the offset
    // deselected, the partitions' options from number 0, every block outside
    // the partitions' data moved up by the offset deselected with one
    // commit, the maps, and the mark array from "BB Mark position" (a word
    // index on a 16-bit bus with position_in_words, else a byte position).
    void InitializeV21(bool position_in_words) {
        using namespace PartitionCore;
        FlashProgAPI* host = this->m_flash_api_p;
        const char* file = this->m_file;
        BadBlockMgr::Initialize();
        const QmpV21Options o = ReadQmpV21Options(*this, file);
        m_data_offset = o.data_offset;
        m_data_offset_blks = o.data_offset_blks;
        DeselectBelow(host, m_data_offset_blks);

        FreeTables();
        const u32 n = o.count;
        m_part_start.Hold(this->BBAlloc(n, sizeof(u32), "m_part_start", __LINE__, file));
        m_part_end.Hold(this->BBAlloc(n, sizeof(u32), "m_part_end", __LINE__, file));
        m_part_len.Hold(this->BBAlloc(n, sizeof(u32), "m_part_len", __LINE__, file));
        m_part_size.Hold(this->BBAlloc(n, sizeof(u32), "m_part_size", __LINE__, file));
        // One block for the four DUTs' counts, DUT d's from entry d x n.
        m_part_bad_cnt[0] = m_bad_cnt_block.Hold(
            this->BBAlloc((size_t)n * MAX_SOCKET_NUM, sizeof(u32), "m_part_bad_cnt", __LINE__, file));
        for (u32 d = 1; d < MAX_SOCKET_NUM; ++d) m_part_bad_cnt[d] = m_part_bad_cnt[0] + (size_t)d * n;
        m_part_cnt = n;
        ReadQmpPartitionsFrom(*this, Partitions(), 0, file);

        DeselectOutsideOffsetData(host, Partitions(), this->m_dev_blocks, m_data_offset_blks);
        this->m_block_map.Allocate(host, this->m_dev_blocks, file);
        if (this->m_bb_mark_array) return;
        BuildMarkPositionArray(host, this->m_bb_mark_array, this->m_dev_word_size, this->m_page_size,
                               this->m_spare_sz_words, position_in_words, file);
    }

private:
    void FreeTables() {
        for (HeapArray<u32>* t : {&m_part_start, &m_part_end, &m_part_len, &m_part_size, &m_bad_cnt_block})
            t->Free();
        for (u32*& c : m_part_bad_cnt) c = nullptr;
        m_part_cnt = 0;
    }

    bool m_signed_room;
    HeapArray<u32> m_bad_cnt_block;  // m_part_bad_cnt's block
};
