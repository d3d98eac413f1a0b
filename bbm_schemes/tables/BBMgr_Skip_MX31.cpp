#include "bbm_schemes/tables/BBMgr_Skip_MX31.h"

#include "ecc/Hamming.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(134, "Skip_MX31", "..\\BBMgr_Skip_MX31", BBMgr_Skip_MX31)

BBMgr_Skip_MX31::BBMgr_Skip_MX31(BB_SCHEME_CTOR_ARGS)
    : BootStructureSkip(BB_SCHEME_CTOR_PASS, kFile),
      m_MainBytes(m_dev_word_size * m_page_size),
      m_SpareBytes(m_dev_word_size * m_spare_sz_words),
      m_RawPageBytes(m_MainBytes + m_SpareBytes),
      m_RawBlockBytes(m_pages_per_block * m_RawPageBytes) {
    // The mark moves to word 48 of the spare area on 2048-word pages.
    MarkerOffsetOption(48, __LINE__, kFile);
}

BBMgr_Skip_MX31::~BBMgr_Skip_MX31() { ramlog_printf("BBMgr_Skip_MX31: dtor\n"); }

void BBMgr_Skip_MX31::Initialize() {
    BadBlockMgr::Initialize();
    // Eight pages of a larger page would overrun the work-space areas.
    if (m_RawPageBytes > MAX_PAGE_BYTES)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile,
                      "Skip_MX31 serves pages of at most 2112 bytes.");
    m_block_map.Allocate(m_flash_api_p, m_dev_blocks, kFile);
    SelectBootBlocks(true);

    const u32 last4 = m_dev_blocks - ImxBoot::END_BLOCKS;
    m_boot.Load(m_flash_api_p, {SECTOR_SPARE, BOOT_PAGES, AREA_BYTES}, m_RawPageBytes,
                (u32)((u64)m_RawBlockBytes * last4), kFile);
    if (m_boot.ImageWord(0) != ImxBoot::SIGNATURE) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    m_boot.ReadEntries(m_flash_api_p, m_dev_blocks, kFile);
}

void BBMgr_Skip_MX31::SealCopy(u32 d) {
    u8* area = m_boot.Copy(d);
    for (u32 n = 0; n < SEALED_SECTORS; ++n) {
        u8* s = area + SECTOR_BYTES * n;
        const u32 data = (u32)make_ecc_512byte(s);
        const u32 spare = (u32)make_ecc_3byte(s + SPARE_CODED);
        s[DATA_CODE] = (u8)data;
        s[DATA_CODE + 1] = (u8)(data >> 8);
        s[DATA_CODE + 2] = (u8)(data >> 16);
        s[SPARE_CODE] = (u8)spare;
        s[SPARE_CODE + 1] = (u8)(spare >> 8);
    }
}
