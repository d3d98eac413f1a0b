// Scheme "BBM ICERA 4bit ECC": the header-copy layout of "BBM ICERA" (header
// pages, bad-block bitmaps, boot copies, file-system partitions, the bitmaps
// read back at power-up) with a 52-bit code that corrects 4 bit errors in
// place of the fragment code, and the header naming the boot area's last
// block at bytes 56-59. The page (P bytes) is cut into P / 528 chunks of 528
// bytes, the last one of 520; chunk i's two parity words lie little-endian
// at main + 16 i + 8 and + 12, computed in chunk order so that a later chunk
// covers the earlier chunks' parity.
#pragma once

#include "bbm_schemes/tables/BBMgr_ICERA.h"

class BBMgr_ICERA_4bitECC : public BBMgr_ICERA {
public:
    BBMgr_ICERA_4bitECC(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_ICERA_4bitECC() override;

    enum : u32 { kLastChunkBytes = 520, kParityBytes = 8 };

    // The code of one chunk of len bytes held as 32-bit words (byte 4j is
    // bits 0-7 of word j): each data bit, least significant first, shifts a
    // 52-bit register right with feedback 0x974798D860000. parity[0] gets
    // register bits 0-31, parity[1] bits 32-51.
    static void CalculateParity(const u32* words, u32 len, u32 parity[2]);
    // Fills the parity slots of a page of page_bytes bytes (main_bytes of
    // main area) in the 8-bit layout, chunk by chunk.
    static void Calculate4bitECC(u8* page, u32 main_bytes, u32 page_bytes);

protected:
    void WritePageCodes(u8* page) override;
    bool CheckPageCodes(const u8* page, int dut, int index) override;
};
