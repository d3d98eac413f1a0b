#include "bbm_schemes/skip_partition/BBMgr_PhoenixSkipType.h"

#include <cstdio>

#include "bbm/BadBlockList.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(203, "Mixed style Multiple Partition", "..\\BBMgr_PhoenixSkipType",
                       BBMgr_PhoenixSkipType)

using namespace PartitionCore;

namespace {
const char kLengthOption[] = "Phoenix FileSystem Partition Length";
}  // namespace

BBMgr_PhoenixSkipType::BBMgr_PhoenixSkipType(BB_SCHEME_CTOR_ARGS)
    : PartitionMapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on skt %d \n",
                         2, 0) {
    m_part_allowed_bad[0] = m_part_allowed_bad[1] = 0;
    ramlog_printf("BBMgr_PhoenixSkipType: construct\n");
}

BBMgr_PhoenixSkipType::~BBMgr_PhoenixSkipType() { ramlog_printf("BBMgr_PhoenixSkipType: dtor\n"); }

u32 BBMgr_PhoenixSkipType::NumBlocksProgGet() { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }

void BBMgr_PhoenixSkipType::Initialize() {
    ramlog_printf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    BadBlockMgr::Initialize();

    // The file system needs at least one block after the boot partition.
    if (m_dev_blocks <= BOOT_BLOCKS)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "The device has no block for the file system partition.");
    const u32 fs_blocks = m_dev_blocks - BOOT_BLOCKS;
    u32 length = m_blk_bad_max < fs_blocks ? fs_blocks - m_blk_bad_max : 0;
    u32 value = 0;
    if (m_flash_api_p->FeatureValueGet(kLengthOption, &value)) length = value;
    // A longer file system would select logical blocks whose places lie
    // beyond the device.
    if (length > fs_blocks) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "'%s' %u exceeds the %u blocks after the boot partition.",
                      kLengthOption, (unsigned)length, (unsigned)fs_blocks);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, msg);
    }

    m_part_start[0] = 0;
    m_part_end[0] = BOOT_BLOCKS - 1;
    m_part_len[0] = BOOT_DATA_BLOCKS;
    m_part_size[0] = BOOT_BLOCKS;
    m_part_allowed_bad[0] = BOOT_BLOCKS - BOOT_DATA_BLOCKS;
    m_part_start[1] = BOOT_BLOCKS;
    m_part_end[1] = m_dev_blocks - 1;
    m_part_len[1] = length;
    m_part_size[1] = fs_blocks;
    const u32 room = fs_blocks - length;
    m_part_allowed_bad[1] = room < FS_SMALL_ROOM ? room : m_blk_bad_max;

    // The boot blocks and the file-system data, nothing after it.
    const u32 last = length + BOOT_DATA_BLOCKS;  // first logical block not programmed
    for (u32 k = 0; k < m_dev_blocks; ++k) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, k, k < last ? 1 : 0);
    m_flash_api_p->BlockEnableCommit();

    m_block_map.Allocate(m_flash_api_p, m_dev_blocks, kFile);
    if (m_dev_word_size == 2)
        m_flash_api_p->EvtLogPost(
            "Warning: Mixed style for 16bit device has not been implemented yet. Only support "
            "remapping function under 16bit mode.\n");
}

void BBMgr_PhoenixSkipType::MapBlocks() {
    // Logical blocks of each partition start at 0 and at 4.
    const u32 first_logical[2] = {0, BOOT_DATA_BLOCKS};
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        u32* map = m_block_map[d];
        if (!map) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, PerDutBlockMap::kNoMemory);
        for (u32 k = 0; k < m_dev_blocks; ++k) map[k] = MAP_UNMAPPED;
        const BadBlkTable* list = m_bad_blk_table[d];
        const u32 listed = list ? m_bad_blk_cnt[d] : 0;
        for (u32 p = 0; p < 2; ++p) {
            const u32 cnt = BadBlockList::CountInRange(list, listed, m_part_start[p], m_part_end[p]);
            m_part_bad_cnt[d][p] = cnt;
            if (cnt > m_part_allowed_bad[p]) {
                char text[64];
                std::snprintf(text, sizeof text, m_shortage_fmt, (int)p, (int)SocketNumChange(d + 1));
                FailDut(d, text);
            }
            if (m_part_end[p] >= m_dev_blocks)
                ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: endPart < m_dev_blocks");
            SkipMapFrom(map, first_logical[p], m_part_end[p], m_part_start[p], list, listed);
        }
    }
}
