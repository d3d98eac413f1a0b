#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF.h"

#include <cstring>

#include "platform/ose.h"

namespace {
const char kFile[] = "..\\BBMgr_QualcommMPF";
}

BB_SCHEME_REGISTRATION(26, "Qualcomm Multiple Partition style", "..\\BBMgr_QualcommMPF",
                       BBMgr_QualcommMPF::Construct)

using namespace PartitionCore;

BBMgr_QualcommMPF::BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_PASS), m_bb_mark_array(nullptr) {
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) {
        m_part_start[j] = m_part_end[j] = m_part_len[j] = PART_UNUSED;
        m_part_size[j] = 0;
        m_part_gap[j] = 0;
        m_part_len_name[j] = m_part_start_name[j] = m_part_end_name[j] = nullptr;
        for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) m_part_bad_cnt[d][j] = 0;
    }
}

BadBlockMgr* BBMgr_QualcommMPF::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeFactory<BBMgr_QualcommMPF>(params);
}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() {
    ramlog_printf("BBMgr_QualcommMPF: dtor\n");
    m_block_map.Free(m_flash_api_p);
    if (m_bb_mark_array) m_flash_api_p->HostMemFree(m_bb_mark_array);
    m_bb_mark_array = nullptr;
}

PartitionArrays BBMgr_QualcommMPF::Partitions() {
    return PartitionArrays{m_part_start, m_part_end, m_part_len, m_part_size, NUM_PARTITIONS};
}

u32 BBMgr_QualcommMPF::MarkArrayCodes() const {
    // One code per spare byte: for the page sizes of 512, 2048 and 4096 main
    // bytes as for any other.
    return m_spare_sz_words * m_dev_word_size;
}

void BBMgr_QualcommMPF::Initialize() {
    BadBlockMgr::Initialize();
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) {
        m_part_start_name[j] = QmpOptionName(PART_FIELD_START, j + 1);
        m_part_end_name[j] = QmpOptionName(PART_FIELD_END, j + 1);
        m_part_len_name[j] = QmpOptionName(PART_FIELD_LENGTH, j + 1);
    }
    const PartitionArrays parts = Partitions();
    ReadQmpPartitions(*this, parts, kFile);
    // The gap arithmetic below needs ascending, disjoint partitions whose
    // data lies inside them and inside the device.
    CheckPartitionLayout(m_flash_api_p, parts, m_dev_blocks, kFile);
    DeselectGapsQmp(m_flash_api_p, parts, m_dev_blocks, m_part_gap);
    m_block_map.Allocate(m_flash_api_p, m_dev_blocks, kFile);

    if (m_bb_mark_array) return;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Fatal(m_flash_api_p, ERR_ALGO_FAIL, __LINE__, kFile,
              "device data width specified niether 16 nor 8!?");
    const u32 codes = MarkArrayCodes();
    m_bb_mark_array = NewMarkArray(m_flash_api_p, codes, kFile);
    ApplyPartitionMarks(m_flash_api_p, m_bb_mark_array, codes, m_dev_word_size, m_page_size,
                        m_spare_sz_words, ReadMarkOptions(m_flash_api_p), kFile);
}

void BBMgr_QualcommMPF::BlockNumTranslate(u32 logical, u32* physical) {
    m_block_map.Translate(m_flash_api_p, logical, physical, m_dev_blocks, kFile);
}

void BBMgr_QualcommMPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                    ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    DropUnmappedDuts(m_block_map, block, m_dev_blocks, mode, data);
}

void BBMgr_QualcommMPF::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) {
    if (m_block_map.Unmapped(ReadDut(), block, m_dev_blocks)) {
        data = nullptr;
        return;
    }
    BadBlockMgr::PageDataGetRead(block, page, data, info);
}

bool BBMgr_QualcommMPF::BadBlocksReadNotify() {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    return stop;
}

void BBMgr_QualcommMPF::MapBlocks() {
    MapPartitions(*this, m_block_map, Partitions(), &m_part_bad_cnt[0][0], NUM_PARTITIONS,
                  "Not enough blocks in partition %d on SKT %d \n", kFile);
}
