#include "bbm_schemes/skip_partition/BBMgr_Skip_DPS.h"

#include <cstring>

#include "bbm/BadBlockList.h"
#include "bbm_schemes/common/DpsHeaderWords.h"
#include "bbm_schemes/common/PartitionCore.h"
#include "ecc/Hamming.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(84, "Skip with DPS", "..\\BBMgr_Skip_DPS", BBMgr_Skip_DPS)

BBMgr_Skip_DPS::BBMgr_Skip_DPS(BB_SCHEME_CTOR_ARGS)
    : SkipCore(BB_SCHEME_CTOR_PASS) {}

BBMgr_Skip_DPS::~BBMgr_Skip_DPS() {
    ramlog_printf("BBMgr_Skip_DPS: dtor\n");
    m_dps_page.Free();
}

void BBMgr_Skip_DPS::Initialize() {
    // The header patch assumes four 528-byte sectors: nothing is allocated
    // for a device of another geometry.
    if (m_dev_word_size != 1)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    if (m_page_size != SECTORS * SECTOR_DATA || m_spare_sz_words != SECTORS * SECTOR_SPARE)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "Skip with DPS serves only devices with 2048 + 64-byte pages.");
    BadBlockMgr::Initialize();
    if (!m_bb_mark_array) {
        // The low byte of spare bytes 0 and 53; the end code at entry 54.
        u16* a = PartitionCore::NewMarkArray(m_flash_api_p, MARK_CODES, kFile);
        m_bb_mark_array.Hold(m_flash_api_p, a);
        a[0] = 3;
        a[53] = 3;
        a[54] = 15;
        a[55] = 0;
    }
    if (!m_dps_page.Alloc(m_flash_api_p, m_page_sz_bytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Allocation of DPS Failed.");
}

u32 BBMgr_Skip_DPS::FrontBlocks() {
    const u32 p = NumBlocksProgGet();
    return p > END_BLOCKS ? p - END_BLOCKS : 0;
}

void BBMgr_Skip_DPS::BlockNumTranslate(u32 logical, u32* physical, u32 start) {
    const u32 front = FrontBlocks();
    if (logical < front) {
        SkipTranslate(logical, physical, start);
        return;
    }
    // Logical P - 1 goes to the last good block, P - 2 to the one below, ...
    const u32 fromEnd = NumBlocksProgGet() - logical;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const s64 phys = logical < front + END_BLOCKS
                             ? BadBlockList::SkipDownTarget(m_bad_blk_table[d], m_bad_blk_cnt[d], m_dev_blocks, fromEnd)
                             : -1;
        if (phys < 0) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
        physical[d] = (u32)phys;
    }
}

u32 BBMgr_Skip_DPS::make_ecc_256word(const u8* sector) {
    // Bit p of word m is bit p % 8 of byte 2m + p / 8, whose bit address is
    // 16m + p: the parities of address bits 4 to 11 are the line parities,
    // those of bits 0 to 3 the column parities, in the placement of the
    // controller's sector data code.
    return (u32)make_ecc_512byte(sector);
}

void BBMgr_Skip_DPS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block < FrontBlocks() || page != 0) {
        mode = DATA_MODE_COMMON;
        return;
    }
    mode = DATA_MODE_PER_DUT;
    u8* image = data[0];
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        u8* copy = m_dps_page[d];
        std::memcpy(copy, image, m_page_sz_bytes);
        PatchHeader(d, copy);
        data[d] = copy;
    }
}

void BBMgr_Skip_DPS::PatchHeader(u32 d, u8* page) {
    const BadBlkTable* list = m_bad_blk_table[d];
    const u32 listed = m_bad_blk_cnt[d];
    DpsHeaderWords hdr(page, m_page_sz_bytes, SECTOR_SPARE, SECTOR_DATA);
    // The geometry check of Initialize keeps every field inside the page.
    u32 v = 0;
    hdr.Get(HDR_BLOCK, &v);
    hdr.Put(HDR_BLOCK, (u32)BadBlockList::SkipTarget(list, listed, v, 0));
    hdr.Put(HDR_BAD_COUNT, listed);

    u32 e[HDR_ENTRIES];
    for (u32 q = 0; q < HDR_ENTRIES; ++q) hdr.Get(HDR_ENTRY0 + HDR_ENTRY_STEP * q, &e[q]);
    // The forward entries: the run from E0 while the numbers rise, ended by
    // the first entry not above the one before it, at most E0 .. E13; E14
    // and the entries after the run keep the image's values.
    u32 run = 1;
    while (run < HDR_ENTRIES - 2 && e[run] > e[run - 1]) ++run;
    for (u32 q = 0; q < run; ++q) {
        const u32 moved = (u32)BadBlockList::SkipTarget(list, listed, e[q], 0);
        hdr.Put(HDR_ENTRY0 + HDR_ENTRY_STEP * q, moved);
    }
    // E15 names an end block: counted down from the device end as the
    // translation of the last four logical blocks does. A number past the
    // device keeps its value; one with no good block at or below it becomes
    // 0xFFFFFFFF.
    u32 last = e[HDR_ENTRIES - 1];
    if (last < m_dev_blocks) {
        const s64 down = BadBlockList::SkipDownTarget(list, listed, m_dev_blocks, m_dev_blocks - last);
        last = down < 0 ? 0xFFFFFFFFu : (u32)down;
    }
    hdr.Put(HDR_ENTRY0 + HDR_ENTRY_STEP * (HDR_ENTRIES - 1), last);

    // Each sector's code, least significant byte first.
    for (u32 s = 0; s < SECTORS; ++s) {
        u8* sector = page + hdr.SectorStart(s);
        const u32 code = make_ecc_256word(sector);
        sector[SECTOR_CODE] = (u8)code;
        sector[SECTOR_CODE + 1] = (u8)(code >> 8);
        sector[SECTOR_CODE + 2] = (u8)(code >> 16);
    }
}
