#include "bbm_schemes/skip_partition/BBMgr_SkipMPF.h"

#include "platform/ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Skip_Partition";
}

BB_SCHEME_REGISTRATION(66, "Skip with Partition style", "..\\BBMgr_Skip_Partition",
                       BBMgr_SkipMPF::Construct)

using namespace PartitionCore;

BBMgr_SkipMPF::BBMgr_SkipMPF(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Skip(BB_SCHEME_CTOR_PASS), m_part_cnt(0), m_bb_mark_array(nullptr) {
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) {
        m_part_start[j] = m_part_end[j] = m_part_len[j] = m_part_size[j] = 0;
        m_part_reserve[j] = 0;
        for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) m_part_bad_cnt[d][j] = 0;
    }
}

BadBlockMgr* BBMgr_SkipMPF::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeFactory<BBMgr_SkipMPF>(params);
}

BBMgr_SkipMPF::~BBMgr_SkipMPF() {
    ramlog_printf("BBMgr_SkipMPF: dtor\n");
    m_block_map.Free(m_flash_api_p);
    if (m_bb_mark_array) m_flash_api_p->HostMemFree(m_bb_mark_array);
    m_bb_mark_array = nullptr;
}

PartitionArrays BBMgr_SkipMPF::Partitions() {
    return PartitionArrays{m_part_start, m_part_end, m_part_len, m_part_size, m_part_cnt};
}

void BBMgr_SkipMPF::Initialize() {
    BadBlockMgr::Initialize();
    // The count bounds the tables.
    m_part_cnt = ReadSmpPartitionCount(*this, NUM_PARTITIONS, kFile);
    const PartitionArrays parts = Partitions();
    ReadSmpPartitions(*this, parts, kFile);
    // The reserve and the walk over the blocks outside the partitions need
    // ascending, disjoint partitions whose data fits in them.
    CheckPartitionLayout(m_flash_api_p, parts, m_dev_blocks, kFile);
    DeselectReserves(m_flash_api_p, parts, m_part_reserve);
    DeselectOutsidePartitions(m_flash_api_p, parts, m_dev_blocks);
    m_flash_api_p->BlockEnableCommit();
    m_block_map.Allocate(m_flash_api_p, m_dev_blocks, kFile);

    // The mark options are read once per scheme object.
    if (m_bb_mark_array) return;
    m_bb_mark_array = NewMarkArray(m_flash_api_p, MARK_CODES, kFile);
    ApplyPartitionMarks(m_flash_api_p, m_bb_mark_array, MARK_CODES, m_dev_word_size, m_page_size,
                        m_spare_sz_words, ReadMarkOptions(m_flash_api_p), kFile);
}

void BBMgr_SkipMPF::BlockNumTranslate(u32 logical, u32* physical) {
    m_block_map.Translate(m_flash_api_p, logical, physical, m_dev_blocks, kFile);
}

void BBMgr_SkipMPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    DropUnmappedDuts(m_block_map, block, m_dev_blocks, mode, data);
}

void BBMgr_SkipMPF::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) {
    if (m_block_map.Unmapped(ReadDut(), block, m_dev_blocks)) {
        data = nullptr;
        return;
    }
    BadBlockMgr::PageDataGetRead(block, page, data, info);
}

bool BBMgr_SkipMPF::BadBlocksReadNotify() {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    return stop;
}

void BBMgr_SkipMPF::MapBlocks() {
    MapPartitions(*this, m_block_map, Partitions(), &m_part_bad_cnt[0][0], NUM_PARTITIONS,
                  "Not enough blocks in partition %d on DUT%d \n", kFile);
}
