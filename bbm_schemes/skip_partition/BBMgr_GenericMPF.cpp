#include "bbm_schemes/skip_partition/BBMgr_GenericMPF.h"

#include "platform/ose.h"

namespace {
const char kFile[] = "..\\BBMgr_GenericMPF";
}

BB_SCHEME_REGISTRATION(116, "Generic Multiple Partition", "..\\BBMgr_GenericMPF",
                       BBMgr_GenericMPF::Construct)

using namespace PartitionCore;

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_PASS), m_bb_mark_array(nullptr) {
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) {
        m_part_start[j] = m_part_end[j] = m_part_len[j] = PART_UNUSED;
        m_part_size[j] = 0;
        m_part_len_name[j] = m_part_start_name[j] = m_part_end_name[j] = nullptr;
        for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) m_part_bad_cnt[d][j] = 0;
    }
}

BadBlockMgr* BBMgr_GenericMPF::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeFactory<BBMgr_GenericMPF>(params);
}

BBMgr_GenericMPF::~BBMgr_GenericMPF() {
    ramlog_printf("BBMgr_GenericMPF: dtor\n");
    m_block_map.Free(m_flash_api_p);
    if (m_bb_mark_array) m_flash_api_p->HostMemFree(m_bb_mark_array);
    m_bb_mark_array = nullptr;
}

PartitionArrays BBMgr_GenericMPF::Partitions() {
    return PartitionArrays{m_part_start, m_part_end, m_part_len, m_part_size, NUM_PARTITIONS};
}

void BBMgr_GenericMPF::Initialize() {
    BadBlockMgr::Initialize();
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) {
        m_part_start_name[j] = QmpOptionName(PART_FIELD_START, j + 1);
        m_part_end_name[j] = QmpOptionName(PART_FIELD_END, j + 1);
        m_part_len_name[j] = QmpOptionName(PART_FIELD_LENGTH, j + 1);
    }
    const PartitionArrays parts = Partitions();
    ReadQmpPartitions(*this, parts, kFile);

    DeselectAll(m_flash_api_p, m_dev_blocks);
    // Start and data range of each used partition, then the partitions'
    // order and sizes, before any data block is selected.
    CheckPartitionLayout(m_flash_api_p, parts, m_dev_blocks, kFile);
    for (u32 j = 0; j < NUM_PARTITIONS; ++j)
        if (IsPartitionUsed(j)) SelectPartitionData(m_flash_api_p, parts, j);

    m_block_map.Allocate(m_flash_api_p, m_dev_blocks, kFile);

    if (m_bb_mark_array) return;
    u16 c = 0;
    if (m_dev_word_size == 1)
        c = 3;  // the low byte
    else if (m_dev_word_size == 2)
        c = 1;  // the whole word
    else
        Fatal(m_flash_api_p, ERR_ALGO_FAIL, __LINE__, kFile,
              "device data width specified niether 16 nor 8!?");
    m_bb_mark_array = NewMarkArray(m_flash_api_p, MARK_CODES, kFile);
    const u16 codes[MARK_CODES] = {c, 0, 0, 0, 0, c, 15, 0, 0};
    for (u32 i = 0; i < MARK_CODES; ++i) m_bb_mark_array[i] = codes[i];
}

void BBMgr_GenericMPF::BlockNumTranslate(u32 logical, u32* physical) {
    m_block_map.Translate(m_flash_api_p, logical, physical, m_dev_blocks, kFile);
}

void BBMgr_GenericMPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                   ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    DropUnmappedDuts(m_block_map, block, m_dev_blocks, mode, data);
}

void BBMgr_GenericMPF::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) {
    if (m_block_map.Unmapped(ReadDut(), block, m_dev_blocks)) {
        data = nullptr;
        return;
    }
    BadBlockMgr::PageDataGetRead(block, page, data, info);
}

bool BBMgr_GenericMPF::BadBlocksReadNotify() {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    return stop;
}

void BBMgr_GenericMPF::MapBlocks() {
    MapPartitions(*this, m_block_map, Partitions(), &m_part_bad_cnt[0][0], NUM_PARTITIONS,
                  "Not enough blocks in partition %d on DUT%d \n", kFile);
}
