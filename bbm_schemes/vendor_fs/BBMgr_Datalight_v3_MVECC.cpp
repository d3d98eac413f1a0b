// "FlashFX Pro 3.0 with MarvelECC" (see BBMgr_Datalight_v3_MVECC.h).
#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v3_MVECC.h"

#include <cstdio>

#include "ecc/Hamming.h"
#include "platform/ose.h"

// Reuses the Pro 3.0 reserve handling and BMP page building, but replaces the allocation order and
// adds sector codes to each BMP page. Initialize checks that the spare can hold those codes before
// the base sets anything up.
BB_SCHEME_REGISTRATION(142, "FlashFX Pro 3.0 with MarvelECC", "..\\BBMgr_Datalight_v3_MVECC",
                       BBMgrDatalight_v3MVECC)

BBMgrDatalight_v3MVECC::BBMgrDatalight_v3MVECC(BB_SCHEME_CTOR_ARGS) : BBMgrDatalight_v3(BB_SCHEME_CTOR_PASS) {}

BBMgrDatalight_v3MVECC::~BBMgrDatalight_v3MVECC() { ramlog_printf("BBMgrDatalight_v3MVECC: dtor\n"); }

void BBMgrDatalight_v3MVECC::Initialize() {
    // One code per 512-byte sector after the first 40 spare bytes.
    const u64 need = kCodeStart + 6ull * (m_mainarea_sz_bytes / 512);
    if (m_spare_sz_bytes < need) {
        char line[120];
        std::snprintf(line, sizeof line, "Spare area of %u bytes cannot hold the sector codes: %u bytes needed",
                      (unsigned)m_spare_sz_bytes, (unsigned)need);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, line);
    }
    BBMgrDatalight_v3::Initialize();
}

// The search direction has no effect here. With fsStart 0 no user-area bad block is skipped, and
// each entry carries the block's absolute number.
u32 BBMgrDatalight_v3MVECC::BlockMapGenerate(int dut, u32* map, bool /*from_top*/) {
    return SequentialMapGenerate(dut, map, 0, false);
}

void BBMgrDatalight_v3MVECC::BmpPageImageDone(u8* page) {
    u8* spare = page + m_mainarea_sz_bytes;
    // On a 2048-byte page the four codes start at spare bytes 40, 46, 52 and 58 and end at byte
    // 63.
    for (u32 k = 0; 512 * (k + 1) <= m_mainarea_sz_bytes; k++)
        ECC_Monahans_6BYTE(page + 512 * k, spare + kCodeStart + 6 * k, (u8)m_dev_word_size);
}
