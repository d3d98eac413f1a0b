#include "bbm_schemes/vendor_fs/BBMgr_HUMAX_UBI.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadBlockList.h"
#include "bbm_schemes/common/PartitionCore.h"
#include "bbm_schemes/common/WorkSpaceImage.h"
#include "ecc/BCH.h"
#include "ecc/CRC32.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(250, "HUMAX UBI Style", "..\\BBMgr_HUMAX_UBI", BBMgr_HUMAXUBI)

namespace {
const char* const kNoMemory = "Malloc is not successful.";
const char* const kShortage = "Not enough blocks in partition %d on SKT %d \n";
const char* const kFieldName[4] = {"LStart", "LSize", "PStart", "PSize"};
}  // namespace

BBMgr_HUMAXUBI::BBMgr_HUMAXUBI(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_PASS),
      m_num_partitions(0),
      m_tot_img_blks(0),
      m_tot_real_img_blks(0),
      blankdatacheck(0),
      currentblocknum(0),
      m_header_blocks(1) {
    std::memset(m_part_info, 0, sizeof m_part_info);
    std::memset(m_Blank_info, 0, sizeof m_Blank_info);
    std::memset(IsUBIFS, 0, sizeof IsUBIFS);
}

BBMgr_HUMAXUBI::~BBMgr_HUMAXUBI() { ramlog_printf("BBMgr_HUMAXUBI: dtor\n"); }

void BBMgr_HUMAXUBI::SwapBuff(u8* buf, u32 len) {
    for (u32 i = 0; i + 4 <= len; i += 4) {
        std::swap(buf[i], buf[i + 3]);
        std::swap(buf[i + 1], buf[i + 2]);
    }
}

void BBMgr_HUMAXUBI::Initialize() {
    ramlog_printf("BBMgr_HUMAXUBI::Initialize\n");
    BadBlockMgr::Initialize();
    std::memset(m_Blank_info, 0, sizeof m_Blank_info);
    blankdatacheck = currentblocknum = 0;

    u8 raw[kMaxPartitions * 16];
    WorkSpaceImage::Read(m_flash_api_p, kCountAt, raw, 4, kFile);
    m_num_partitions = GetLE32(raw);
    ramlog_printf("m_num_partitions = %d\n", (int)m_num_partitions);
    WorkSpaceImage::Read(m_flash_api_p, kTableAt, raw, sizeof raw, kFile);
    WorkSpaceImage::Read(m_flash_api_p, kUbiFlagsAt, IsUBIFS, kMaxPartitions, kFile);
    if (m_dev_word_size == 2) SwapEndianBuff(raw, sizeof raw);
    for (u32 j = 0; j < kMaxPartitions; ++j)
        for (u32 f = 0; f < 4; ++f) m_part_info[j][f] = GetLE32(raw + 16 * j + 4 * f);
    if (m_num_partitions == 0)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Image Error: Number of Partitions set to 0.");
    CheckImageHeader();

    m_header_blocks = 1;
    m_tot_img_blks = m_header_blocks;
    for (u32 j = 0; j < m_num_partitions; ++j) m_tot_img_blks += m_part_info[j][LSIZE];
    m_tot_real_img_blks = m_tot_img_blks;

    for (u32 b = 0; b < m_header_blocks; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableCommit();
    for (u32 j = 0; j < m_num_partitions; ++j) {
        if (!IsUbi(j)) continue;
        const u32* e = m_part_info[j];
        for (u32 b = e[LSTART] + 1; b <= e[LSTART] + e[LSIZE]; ++b)
            m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 1);
        // The sums fit: the header check kept every extent inside the
        // image and the device.
        const u32 st = m_tot_img_blks, end = st + (e[PSIZE] - e[LSIZE]);
        if (st >= m_img_blocks) BBErrorReport(ERR_ASSERT, __LINE__, kFile, "assert failed: dwSt < m_img_blocks");
        if (end >= m_img_blocks) BBErrorReport(ERR_ASSERT, __LINE__, kFile, "assert failed: dwEnd < m_img_blocks");
        m_Blank_info[j][0] = st;
        m_Blank_info[j][1] = end;
        for (u32 b = st; b < end; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 1);
        m_tot_img_blks = end;
        m_flash_api_p->BlockEnableCommit();
    }
    for (u32 b = m_tot_img_blks; b < m_img_blocks; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableCommit();

    const bool had = m_dwBlockMap.Allocated();
    if (!m_dwBlockMap.Alloc(m_flash_api_p, m_img_blocks)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
    if (!had)
        for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) std::memset(m_dwBlockMap[d], 0xFF, m_img_blocks * 4u);

    for (u32 j = 0; j < m_num_partitions; ++j) {
        if (IsUBIFS[j] != 1) {
            ramlog_printf("UBIFSNONE[%d]\n", (int)j);
            continue;
        }
        if (m_ec_hdr_page[j]) continue;
        if (!m_ec_hdr_page[j].Take(m_flash_api_p, m_page_sz_bytes))
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
        BuildHeaderPage(j, static_cast<u8*>(m_ec_hdr_page[j].get()));
    }
    if (!m_blank_page) {
        if (!m_blank_page.Take(m_flash_api_p, m_page_sz_bytes)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
        std::memset(m_blank_page.get(), 0xFF, m_page_sz_bytes);
    }
    ramlog_printf("UBI Loading complite\n");
}

// The header is image data: every count, extent and flag is checked before
// it sizes a loop, indexes the map or selects a block.
void BBMgr_HUMAXUBI::CheckImageHeader() {
    char text[160];
    auto refuse = [&]() { BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, text); };
    if (m_num_partitions > kMaxPartitions) {
        std::snprintf(text, sizeof text, "Image header: %u partitions, the table holds %u (bad image content).",
                      (unsigned)m_num_partitions, (unsigned)kMaxPartitions);
        refuse();
    }
    u64 sum = 0;
    bool ended = false;
    bool ubi = false;
    for (u32 j = 0; j < m_num_partitions; ++j) {
        const u32* e = m_part_info[j];
        int bad = -1;
        if (e[LSIZE] == 0) {
            ended = true;
            continue;
        }
        if (ended) {
            std::snprintf(text, sizeof text,
                          "Image header: partition %u follows an empty partition (bad image content).", (unsigned)j);
            refuse();
        }
        if (e[PSIZE] < e[LSIZE])
            bad = PSIZE;
        else if (e[LSTART] != sum)
            bad = LSTART;
        else if ((u64)e[LSTART] + e[LSIZE] + 1 > m_img_blocks)
            bad = LSIZE;
        else if ((u64)e[PSTART] + e[PSIZE] > m_dev_blocks)
            bad = PSTART;
        if (bad >= 0) {
            std::snprintf(text, sizeof text,
                          "Image header: partition %u %s = %u (LStart %u, LSize %u, PStart %u, PSize %u) "
                          "(bad image content).",
                          (unsigned)j, kFieldName[bad], (unsigned)e[bad], (unsigned)e[LSTART], (unsigned)e[LSIZE],
                          (unsigned)e[PSTART], (unsigned)e[PSIZE]);
            refuse();
        }
        sum += e[LSIZE];
        ubi = ubi || IsUBIFS[j] == 1;
    }
    // The header page's code takes whole 512-byte sectors, each with 16
    // spare bytes.
    const u32 sectors = m_mainarea_sz_bytes / kSectorBytes;
    if (ubi && (m_mainarea_sz_bytes % kSectorBytes != 0 || m_spare_sz_bytes < kSpareStride * sectors ||
                m_mainarea_sz_bytes < kHeaderBytes)) {
        std::snprintf(text, sizeof text, "Pages of %u + %u bytes cannot carry the erase-counter header page.",
                      (unsigned)m_mainarea_sz_bytes, (unsigned)m_spare_sz_bytes);
        refuse();
    }
}

void BBMgr_HUMAXUBI::BuildHeaderPage(u32 j, u8* page) {
    std::memset(page, 0xFF, m_page_sz_bytes);
    u8 seq[4];
    const u64 at = ((u64)m_part_info[j][LSTART] + 1) * m_page_sz_bytes * m_pages_per_block + kImgSeqAt;
    if (at > 0xFFFFFFFFull) BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, WorkSpaceImage::kShortImage);
    WorkSpaceImage::Read(m_flash_api_p, (u32)at, seq, 4, kFile);
    ramlog_printf("UBI[%d]'s img_seq = %02X%02X%02X%02X\n", (int)j, seq[0], seq[1], seq[2], seq[3]);

    // The header in UBI's own order: big-endian fields.
    u8 h[kHeaderBytes];
    std::memset(h, 0, sizeof h);
    PutBE32(h, 0x55424923u);  // "UBI#"
    h[4] = 1;                 // version
    PutBE32(h + 16, 2048);    // VID header offset
    PutBE32(h + 20, 4096);    // data offset
    // Stored reversed per group like every field: the image's bytes land
    // as they lie in the image.
    for (u32 k = 0; k < 4; ++k) h[kImgSeqAt + k] = seq[3 - k];
    PutBE32(h + 60, crc32(0xFFFFFFFFu, h, 60));
    SwapBuff(h, kHeaderBytes);
    std::memcpy(page, h, kHeaderBytes);
    CalculateSpareData(page, page + m_mainarea_sz_bytes);
    if (m_dev_word_size == 2) SwapEndianBuff(page, m_page_sz_bytes);
}

void BBMgr_HUMAXUBI::CalculateSpareData(const u8* main, u8* spare) {
    u8 msg[kSectorBytes + kFreeBytes];
    std::memset(msg + kSectorBytes, 0xFF, kFreeBytes);
    for (u32 s = 0; s < m_mainarea_sz_bytes / kSectorBytes; ++s) {
        std::memcpy(msg, main + kSectorBytes * s, kSectorBytes);
        nand_calculate_ecc_BRCM(msg, spare + kSpareStride * s + kParityAt);
    }
}

bool BBMgr_HUMAXUBI::BadBlocksReadNotify() {
    ramlog_printf("BBMgr_HUMAXUBI::BadBlocksReadNotify\n");
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    blankdatacheck = currentblocknum = 0;
    return stop;
}

void BBMgr_HUMAXUBI::MapBlocks() {
    ramlog_printf("BBMgr_HUMAXUBI::MapBlocks \n");
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        u32* map = m_dwBlockMap[d];
        const BadBlkTable* list = m_bad_blk_table[d];
        const u32 listed = m_bad_blk_cnt[d];
        std::memset(map, 0xFF, m_img_blocks * 4u);
        u32 s = 1;
        for (u32 j = 0; j < m_num_partitions; ++j) {
            const u32* e = m_part_info[j];
            if (e[LSIZE] == 0) continue;
            const u32 bad = BadBlockList::CountInRange(list, listed, e[PSTART], (u64)e[PSTART] + e[PSIZE] - 1);
            if (bad > e[PSIZE] - e[LSIZE]) PartitionCore::FailPartitionDut(*this, j, d, kShortage);
            if ((u64)e[LSTART] + e[LSIZE] + 1 >= m_dev_blocks)
                ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: endPart<m_dev_blocks");
            // No upper bound inside the device: a DUT short of good blocks
            // spills past the partition's end (it was failed above).
            PartitionCore::SkipMapFrom(map, e[LSTART] + 1, e[LSTART] + e[LSIZE], e[PSTART], list, listed,
                                       m_dev_blocks - 1);
            s = e[LSTART] + e[LSIZE] + 1;
        }
        for (u32 j = 0; j < m_num_partitions; ++j) {
            if (!IsUbi(j)) continue;
            const u32* e = m_part_info[j];
            const u32 blanks = e[PSIZE] - e[LSIZE];
            for (u32 i = 0; i < blanks; ++i) {
                // The good block with LSize + i good blocks before it.
                const u64 p = BadBlockList::SkipTarget(list, listed, e[PSTART] + e[LSIZE] + i, e[PSTART]);
                map[s + i] = p < (u64)e[PSTART] + e[PSIZE] ? (u32)p : PartitionCore::MAP_UNMAPPED;
            }
            s += blanks;
        }
    }
}

void BBMgr_HUMAXUBI::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical >= m_img_blocks || !m_dwBlockMap.Allocated()) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = m_dwBlockMap[d][logical];
}

bool BBMgr_HUMAXUBI::IsBlank(const u8* page) const {
    return page && std::memcmp(page, m_blank_page.get(), m_page_sz_bytes) == 0;
}

void BBMgr_HUMAXUBI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    mode = DATA_MODE_COMMON;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    const u8* image = data[0];
    for (u32 j = 0; j < m_num_partitions; ++j) {
        if (!IsUbi(j)) continue;
        const u32* e = m_part_info[j];
        u8* header = static_cast<u8*>(m_ec_hdr_page[j].get());
        u8* chosen = nullptr;
        if (block < m_tot_real_img_blks) {
            if (block < e[LSTART] + 1 || block > e[LSTART] + e[LSIZE]) continue;
            if (currentblocknum != block) blankdatacheck = currentblocknum = 0;
            chosen = data[0];
            if (page == 0 && IsBlank(image)) {
                chosen = header;
                blankdatacheck = 1;
                currentblocknum = block;
            } else if (blankdatacheck && currentblocknum == block) {
                chosen = nullptr;  // the rest of a header block stays erased
            }
        } else {
            if (block < m_Blank_info[j][0] || block >= m_Blank_info[j][1]) continue;
            if (page != 0 || !IsBlank(image)) {
                for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
                return;
            }
            chosen = header;
        }
        for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = chosen;
        // A DUT without a block for this logical block gets nothing.
        for (u32 d = 0; d < MAX_SOCKET_NUM; ++d)
            if (m_dwBlockMap[d][block] == PartitionCore::MAP_UNMAPPED) {
                data[d] = nullptr;
                mode = DATA_MODE_PER_DUT;
            }
        return;
    }
}
