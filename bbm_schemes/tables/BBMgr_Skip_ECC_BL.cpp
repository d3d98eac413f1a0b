#include "bbm_schemes/tables/BBMgr_Skip_ECC_BL.h"

#include <cstdio>
#include <cstring>

#include "ecc/Hamming.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(261, "Skip ECC BL", "..\\BBMgr_Skip_ECC_BL", BBMgr_Skip_ECC_BL)

using namespace PartitionCore;

namespace {
const char* const kNoMemory = "Malloc is not successful.";
}

BBMgr_Skip_ECC_BL::BBMgr_Skip_ECC_BL(BB_SCHEME_CTOR_ARGS)
    : QmpMapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on SKT %d \n"), m_Codes(0) {
    for (u32& g : m_PartGap) g = 0;
}

BBMgr_Skip_ECC_BL::~BBMgr_Skip_ECC_BL() { ramlog_printf("BBMgr_Skip_ECC_BL: dtor\n"); }

void BBMgr_Skip_ECC_BL::SmartMediaEcc21(const u8* data, u8* first, u8* second, u8* third) {
    u8 c[3];
    Compute256(data, c);
    *first = c[0];
    *second = c[1];
    *third = c[2];
}

void BBMgr_Skip_ECC_BL::Initialize() {
    BadBlockMgr::Initialize();
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    // One code triple per 256 main bytes, at most eight, each at spare 4 j.
    m_Codes = m_mainarea_sz_bytes / kCodeSectorBytes < kMaxCodes ? m_mainarea_sz_bytes / kCodeSectorBytes : (u32)kMaxCodes;
    if (m_mainarea_sz_bytes < kMapAt + kMapBytesInPage || (m_Codes > 0 && m_spare_sz_bytes < 4 * m_Codes - 1)) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "Pages of %u + %u bytes: the boot-loader page needs 40 main bytes and %u spare bytes.",
                      (unsigned)m_mainarea_sz_bytes, (unsigned)m_spare_sz_bytes, (unsigned)(4 * m_Codes - 1));
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, text);
    }

    TablePartitionCheck check{this, kFile, kLengthExceedsSize, true};
    ReadQmpOptions(&CheckTablePartition, &check);
    DeselectGapsQmp(m_flash_api_p, Partitions(), m_dev_blocks, m_PartGap);

    m_block_map.Allocate(m_flash_api_p, m_dev_blocks, kFile, PerDutBlockMap::FILL_UNMAPPED, kNoMemory);
    const bool had = m_BootMap_p.Allocated();
    if (!m_BootMap_p.Alloc(m_flash_api_p, kBootMapBytes) || !m_BootPage_p.Alloc(m_flash_api_p, m_page_sz_bytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
    if (!had)
        for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) std::memset(m_BootMap_p[d], 0xFF, kBootMapBytes);
}

bool BBMgr_Skip_ECC_BL::BadBlocksReadNotify() {
    const bool stop = QmpMapScheme::BadBlocksReadNotify();
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d)
        for (u32 i = 0; i < kBootMapBytes; ++i)
            m_BootMap_p[d][i] = i + 1 < m_dev_blocks ? (u8)m_block_map[d][i + 1] : 0xFF;
    return stop;
}

void BBMgr_Skip_ECC_BL::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    QmpMapScheme::PageDataGet(block, page, mode, data, info);
    if (block != 0 || page != 0) return;
    const u8* image = data[0];
    for (u32 d = 0; d < MAX_SOCKET_NUM && mode == DATA_MODE_PER_DUT; ++d)
        if (data[d]) image = data[d];
    if (!image) return;
    const bool common = mode != DATA_MODE_PER_DUT;
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!common && !data[d]) continue;  // no physical block 0 on this DUT
        u8* out = m_BootPage_p[d];
        std::memset(out, 0xFF, m_page_sz_bytes);
        std::memcpy(out, image, m_mainarea_sz_bytes);
        std::memcpy(out + kMapAt, m_BootMap_p[d], kMapBytesInPage);
        u8* spare = out + m_mainarea_sz_bytes;
        for (u32 j = 0; j < m_Codes; ++j)
            SmartMediaEcc21(out + kCodeSectorBytes * j, &spare[4 * j + 1], &spare[4 * j], &spare[4 * j + 2]);
        data[d] = out;
    }
}
