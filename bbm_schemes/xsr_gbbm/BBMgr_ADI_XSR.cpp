// "XSR with ADI solution" (see BBMgr_ADI_XSR.h).
#include "bbm_schemes/xsr_gbbm/BBMgr_ADI_XSR.h"

#include <cstdio>
#include <cstring>

#include "ecc/Hamming.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(172, "XSR with ADI solution", "..\\BBMgr_ADI_XSR", BBMgr_ADI_XSR)

BBMgr_ADI_XSR::BBMgr_ADI_XSR(BB_SCHEME_CTOR_ARGS)
    : BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_PASS, "BBMgr_ADI_XSR", false, 4, 2), m_dwBootLoaderBlks(0) {
    m_noReplaceBelow = kBootBlocks;
}

const char* BBMgr_ADI_XSR::ReportFile() const { return kFile; }

void BBMgr_ADI_XSR::GetECC(const u8* data, u8* out) { ::GetECC(data, out); }

void BBMgr_ADI_XSR::Initialize() {
    ramlog_printf("BBMgr_ADI_XSR::Initialize\n");
    InitializePartInfo(false);
    m_partition_num = (u8)m_partCount;
    ramlog_printf("m_partition_num = %d\n", (int)m_partition_num);

    // 512-word pages of a 16-bit bus carry marks at spare bytes 5 and 21.
    ReadRbaLength({true, 22});
    const u32 rbaLen = m_blk_bad_max + NumSpecial();
    BadBlockMgr::Initialize();

    TakeSocketPages({m_pULockPCB, m_pXSRPartPage, m_pLockPCB, m_pUBMP, m_pLBMP});
    m_pEmptyBMP = TakePage();

    char line[96];
    SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, kFile);
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, kFile);
    SFValueGetPrivate("BootCode SizeBlock", &m_dwBootLoaderBlks, __LINE__, kFile);
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d",
                  (int)m_usRBAStartNo, (int)m_usRBABlkAmount, (int)m_dwBootLoaderBlks);
    m_flash_api_p->EvtLogPost(line);
    PostUnlockedLine();

    const u64 rbaEnd = (u64)m_usRBAStartNo + m_usRBABlkAmount;
    if (m_usRBABlkAmount != rbaLen) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "RBA block number does not match");
    if (m_img_blocks > m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Image blks exceed device blks");
    if (rbaEnd > m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "RBA area exceeds device size.");
    if (m_UnlockedAreaStartBlk < kBootBlocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Start of second partition is below UBA start");
    if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Start of second partition overlaps with RBA area");
    if (m_dwBootLoaderBlks >= kBootBlocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "bootloader block size overlaps with XSR area");
    // The user area ends where the RBA begins, and the image holds the boot
    // area and the RBA at least: else its user-block count would wrap or
    // reach into the boot area or the RBA.
    if (rbaEnd != m_dev_blocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "RBA area is not at the end of the device");
    if (m_img_blocks < kBootBlocks + (u64)m_usRBABlkAmount) {
        std::snprintf(line, sizeof line, "Image blks (%u) are fewer than the boot area plus RBA blocks (%u)",
                      (unsigned)m_img_blocks, (unsigned)(kBootBlocks + m_usRBABlkAmount));
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    m_ImgUserBlks = m_img_blocks - m_usRBABlkAmount;
    CalculateReplacementBlks();

    // The boot area beyond the boot loader is not programmed; the special
    // logical blocks are, and nothing after them.
    for (u32 b = m_dwBootLoaderBlks; b < kBootBlocks; b++) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    for (u32 b = m_ImgUserBlks; b < m_ImgUserBlks + NumSpecial(); b++)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 1);
    for (u32 b = m_ImgUserBlks + NumSpecial(); b < m_dev_blocks; b++)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableCommit();
}

void BBMgr_ADI_XSR::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical > NumBlocksProgGet()) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    if (logical < kBootBlocks) {
        // The boot area skips its bad blocks (block 0 is never bad here).
        for (int d = 0; d < MAX_SOCKET_NUM; d++) {
            const BadBlkTable* list = m_bad_blk_table[d];
            u64 p = logical, lower = 0;
            for (;;) {
                u32 n = 0;
                for (u32 r = 0; r < m_bad_blk_cnt[d]; r++) {
                    const u32 b = list[r].dwBadBlk;
                    if (b != 0 && b >= lower && b <= p) n++;
                }
                if (n == 0) break;
                lower = p + 1;
                p += n;
            }
            physical[d] = (u32)p;
        }
        return;
    }
    if (logical >= m_ImgUserBlks) {
        TranslateSpecial(logical - m_ImgUserBlks, physical);
        return;
    }
    TranslateUser(logical, physical);
}

bool BBMgr_ADI_XSR::BadBlocksReadNotify() {
    ramlog_printf("BBMgr_ADI_XSR::Initialize\n");
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        u32 inBoot = 0;
        for (u32 r = 0; r < m_bad_blk_cnt[d]; r++)
            if (m_bad_blk_table[d][r].dwBadBlk < kBootBlocks) inBoot++;
        if (inBoot <= kBootBlocks - m_dwBootLoaderBlks) continue;
        char line[128];
        std::snprintf(line, sizeof line,
                      "There are too many bad blocks in BootLoader Area on the device need:%d blocks of padding "
                      "on DUT%d \n",
                      2, (int)SocketNumChange(d + 1));
        if (FailDut(d, line)) stop = true;
    }
    if (stop) return true;
    return PCBBufferGenerate() != 0;
}

void BBMgr_ADI_XSR::SetSpareAreaValuesLargeDW(u8* page, u8* spare, u32 /*special_block*/) {
    Xsr::SetSpareLargePageMarks(spare);
    GetECC(page, spare + 8);
    std::memset(spare + 11, 0xFF, 4);
}

void BBMgr_ADI_XSR::BuildSocket(int d) {
    static const u8 kSignature[8] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};
    BuildSocketPages(d, kSignature, 0x00010000, 0xFF, m_special[kSecondLpcb][d], kBootBlocks, Xsr::kMapHeader);
    // The empty map: its header alone, built like the socket's buffers.
    Xsr::BuildMapSectors(m_pEmptyBMP, m_PCBPageBytes, nullptr, 0, 0, 0, m_usRBAStartNo, 1, Xsr::kMapHeader);
    FinishBuffer(m_pEmptyBMP, 5);
}
