#include "bbm_schemes/tables/BBMgr_Skip_MX51.h"

#include <cstdio>
#include <cstring>

#include "ecc/BchSerial.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(177, "Skip_MX51", "..\\BBMgr_Skip_MX51", BBMgr_Skip_MX51)

const u8 BBMgr_Skip_MX51::kBbtSignature[4] = {0x42, 0x42, 0x44, 0x54};

namespace {

// The sector's bytes in pairs, the odd byte first, each from bit 7 down and
// inverted; the remainder inverted after sixteen 0 and eight 1 bits, packed
// as the controller's four words.
const BchSerialCode kCode14 = {kBch13T8Generator, true, 0, false, true,
                               "000000000000000011111111", true, true};

// Stream offsets of the structure's fields that every DUT receives alike.
const ImxBoot::BootCopies::Field kFields[] = {{40, 0xCB000002u}, {56, 1}, {60, 1}};

}  // namespace

BBMgr_Skip_MX51::BBMgr_Skip_MX51(BB_SCHEME_CTOR_ARGS)
    : BootStructureSkip(BB_SCHEME_CTOR_PASS, kFile),
      m_MainBytes(m_dev_word_size * m_page_size),
      m_SpareBytes(m_dev_word_size * m_spare_sz_words),
      m_RawPageBytes(m_MainBytes + m_SpareBytes),
      m_RawBlockBytes(m_pages_per_block * m_RawPageBytes),
      m_BbtBlock(NO_BBT_BLOCK) {
    ramlog_printf("page pattern: %d + %d\n", (int)m_MainBytes, (int)m_SpareBytes);
    u32 v = 0;
    if (m_flash_api_p->FeatureValueGet("Bad Block Marker Offset", &v) && (v == 0 || v == 2 || v == 3)) {
        if (m_page_size != MAIN_BYTES)
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
        m_bb_mark_offset = v == 0 ? 0 : v == 2 ? 96 : 183;
    }
}

BBMgr_Skip_MX51::~BBMgr_Skip_MX51() {
    ramlog_printf("BBMgr_Skip_MX51: dtor\n");
    m_PageBuf.Free();
}

void BBMgr_Skip_MX51::ECC_Skip_MX51_14BYTE(const u8* data, u8* out) {
    BchSerialEncode(kCode14, data, CODED_BYTES, out, PARITY_BYTES);
}

void BBMgr_Skip_MX51::CompareWordOutOfWorkspace(u32 value, u32 offset) {
    if (m_boot.ImageWord(offset) == value) return;
    m_flash_api_p->EvtLogPost("Wrong DPS Signature in data file");
    ramlog_printf("Wrong DPS Signature.\n");
    BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
}

void BBMgr_Skip_MX51::Initialize() {
    BadBlockMgr::Initialize();
    if (m_MainBytes != MAIN_BYTES || m_SpareBytes != SPARE_BYTES) {
        ramlog_printf("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    }
    if (m_blk_bad_max > BBT_MAX_LISTED)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "The \"BB: max allowed\" bad blocks do not fit the BBDT page's list.");
    m_block_map.Allocate(m_flash_api_p, m_dev_blocks, kFile);
    SelectBootBlocks(false);

    m_boot.Load(m_flash_api_p, {SECTOR_SPARE, BOOT_PAGES, AREA_BYTES}, m_RawPageBytes,
                (u32)((u64)m_RawBlockBytes * (m_dev_blocks - ImxBoot::END_BLOCKS)), kFile);
    CompareWordOutOfWorkspace(ImxBoot::SIGNATURE, 0);
    m_boot.ReadEntries(m_flash_api_p, m_dev_blocks, kFile);
    // The "BBDT" page lies in the block named just before a zero entry.
    m_BbtBlock = NO_BBT_BLOCK;
    for (u32 j = 1; j < ImxBoot::ENTRIES; ++j)
        if (m_boot.m_entry[j].block == 0 && m_boot.m_entry[j - 1].block != 0)
            m_BbtBlock = m_boot.m_entry[j - 1].block;
    if (m_BbtBlock != NO_BBT_BLOCK && m_BbtBlock >= m_dev_blocks)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "The BBDT block lies beyond the device.");

    if (!m_bb_mark_array) {
        u32 valid = 0, offset = 0;
        m_flash_api_p->FeatureValueGet("Special BB Mark Valid", &valid);
        m_flash_api_p->FeatureValueGet("Bad Block Marker Offset", &offset);
        PartitionCore::MarkRules rules = PartitionCore::kPartitionMarkRules;
        rules.width_text = "device data width specified neither 16 nor 8!?";
        m_bb_mark_array.Hold(m_flash_api_p, PartitionCore::NewMarkArray(m_flash_api_p, MARK_CODES, kFile));
        PartitionCore::ApplyPartitionMarks(m_flash_api_p, m_bb_mark_array, MARK_CODES, m_dev_word_size,
                                           m_page_size, m_spare_sz_words, {valid, offset, 0}, kFile,
                                           rules);
    }
    if (!m_PageBuf.Alloc(m_flash_api_p, m_RawPageBytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No Enough memory allocated\n");
}

u32 BBMgr_Skip_MX51::ExtraFields(const ImxBoot::BootCopies::Field** fields) {
    *fields = kFields;
    return sizeof kFields / sizeof kFields[0];
}

void BBMgr_Skip_MX51::SealCopy(u32 d) {
    u8* area = m_boot.Copy(d);
    for (u32 s = 0; s < SEALED_SECTORS; ++s) {
        u8* sector = area + SECTOR_BYTES * s;
        ECC_Skip_MX51_14BYTE(sector, sector + CODED_BYTES);
    }
}

u8* BBMgr_Skip_MX51::BbtPage(u32 d, const u8* image) {
    u8* page = m_PageBuf[d];
    std::memcpy(page, image, m_RawPageBytes);
    const u32 listed = m_bad_blk_cnt[d];
    if (listed == 0) return page;  // the image's page as it is
    if (std::memcmp(page, kBbtSignature, sizeof kBbtSignature) != 0) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "BBT Signature is not correct in SKT%d", (int)SocketNumChange(d + 1));
        if (FailDut(d, msg)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, msg);
        return nullptr;
    }
    PutLE32(page + BBT_COUNT, listed);
    for (u32 i = 0; i < listed && i < BBT_MAX_LISTED; ++i)
        PutLE32(page + BBT_LIST + 4 * i, m_bad_blk_table[d][i].dwBadBlk);
    ECC_Skip_MX51_14BYTE(page, page + CODED_BYTES);
    return page;
}

void BBMgr_Skip_MX51::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                  ImagePageInfo& info) {
    BootStructureSkip::PageDataGet(block, page, mode, data, info);
    if (block != m_BbtBlock || page != 0) return;
    u8* image[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    DATA_MODE_E image_mode = DATA_MODE_COMMON;
    BadBlockMgr::PageDataGet(block, page, image_mode, image, info);
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        const u8* src = image_mode == DATA_MODE_COMMON ? image[0] : image[d];
        data[d] = (!src || m_block_map.Unmapped(d, block, m_dev_blocks)) ? nullptr : BbtPage(d, src);
    }
}
