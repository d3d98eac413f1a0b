// Program: the one-shot marking steps after a power-up, the choice of path,
// the processor-driven page loop and the program status checks.
#include <cstdio>
#include <cstring>

#include "host_link/LM_Phapi.h"
#include "nand_api/NANDHardwareAPI.h"
#include "platform/bus.h"
#include "platform/cpu.h"
#include "stdnand/StdNand.h"

static const char kFile[] = "stdnand/StdNandProgram.cpp";

int StdNand::Program(ImagePageInfo& info) {
    RequireReady(__LINE__, "Program");
    SwitchToDie(0);
    if ((m_FirstCallFlags & 1) && m_MarkBadResult == 0) WriteNewBadBlocks();
    if (ResetDevice()) return ALG_RES_PROGRAM_FAIL;
    CeLow();
    if (m_FirstCallFlags & 1) {
        FlashProgAPI* host = m_flashprogapi_p;
        u32 fill = 0;
        host->FeatureValueGet("Fill bad block with zero", &fill);
        if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1) fill = 1;
        if (fill == 1) FillBadBlock();
        u32 type = 0;
        if (host->FeatureValueGet("Bad block handling type", &type) && type == 88) MarkBadBlock();
        int r = PreProgVeriBlocks();
        if (r) return r;
    }
    int result;
    if (ProcessorPathOnly())
        result = Program_Std(info);
    else if (StreamPathFor(info))
        result = PV_TS(info, 3);
    else
        result = Program_SM(info);
    if (result == 0 && m_pOtpInfo) result = ProgramOTP(info);
    if (result == 0 && ResetDevice()) result = ALG_RES_PROGRAM_FAIL;
    m_FirstCallFlags &= (u8)~1u;
    return result;
}

int StdNand::Program_Std(ImagePageInfo& info) {
    fc_printf("StdNand::Program() blk %d to %d\n", (int)info.start_blk, (int)(info.start_blk + info.num_blks - 1));
    u32 end = info.start_blk + info.num_blks;
    u32 progBlocks = m_bb_mgr_p->NumBlocksProgGet();
    if (progBlocks < end) end = progBlocks;
    int result = ResetDevice() ? ALG_RES_PROGRAM_FAIL : 0;
    CeLow();
    m_bProgramPassDone = false;
    FlashProgAPI* host = m_flashprogapi_p;
    for (u32 b = info.start_blk; b < end && result == 0; b++) {
        if (host->SysEventPoll()) {
            result = ALG_RES_ABORTED;
            break;
        }
        if (!host->BlockEnableGet(BLK_LIST_PROGRAM, b + m_BlockOffset)) continue;
        u32 phys[MAX_SOCKET_NUM], dieBlocks[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
        BlockNumTranslate(b, phys, dieBlocks, dies);
        SetChipECC((u8)QueryExpOnChipECCState(b));
        for (u32 die = 0; die < m_NumDies; die++) {
            if (!CheckDieExist(die, dies) || !SwitchToDie(die, dies)) continue;
            if (ProgramBlock_Std(info, b, dieBlocks) != 0) result = ALG_RES_PROGRAM_FAIL;
            if (m_NumDies > 1) SetDutsState(0xFF);
            if (result) break;
        }
    }
    if (result == 0) result = ProgStatusCheck();
    if (ResetDevice()) result = ALG_RES_PROGRAM_FAIL;
    if (result == 0) m_bProgramPassDone = true;
    return result;
}

u8 StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8** data) {
    if (mode == BadBlockMgr::DATA_MODE_COMMON) return data[0] ? 0xFF : 0;
    int nonNull = 0;
    for (int k = 0; k < MAX_SOCKET_NUM; k++)
        if (data[k]) nonNull++;
    if (nonNull == MAX_SOCKET_NUM) return 0xFF;
    if (nonNull == 0) return 0;
    u8 mask = (u8)(ActiveDUTMaskGet() & 0xFF);
    bool cleared = false;
    for (int k = 0; k < MAX_SOCKET_NUM; k++) {
        if (!data[k] && (mask & (1u << k))) {
            mask &= (u8)~(1u << k);
            cleared = true;
        }
    }
    return cleared ? mask : 0xFF;
}

int StdNand::ProgramBlock_Std(ImagePageInfo& info, u32 b, u32* dieBlocks) {
    CheckBlockFreePages(info, b);
    int result = 0;
    const DEVPARMS* d = m_devparms_p;
    // Sockets the scheme gives no block for this logical block take no page.
    u32 unmapped = m_UnmappedMask;
    // Sockets taking part in this block (a die switch may have parked some).
    const u8 blockDuts = (u8)(ActiveDUTMaskGet() & 0x0F);
    try {
        for (u32 p = 0; p < m_PagesPerBlock && result == 0; p++) {
            if (m_bSkipFreePages) {
                if (SkipPageAsFree(b, p)) continue;
            } else if (m_bSkipLastFreeSpace) {
                if (SkipPageAsFree(b, p)) continue;
            }
            u32 n = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
            if (n > m_PageWords) n = m_PageWords;  // never past the page
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            u8* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
            m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
            u8 mask = CheckDutlife(mode, data) & 0x0F;
            mask &= (u8)~unmapped;
            if (mask == 0) continue;
            if (mask != 0x0F && !SetDutsState(mask & blockDuts)) {
                SetDutsState(blockDuts);
                continue;
            }
            if (m_bCheckBBMarkInImage && !m_bProgramPassDone) {
                int np = GetBBMarkPages((int)b);
                for (int j = 0; j < np; j++) {
                    if ((u32)GetRealBBMarkPage((int)b, j) == p) {
                        CheckImageBadBlkmark(n, data, mode, b, p, MarkArrayFor(n));
                        break;
                    }
                }
            }
            result = GetProgResult(b, dieBlocks, p);
            if (result) break;
            if (BlkAddSet(0x80, false, b, dieBlocks, p, d->ProgBusyPolls, false)) {
                result = ALG_RES_FAILED;
                break;
            }
            if (mode == BadBlockMgr::DATA_MODE_COMMON) {
                PageProgramGang(data[0], n);
            } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
                PageProgramSet(data, n);
            }
            CmdCycle(0x10);
            Spin(10);
            if (d->PageBusFlags & 0x1000) {
                result = GetProgResult(b, dieBlocks, p);
                if (result) break;
            }
            if (mask != 0x0F) SetDutsState(blockDuts);
        }
    } catch (...) {
        ResumeParked();
        throw;
    }
    // Sockets parked for a page are never left parked when the block ends.
    ResumeParked();
    return result;
}

int StdNand::GetProgResult(u32 b, u32*, u32 p) {
    const DEVPARMS* d = m_devparms_p;
    SetStatusCompare();
    u16 failing = 0;
    // Every page judged here was programmed by the processor (the processor-
    // driven path, the pre-program pass), so on every controller the devices'
    // status answers; pages the engine programs are judged by SmCollectProgram.
    if (m_uSdelayBusyPoll) Spin(m_uSdelayBusyPoll * 10);
    CmdCycle(0x70);
    int polls = (int)d->ProgBusyPolls;
    if (polls <= 0) return 0;
    for (int i = 0; i < polls; i++) {
        failing = ReadGang() & 0x0F;
        if (failing == 0) return 0;
        if (d->DieModeFlags & 0x2) CmdCycle(0x70);
        Spin(10);
    }
    fc_printf("Program fail, log_blk %d, page %d\n", (int)b, (int)p);
    if (MisCompare(AlgorithmTypes::PROGRAM, (u8)(failing & 0xFF), DeviceAddrCompute(b, p), ReadCompare())) return 0;
    return ALG_RES_PROGRAM_FAIL;
}

int StdNand::ProgStatusCheck() {
    const DEVPARMS* d = m_devparms_p;
    CmdCycle(0x70);
    SetStatusCompare();
    int polls = (int)d->ProgBusyPolls;
    u16 failing = 0;
    for (int i = 0; i < polls; i++) {
        failing = ReadGang() & 0x0F;
        if (failing == 0) return 0;
        if (d->DieModeFlags & 0x2) CmdCycle(0x70);
        Spin(10);
    }
    if (polls <= 0 || failing == 0) return 0;
    if (MisCompare(AlgorithmTypes::PROGRAM, (u8)(failing & 0xFF), 0, ReadCompare())) return 0;
    return ALG_RES_PROGRAM_FAIL;
}

int StdNand::CheckBlockFreePages(ImagePageInfo& info, u32 b) {
    if (m_FreeScanMarker > b) {
        m_FreeScanMarker++;
        return 1;
    }
    m_FreeScanMarker = b;
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return 1;
    // Blocks beyond the image have no entry and are never free.
    if (b >= m_ImageBlocks || !m_pPageFreeStatus || !m_pBlockLastFreeSpaceBgnPage) return 1;
    for (u32 p = 0; p < m_PagesPerBlock; p++) {
        u32 n = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        u8* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
        if (mode != BadBlockMgr::DATA_MODE_COMMON || !data[0]) continue;
        u32 bytes = (n * (m_DataWidth / 8)) % 65536;
        bool allFF = true;
        for (u32 i = 0; i < bytes && allFF; i++)
            if (data[0][i] != 0xFF) allFF = false;
        if (allFF) {
            u32 idx = b * m_PagesPerBlock + p;
            m_pPageFreeStatus[idx / 8] |= (u8)(1u << (idx % 8));
        }
    }
    if (m_bSkipLastFreeSpace) {
        for (int p = (int)m_PagesPerBlock - 1; p >= 0; p--) {
            u32 idx = b * m_PagesPerBlock + (u32)p;
            if (!((m_pPageFreeStatus[idx / 8] >> (idx % 8)) & 1)) break;
            m_pBlockLastFreeSpaceBgnPage[b] = (u16)p;
        }
    }
    return 1;
}

// ---- one-shot marking steps ----

void StdNand::FillBadBlock() {
    FlashProgAPI* host = m_flashprogapi_p;
    HostMemHolder page(host, m_PageBytes);
    if (!page) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No enough memory for the zero page");
    std::memset(page.get(), 0, m_PageBytes);
    try {
        for (u32 die = 0; die < m_NumDies; die++) {
            SwitchToDie(die);
            for (u32 b = m_pDieInfo[die].FirstBlock; b <= m_pDieInfo[die].LastBlock && b < m_DevBlocks; b++) {
                u8 bad = m_PrimaryBadBlockInfo_p[b] & 0x0F;
                if (!bad) continue;
                u32 dieBlocks[MAX_SOCKET_NUM];
                BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
                if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros()) {
                    // Erase only where the block is bad.
                    u32 keep = ActiveDUTMaskGet() & 0x0F;
                    if (SetDutsState(bad & keep)) {
                        BlkAddSet(0x60, false, b, dieBlocks, 0, m_read_timeout, true);
                        CmdCycle(0xD0);
                        Spin(100);
                    }
                    SetDutsState(0xFF);
                }
                for (int k = 0; k < MAX_SOCKET_NUM; k++) {
                    if (!IsBlockBad((u32)k, b)) continue;
                    for (u32 p = 0; p < 2 && p < m_PagesPerBlock; p++) {
                        PageProgramDut(k, b, dieBlocks, p, page.bytes(), m_PageWords);
                        CeHigh();
                        CeLow();
                    }
                }
            }
        }
    } catch (...) {
        ResumeParked();
        throw;
    }
}

void StdNand::MarkBadBlock() {
    if (m_MainWords != 2048)
        ExcErrorMsg(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "MarkBadBlock() can only run with large page device!");
    FlashProgAPI* host = m_flashprogapi_p;
    HostMemHolder held(host, m_PageBytes);
    if (!held) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No enough memory for the mark page");
    u8* page = held.bytes();
    std::memset(page, 0xFF, m_PageBytes);
    // Byte 5 of each 16-byte part of the spare area of this part.
    u32 spareStart = m_MainWords * (m_DataWidth / 8);
    for (u32 i = 0; i < 4; i++) {
        u32 off = spareStart + 16 * i + 5;
        if (off < m_PageBytes) page[off] = 0x00;
    }
    for (u32 die = 0; die < m_NumDies; die++) {
        SwitchToDie(die);
        for (u32 b = m_pDieInfo[die].FirstBlock; b <= m_pDieInfo[die].LastBlock && b < m_DevBlocks; b++) {
            if (!m_PrimaryBadBlockInfo_p[b]) continue;
            u32 dieBlocks[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            for (int k = 0; k < MAX_SOCKET_NUM; k++) {
                if (!IsBlockBad((u32)k, b)) continue;
                for (u32 p = 0; p < m_PagesPerBlock; p++) PageProgramDut(k, b, dieBlocks, p, page, m_PageWords);
                CeLow();
            }
        }
    }
    held.Free();
    ResetDevice();
    CeLow();
}

void StdNand::WriteNewBadBlocks() {
    fc_printf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice()) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Unknown error calling ResetDie");
    const DEVPARMS* d = m_devparms_p;
    u16 active = ActiveDUTMaskGet();
    for (int k = 0; k < MAX_SOCKET_NUM; k++) {
        if (!(active & (1u << k)) || !m_MarkBadList[k]) continue;
        for (int j = 0; j < m_MarkBadCount[k]; j++) {
            u32 b = m_MarkBadList[k][j];
            if (b >= m_DevBlocks) continue;
            if (m_pBBInfoBeforeMark && (m_pBBInfoBeforeMark[b] & (1u << k))) continue;
            fc_printf("DUT%d-%d, ", k, (int)b);
            u32 dieBlocks[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlocks, dies);
            for (u32 die = 0; die < m_NumDies; die++) {
                if (!CheckDieExist(die, dies) || !SwitchToDie(die, dies)) continue;
                for (int l = 0; l < m_MarkPageCount; l++) {
                    bool parked[MAX_SOCKET_NUM];
                    CeHigh();
                    DisableAllDutsExcept(k, parked);
                    CeLow();
                    try {
                        if (!BlkAddSet(0x80, false, b, dieBlocks, (u32)l, d->ProgBusyPolls, false)) {
                            PageProgramGang(m_pMarkPageData, m_PageWords);
                            CmdCycle(0x10);
                            Spin(10);
                            BusyWait(d->ProgBusyPolls, AlgorithmTypes::PROGRAM, (u32)l | (b << 12), true);
                        }
                    } catch (...) {
                        EnableDutsExcept(k, parked);
                        throw;
                    }
                    CeHigh();
                    EnableDutsExcept(k, parked);
                    CeLow();
                }
            }
        }
    }
    fc_printf("\n");
    if (ResetDevice()) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Unknown error calling ResetDie");
}
