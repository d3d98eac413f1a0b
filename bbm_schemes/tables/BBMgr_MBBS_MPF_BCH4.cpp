#include "bbm_schemes/tables/BBMgr_MBBS_MPF_BCH4.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm_schemes/tables/TwoBitBbt.h"
#include "ecc/BCH.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(249, "Multi bad block scheme multi partition style", "..\\BBMgr_MBBS_MPF_BCH4",
                       BBMgr_MBBS_MPF_BCH4)

using namespace PartitionCore;

const u8 BBMgr_MBBS_MPF_BCH4::m_sTableMagic[2][4] = {{'B', 'b', 't', '0'}, {'1', 't', 'b', 'B'}};

BBMgr_MBBS_MPF_BCH4::BBMgr_MBBS_MPF_BCH4(BB_SCHEME_CTOR_ARGS)
    : MbbsPartitionScheme(BB_SCHEME_CTOR_PASS, kFile),
      m_Location(0),
      m_Reserved(4),
      m_Group(3),
      m_InitVersion(0),
      m_ResetVersion(false),
      m_BBTExist(0) {
    m_BBSPartition[0] = m_BBSPartition[1] = 0;
}

BBMgr_MBBS_MPF_BCH4::~BBMgr_MBBS_MPF_BCH4() { ramlog_printf("BBMgr_MBBS_MPF_BCH4: dtor\n"); }

void BBMgr_MBBS_MPF_BCH4::Initialize() {
    BadBlockMgr::Initialize();
    const u32 D = m_dev_blocks;
    if (m_mainarea_sz_bytes != kMainBytes)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "This BBM only support large page device.");
    // The logical page's spare fields reach byte 2111.
    if (m_page_sz_bytes < kPageBytes)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "The BB-Table page needs 64 spare bytes.");
    if (kMaxBlocks < D) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "BBTable format is wrong.");

    ReadPartitions();
    for (u32 j = 0; j < NUM_PARTITIONS; ++j)
        ramlog_printf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", (int)j,
                      (unsigned)m_part_start[j], (unsigned)m_part_len[j], (unsigned)m_part_size[j]);
    // No partition of the second style: the boot partitions, then skipping.
    m_BBSPartition[0] = m_BBSPartition[1] = ReadBbsPartition(0, 0);
    m_flash_api_p->BlockEnableCommit();
    ramlog_printf("BBS %d End block 0x%X\n", 0, (unsigned)m_BBSPartition[0]);

    u32 v = 0;
    m_Group = m_flash_api_p->FeatureValueGet("MBBS BCH4: Blocks Group for U-Boot", &v) ? v : 3;
    if (m_Group == 0)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "'MBBS BCH4: Blocks Group for U-Boot' 0: a group holds at least one block.");
    const u32 boot = m_BBSPartition[0];
    if (IsPartitionUsed(boot) && m_part_len[boot] % m_Group != 0)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "U-Boot Size must be multiple of Blocks Group.");
    ramlog_printf("MBBS BCH4: Blocks Group for U-Boot %d\n", (int)m_Group);

    m_InitVersion = 0;
    m_ResetVersion = false;
    if (m_flash_api_p->FeatureValueGet("MBBS BCH4: BB-Table Init Version", &v)) {
        m_InitVersion = v;
        m_ResetVersion = v != 0;
    }
    ramlog_printf("MBBS BCH4: BB-Table Init Version %d\n", (int)m_InitVersion);
    ramlog_printf("MBBS BCH4: Reset BB-Table Version %d\n", (int)m_ResetVersion);

    CheckInPlaceInside(boot);
    DeselectGapsQmp(m_flash_api_p, Partitions(), D, m_PartGap);

    m_Location = m_flash_api_p->FeatureValueGet("BB-Table location", &v) ? v : D - 1;
    m_Reserved = m_flash_api_p->FeatureValueGet("BB-Table reserved block number", &v) ? v : 4;
    if (m_Location >= D || (u64)m_Location + 1 < m_Reserved || m_Reserved < 2)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "BB-Table location or reserved block number error.");
    for (u32 j = 0; j < 2; ++j) {
        if (m_flash_api_p->BlockEnableGet(BLK_LIST_PROGRAM, D - 1 - j)) {
            char msg[96];
            std::snprintf(msg, sizeof msg,
                          "Warning: BBT reserved block %d may be replaced with BBT information!\n",
                          (int)(D - 1 - j));
            m_flash_api_p->EvtLogPost(msg);
        }
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, D - 1 - j, 1);
    }
    m_flash_api_p->BlockEnableCommit();

    m_block_map.Allocate(m_flash_api_p, D, kFile, PerDutBlockMap::FILL_UNMAPPED,
                         "Malloc is not successful.");
    if (!m_BadFlag_p.Alloc(m_flash_api_p, D) || !m_LogicPage.Alloc(m_flash_api_p, m_page_sz_bytes) ||
        !m_PhysPage.Alloc(m_flash_api_p, m_page_sz_bytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Malloc is not successful.");
}

void BBMgr_MBBS_MPF_BCH4::ConvertLogicPageToPhysicalPage(u8* physical, const u8* logical) {
    if (!physical || !logical)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "ConvertLogicPageToPhysicalPage() Parameter error");
    for (u32 k = 0; k < 4; ++k) {
        std::memcpy(physical + kRecordBytes * k, logical + 512 * k, 512);
        std::memcpy(physical + kRecordBytes * k + 512, logical + kCodeOffset + kCodeBytes * k, kCodeBytes);
    }
    std::memcpy(physical + kSpareTail, logical + kSpareTail, kPageBytes - kSpareTail);
}

void BBMgr_MBBS_MPF_BCH4::ConvertPhysicalPageToLogicPage(u8* logical, const u8* physical) {
    if (!physical || !logical)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "ConvertPhysicalPageToLogicPage() Parameter error");
    for (u32 k = 0; k < 4; ++k) {
        std::memcpy(logical + 512 * k, physical + kRecordBytes * k, 512);
        std::memcpy(logical + kCodeOffset + kCodeBytes * k, physical + kRecordBytes * k + 512, kCodeBytes);
    }
    std::memcpy(logical + kSpareTail, physical + kSpareTail, kPageBytes - kSpareTail);
}

bool BBMgr_MBBS_MPF_BCH4::LogicPageIsTable(const u8* logical) {
    if (std::memcmp(logical + kSigOffset, m_sTableMagic[0], 4) != 0 &&
        std::memcmp(logical + kSigOffset, m_sTableMagic[1], 4) != 0)
        return false;
    for (u32 k = 0; k < 4; ++k) {
        u8 code[kCodeBytes];
        BCH_4bits_m13(logical + 512 * k, code, 512, kCodeBytes);
        if (std::memcmp(code, logical + kCodeOffset + kCodeBytes * k, kCodeBytes) != 0) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Read-back

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark() {
    ramlog_printf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark\n");
    m_BBTExist = 0xF0;
    for (u32 k = 0; k < MAX_SOCKET_NUM; ++k) {
        if (m_flash_api_p->SocketStateGet((u16)SocketNumChange(k + 1)) != 1) m_BBTExist |= 1u << k;
        m_LogicPage.Fill(k, 0xFF);
        m_PhysPage.Fill(k, 0xFF);
    }
    ramlog_printf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark m_BBTExist 0x%X\n", (unsigned)m_BBTExist);
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage(int index, int& block, int& page) {
    ramlog_printf("BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage pageindex %d\n", index);
    if (index < 0 || (u32)index >= m_Reserved || (u32)index > m_Location) return 0;
    block = (int)(m_Location - (u32)index);
    page = 0;
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int index, u16** data) {
    ramlog_printf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult pageindex %d\n", index);
    for (u32 k = 0; k < MAX_SOCKET_NUM; ++k) {
        if ((m_BBTExist & (1u << k)) || !data || !data[k] || !m_PhysPage[k]) continue;
        BBTable_Flexmemcpy(m_PhysPage[k], data[k], 0, 0);
        ConvertPhysicalPageToLogicPage(m_LogicPage[k], m_PhysPage[k]);
        BBMgr_SwapEndian(m_LogicPage[k], 0, nullptr, 0);
        if (!LogicPageIsTable(m_LogicPage[k])) {
            // What another page held is no table: the next table written
            // starts from an erased page.
            m_LogicPage.Fill(k, 0xFF);
            continue;
        }
        m_BBTExist |= 1u << k;
        ramlog_printf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut %d BB-Table found\n", (int)k);
    }
    return (m_BBTExist & 0x0F) != 0x0F ? 1 : 0;
}

int BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(u8* info) {
    ramlog_printf("BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo m_BBTExist 0x%X\n", (unsigned)m_BBTExist);
    if (!info || (m_BBTExist & 0x0F) != 0x0F) return 0;
    // The answer is the tables' own: nothing of what info held stays.
    std::memset(info, 0, m_dev_blocks);
    for (u32 k = 0; k < MAX_SOCKET_NUM; ++k) {
        if (m_flash_api_p->SocketStateGet((u16)SocketNumChange(k + 1)) != 1 || !m_LogicPage[k]) continue;
        for (u32 b = 0; b < m_dev_blocks; ++b)
            if (TwoBitBbt::IsBad(m_LogicPage[k], b)) info[b] |= (u8)(1u << k);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Mapping and the tables

bool BBMgr_MBBS_MPF_BCH4::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks();
    CreateBBT();
    return false;
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks() {
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        ResetMap(d);
        MapBootPartitions(d);
        MapBlocks_Branch3(d);
        MapTableBlocks(d);
    }
}

void BBMgr_MBBS_MPF_BCH4::MapBootPartitions(u32 d) {
    u32* map = m_block_map[d];
    const u8* bad = m_BadFlag_p[d];
    for (u32 j = 0; j <= m_BBSPartition[0]; ++j) {
        if (!IsPartitionUsed(j)) {
            FailPartition(d, j);
            return;
        }
        const u32 start = m_part_start[j], end = m_part_end[j];  // inside the device
        for (u32 g = start; g <= end; g += m_Group) {
            bool any = false;
            for (u32 b = g; b < g + m_Group && b <= end; ++b) {
                if (bad[b]) continue;
                map[b] = b;
                any = true;
            }
            if (!any) {
                FailPartition(d, j);
                return;
            }
            if (end - g < m_Group) break;
        }
    }
}

void BBMgr_MBBS_MPF_BCH4::MapTableBlocks(u32 d) {
    const u32 D = m_dev_blocks;
    u32* map = m_block_map[d];
    const u8* bad = m_BadFlag_p[d];
    map[D - 1] = map[D - 2] = MAP_UNMAPPED;
    u32 found = 0;
    for (u32 i = 0; found < 2 && i < m_Reserved; ++i) {
        const u32 b = m_Location - i;
        if (bad[b]) continue;
        map[D - 1 - found] = b;
        ++found;
    }
    if (found == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Not enough blocks to store BBTable on SKT %d \n",
                      (int)SocketNumChange(d + 1));
        FailDut(d, text);
    }
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT() {
    for (u32 k = 0; k < MAX_SOCKET_NUM; ++k) {
        u8* page = m_LogicPage[k];
        if (!page) continue;
        page[kVersionOffset] = (u8)(page[kVersionOffset] + 1);
        ramlog_printf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d BB-Table version %d\n", (int)k,
                      page[kVersionOffset]);
        if (!(m_BBTExist & (1u << k))) {
            ramlog_printf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d Update BB-Table\n", (int)k);
            for (u32 b = 0; b < m_dev_blocks; ++b)
                if (m_BadFlag_p[k][b]) TwoBitBbt::SetBad(page, b);
        }
        if (m_ResetVersion) page[kVersionOffset] = (u8)m_InitVersion;
    }
}

void BBMgr_MBBS_MPF_BCH4::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                      ImagePageInfo& info) {
    const u32 D = m_dev_blocks;
    mode = DATA_MODE_COMMON;
    const bool table = block + 2 >= D && block < D;
    if (table && page != 0) {
        // The other pages of the table blocks are not programmed.
        for (int k = 0; k < MAX_SOCKET_NUM; ++k) data[k] = nullptr;
        return;
    }
    if (!table) {
        MbbsPartitionScheme::PageDataGet(block, page, mode, data, info);
        return;
    }
    const u32 copy = block == D - 1 ? 0 : 1;
    mode = DATA_MODE_PER_DUT;
    for (u32 k = 0; k < MAX_SOCKET_NUM; ++k) {
        u8* logical = m_LogicPage[k];
        // A socket without a block for this copy is parked.
        if (!logical || m_block_map.Unmapped(k, block, D)) {
            data[k] = nullptr;
            continue;
        }
        std::memcpy(logical + kSigOffset, m_sTableMagic[copy], 4);
        for (u32 q = 0; q < 4; ++q)
            BCH_4bits_m13(logical + 512 * q, logical + kCodeOffset + kCodeBytes * q, 512, kCodeBytes);
        ConvertLogicPageToPhysicalPage(m_PhysPage[k], logical);
        BBMgr_SwapEndian(m_PhysPage[k], 0, nullptr, 0);
        data[k] = m_PhysPage[k];
    }
}
