// Program, verify and blank check through the controller's state machine:
// the engine moves a common page between a buffer RAM and all sockets while
// the processor prepares the next page in the other buffer and address set.
// Per-socket pages go through the processor-driven cycles with the engine
// disconnected. At most one engine operation is outstanding; its result is
// collected for the page that started it, and it is always waited for
// before the switch masks and the device are reset.
#include <cstdio>
#include <cstring>

#include "host_link/LM_Phapi.h"
#include "nand_api/NANDHardwareAPI.h"
#include "platform/bus.h"
#include "stdnand/StdNand.h"

static const char kFile[] = "stdnand/StdNandAccel.cpp";

// Polls of the engine's busy bit before it counts as timed out.
static const u32 kEngineProgPolls = 1000001;

void StdNand::GenerateDevAddr(u32* dieBlocks, u32 page, u32* address) {
    if (m_AleStyle > 7) return;
    for (int w = 0; w < 5; w++) address[w] = 0;
    for (int k = 0; k < MAX_SOCKET_NUM; k++) {
        // A socket without a block here gets row 0 (it takes no part).
        u32 row = dieBlocks[k] < m_DevBlocks ? page + dieBlocks[k] * m_PagesPerBlock : 0;
        const int first = m_AleStyle <= 1 ? 1 : 2;
        for (int c = 0; c < 3; c++) address[first + c] |= ((row >> (8 * c)) & 0xFF) << (8 * k);
    }
}

// ---- engine results ----

// Pulses the engine reset so its failure bits are cleared.
static void PulseEngineReset(NANDHardwareAPI* api) {
    u32 v = IoRead32(api->m_SM_CTRL_REG);
    IoWrite32(api->m_SM_CTRL_REG, v | 0x10000);
    IoWrite32(api->m_SM_CTRL_REG, v & ~(0x10000u | 0xFFu));
}

// Status poll after a program: the status compare values, reporting the
// sockets that fail as a program failure of this page.
int StdNand::PollProgStatus(u32 b, u32 p) {
    const DEVPARMS* d = m_devparms_p;
    SetStatusCompare();
    CmdCycle(0x70);
    int polls = (int)d->ProgBusyPolls;
    if (polls <= 0) polls = 1;
    u16 failing = 0;
    for (int i = 0; i < polls; i++) {
        failing = ReadGang() & 0x0F;
        if (failing == 0) return 0;
        if (d->DieModeFlags & 0x2) CmdCycle(0x70);
        Spin(10);
    }
    fc_printf("Program fail, log_blk %d, page %d\n", (int)b, (int)p);
    if (MisCompare(AlgorithmTypes::PROGRAM, (u8)failing, DeviceAddrCompute(b, p), ReadCompare())) return 0;
    return ALG_RES_PROGRAM_FAIL;
}

// Waits for the outstanding program transfer and reports its outcome as a
// program failure (or, with the interleaved compare, a verify failure) of
// the page that started it. failLine (block, page) also goes to the debug
// channel once for a failing page.
int StdNand::SmCollectProgram(const char* failLine) {
    if (!m_bSmOpOutstanding) return 0;
    m_bSmOpOutstanding = false;
    NANDHardwareAPI* api = m_nand_api_p;
    const u32 b = m_SmOpBlock, p = m_SmOpPage;
    u32 last = 0;
    bool done = false;
    for (u32 i = 0; i < kEngineProgPolls; i++) {
        last = IoRead32(api->m_SM_CTRL_REG) & 0xFF;
        if (!(last & 0x1)) {
            done = true;
            break;
        }
    }
    const u8 active = (u8)(ActiveDUTMaskGet() & 0x0F);
    u8 progFail = 0, verFail = 0;
    if (!done) {
        fc_printf("ProgData_GetResult: SM timeout\n");
        progFail = active;
        PulseEngineReset(api);
    } else {
        const u8 duts = (u8)((last >> 4) & 0x0F);
        if (m_bVerifyAfterProgram) {
            // The engine read the page back: its compare result tells a page
            // that reads back differently from one that did not program.
            verFail = (u8)(IoRead32(api->m_SM_COMP_Q_REG) & 0x0F & duts);
            progFail = (u8)(duts & ~verFail);
        } else {
            progFail = duts;
        }
        // The engine read each device's status after the page's busy time
        // and flagged the sockets whose program failed: no status poll of
        // our own, and the switch masks stay as the pass set them.
        if (last) PulseEngineReset(api);
    }
    int result = 0;
    if (failLine && (progFail || verFail)) fc_printf(failLine, (int)b, (int)p);
    if (progFail) {
        fc_printf("Program fail, log_blk %d, page %d\n", (int)b, (int)p);
        if (!MisCompare(AlgorithmTypes::PROGRAM, progFail, DeviceAddrCompute(b, p), (u16)(m_ReadyBit | 0x80)))
            result = ALG_RES_PROGRAM_FAIL;
    }
    if (verFail) {
        fc_printf("Verify fail, blk %d, page %d\n", (int)b, (int)p);
        if (!MisCompare(AlgorithmTypes::VERIFY, verFail, DeviceAddrCompute(b, p), 0)) result = ALG_RES_PROGRAM_FAIL;
    }
    return result;
}

// Waits for the outstanding compare and reports the sockets beyond the
// bit-error allowance as a verify failure of the page that started it
// (failLine as for the program transfer).
int StdNand::SmCollectCompare(const char* failLine) {
    if (!m_bSmOpOutstanding) return 0;
    m_bSmOpOutstanding = false;
    u8 r = m_nand_api_p->SM_VerData_GetResult();
    if (r == 0) return 0;
    const u32 b = m_SmOpBlock, p = m_SmOpPage;
    u16 fail = ProcessVerifyBitFail(b, p, r, nullptr);
    u8 duts = (u8)((fail | (fail >> 4)) & 0x0F);
    if (!duts) return 0;
    if (failLine) fc_printf(failLine, (int)b, (int)p);
    fc_printf("Verify fail, blk %d, page %d\n", (int)b, (int)p);
    if (!MisCompare(AlgorithmTypes::VERIFY, duts, DeviceAddrCompute(b, p), ReadCompare())) return ALG_RES_VERIFY_FAIL;
    return 0;
}

// Waits for an outstanding operation without reporting (failure exits).
void StdNand::SmWaitOutstanding() {
    if (!m_bSmOpOutstanding) return;
    m_bSmOpOutstanding = false;
    NANDHardwareAPI* api = m_nand_api_p;
    u32 last = 0;
    for (u32 i = 0; i < kEngineProgPolls; i++) {
        last = IoRead32(api->m_SM_CTRL_REG) & 0xFF;
        if (!(last & 0x1)) break;
    }
    if (last) PulseEngineReset(api);
}

// End of an engine pass: nothing left running, the lines back to the
// processor.
void StdNand::SmLeave() {
    SmWaitOutstanding();
    m_nand_api_p->SM_ResetSwitchMask();
}

// ---- program ----

int StdNand::Program_SM(ImagePageInfo& info) {
    FlashProgAPI* host = m_flashprogapi_p;
    u32 end = info.start_blk + info.num_blks;
    u32 progBlocks = m_bb_mgr_p->NumBlocksProgGet();
    if (progBlocks < end) end = progBlocks;
    fc_printf("StdNand::Program_SM() blk %d to %d\n", (int)info.start_blk, (int)end - 1);
    if (end <= info.start_blk) return 0;
    if (ResetDevice()) return ALG_RES_PROGRAM_FAIL;
    CeLow();
    if (host->SysEventPoll()) return ALG_RES_ABORTED;
    NANDHardwareAPI* api = m_nand_api_p;
    // One read of the all-socket data port before the engine takes the bus
    // (the value is not used).
    (void)ReadGang();
    api->SM_Clear();
    api->SM_SetInterleavedVerify(m_bVerifyAfterProgram);
    WriteCompareMask(m_DataCompMask);
    m_bSmOpOutstanding = false;
    int result = 0;
    try {
        for (u32 b = info.start_blk; b < end && result == 0; b++) {
            if (host->SysEventPoll()) {
                result = ALG_RES_ABORTED;
                break;
            }
            if (!host->BlockEnableGet(BLK_LIST_PROGRAM, b)) continue;
            u32 phys[MAX_SOCKET_NUM], dieBlocks[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
            BlockNumTranslate(b, phys, dieBlocks, dies);
            api->SM_ResetSwitchMask();
            SetChipECC((u8)QueryExpOnChipECCState(b));
            for (u32 die = 0; die < m_NumDies; die++) {
                if (!CheckDieExist(die, dies) || !SwitchToDie(die, dies)) continue;
                if (ProgramBlock_SM(info, b, dieBlocks) != 0) result = ALG_RES_PROGRAM_FAIL;
                if (m_NumDies > 1) SetDutsState(0xFF);
                if (result) break;
            }
        }
    } catch (...) {
        SmLeave();
        ResumeParked();
        throw;
    }
    SmLeave();
    // Each page's status was collected after its transfer.
    if (ResetDevice()) result = ALG_RES_PROGRAM_FAIL;
    if (result == 0 && m_bVerifyAfterProgram) {
        if (m_IvDoneTo != info.start_blk || m_IvDoneTo <= m_IvDoneFrom) m_IvDoneFrom = info.start_blk;
        m_IvDoneTo = end;
    } else {
        m_IvDoneFrom = m_IvDoneTo = 0;
    }
    return result;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& info, u32 b, u32* dieBlocks) {
    CheckBlockFreePages(info, b);
    NANDHardwareAPI* api = m_nand_api_p;
    const DEVPARMS* d = m_devparms_p;
    const u32 bpu = m_DataWidth / 8;
    const u32 unmapped = m_UnmappedMask;
    const u8 blockDuts = (u8)(ActiveDUTMaskGet() & 0x0F);
    bool second = false;
    int result = 0;
    api->SM_SetSwitchMask(2, 1);
    try {
        for (u32 p = 0; p < m_PagesPerBlock && result == 0; p++) {
            if ((m_bSkipFreePages || m_bSkipLastFreeSpace) && SkipPageAsFree(b, p)) continue;
            u32 n = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
            if (n > m_PageWords) n = m_PageWords;  // never past the page
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            u8* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
            m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
            u8 mask = (u8)(CheckDutlife(mode, data) & 0x0F & ~unmapped);
            if (mask == 0) continue;
            if (m_bCheckBBMarkInImage && !m_bProgramPassDone) {
                int np = GetBBMarkPages((int)b);
                for (int j = 0; j < np; j++) {
                    if ((u32)GetRealBBMarkPage((int)b, j) == p) {
                        CheckImageBadBlkmark(n, data, mode, b, p, MarkArrayFor(n));
                        break;
                    }
                }
            }
            const bool common = mode == BadBlockMgr::DATA_MODE_COMMON;
            // This page goes into the free buffer while the engine works.
            u32 addr[5] = {0, 0, 0, 0, 0};
            GenerateDevAddr(dieBlocks, p, addr);
            api->SM_SetNandAddr(addr, second);
            if (common) api->CopyData2BRAM(data[0], second, n * bpu);
            result = SmCollectProgram();
            if (result) break;
            if (mask != 0x0F && !SetDutsState(mask & blockDuts)) {
                SetDutsState(blockDuts);
                continue;
            }
            if (common) {
                api->SM_DataWriteBuff8(n, second);
                m_bSmOpOutstanding = true;
                m_SmOpBlock = b;
                m_SmOpPage = p;
            } else {
                api->SM_ResetSwitchMask();
                if (BlkAddSet(0x80, false, b, dieBlocks, p, d->ProgBusyPolls, false)) {
                    result = ALG_RES_PROGRAM_FAIL;  // busy and the host says stop
                } else {
                    PageProgramSet(data, n);
                    CmdCycle(0x10);
                    Spin(10);
                    result = PollProgStatus(b, p);
                }
                api->SM_SetSwitchMask(2, 1);
                // The status polls used the compare mask; the engine's
                // interleaved compare needs the data mask back.
                WriteCompareMask(m_DataCompMask);
            }
            second = !second;
            if (mask != 0x0F) {
                // The parked sockets come back only once this page is done.
                if (result == 0) result = SmCollectProgram();
                SetDutsState(blockDuts);
            }
        }
        if (result == 0) result = SmCollectProgram();
    } catch (...) {
        SmLeave();
        ResumeParked();
        throw;
    }
    SmLeave();
    ResumeParked();
    return result;
}

// ---- verify ----

int StdNand::Verify_SM(ImagePageInfo& info) {
    FlashProgAPI* host = m_flashprogapi_p;
    const u32 pages = m_PagesPerBlock / (m_VerifyStep ? m_VerifyStep : 1);
    const int* op = host->CurrentOpGet();
    const bool readOp = op && *op == 13;
    u32 end = info.start_blk + info.num_blks;
    u32 limit = readOp ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
    if (limit < end) end = limit;
    fc_printf("StdNand::Verify_SM() blk %d to %d\n", (int)info.start_blk, (int)end - 1);
    if (pages != m_PagesPerBlock)
        fc_printf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", (int)pages);
    if (end <= info.start_blk) return 0;
    // The interleaved compare stands for the separate verify only where the
    // program pass collected it for every page.
    if (m_bVerifyAfterProgram && op && *op == 10 && m_IvDoneTo > m_IvDoneFrom && info.start_blk >= m_IvDoneFrom &&
        end <= m_IvDoneTo) {
        fc_printf("%s - Skip separate Verify\n", "Verify After Programming");
        return 0;
    }
    if (ResetDevice()) return ALG_RES_PROGRAM_FAIL;
    if (host->SysEventPoll()) return ALG_RES_ABORTED;
    NANDHardwareAPI* api = m_nand_api_p;
    (void)ReadGang();  // one read of the data port, value not used
    CeLow();
    api->SM_Clear();
    api->SM_SetSwitchMask(2, 1);
    WriteCompareMask(m_DataCompMask);
    m_bSmOpOutstanding = false;
    int result = 0;
    try {
        for (u32 b = info.start_blk; b < end && result == 0; b++) {
            if (!host->BlockEnableGet(BLK_LIST_PROGRAM, b)) continue;
            if (host->SysEventPoll()) {
                result = ALG_RES_ABORTED;
                break;
            }
            u32 phys[MAX_SOCKET_NUM], dieBlocks[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
            BlockNumTranslate(b, phys, dieBlocks, dies);
            api->SM_ResetSwitchMask();
            SetChipECC((u8)QueryExpOnChipECCState(b));
            api->SM_SetSwitchMask(2, 1);
            for (u32 die = 0; die < m_NumDies; die++) {
                if (!CheckDieExist(die, dies) || !SwitchToDie(die, dies)) continue;
                if (VerifyBlock_SM(info, b, dieBlocks) != 0) result = ALG_RES_VERIFY_FAIL;
                if (m_NumDies > 1) SetDutsState(0xFF);
                if (result) break;
            }
        }
    } catch (...) {
        SmLeave();
        ResumeParked();
        throw;
    }
    SmLeave();
    if (ResetDevice()) result = ALG_RES_VERIFY_FAIL;
    return result;
}

int StdNand::VerifyBlock_SM(ImagePageInfo& info, u32 b, u32* dieBlocks) {
    NANDHardwareAPI* api = m_nand_api_p;
    u32 perSector = (u32)m_bb_mgr_p->ErrorBitsAllowedPerSector((int)b);
    m_ErrBitsAllowed = perSector < m_ErrBitsAllowedUser ? perSector : m_ErrBitsAllowedUser;
    const u32 blockBudget = (u32)m_bb_mgr_p->TotallyErrorBitsAllowedInBlock((int)b);
    for (int k = 0; k < MAX_SOCKET_NUM; k++) m_BitErrLeft[k] = blockBudget;
    const u32 pages = m_PagesPerBlock / (m_VerifyStep ? m_VerifyStep : 1);
    // With the device's own ECC writing the spare area, only the main area
    // is compared.
    const bool chipEcc = QueryExpOnChipECCState(b) != 0;
    const u32 bpu = m_DataWidth / 8;
    const u32 unmapped = m_UnmappedMask;
    const u8 blockDuts = (u8)(ActiveDUTMaskGet() & 0x0F);
    bool second = false;
    int result = 0;
    try {
        for (u32 p = 0; p < pages && result == 0; p++) {
            u32 n = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
            if (n > m_PageWords) n = m_PageWords;
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            u8* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
            m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
            u8 mask = (u8)(CheckDutlife(mode, data) & 0x0F & ~unmapped);
            if (mask == 0) continue;
            u32 units = n;
            if (chipEcc && units > m_MainWords) units = m_MainWords;
            const bool common = mode == BadBlockMgr::DATA_MODE_COMMON;
            u32 addr[5] = {0, 0, 0, 0, 0};
            GenerateDevAddr(dieBlocks, p, addr);
            api->SM_SetNandAddr(addr, second);
            if (common) api->CopyData2BRAM(data[0], second, units * bpu);
            result = SmCollectCompare();
            if (result) break;
            if (mask != 0x0F && !SetDutsState(mask & blockDuts)) {
                SetDutsState(blockDuts);
                continue;
            }
            if (common) {
                api->SM_DataCompareBuff8(units, second, true);
                m_bSmOpOutstanding = true;
                m_SmOpBlock = b;
                m_SmOpPage = p;
            } else {
                api->SM_ResetSwitchMask();
                bool busy = false;
                if (!ReadPageSetup(b, dieBlocks, p, false, true, busy))
                    result = ALG_RES_FAILED;
                else
                    result = PageVerifySet(b, p, data, units);
                WriteCompareMask(m_DataCompMask);
                api->SM_SetSwitchMask(2, 1);
            }
            second = !second;
            if (mask != 0x0F) {
                if (result == 0) result = SmCollectCompare();
                SetDutsState(blockDuts);
            }
        }
        if (result == 0) result = SmCollectCompare();
    } catch (...) {
        SmWaitOutstanding();
        ResumeParked();
        throw;
    }
    SmWaitOutstanding();
    ResumeParked();
    return result;
}

// ---- blank check ----

// The two-page buffer of the disturb check, held for the blank check; none
// when the scheme does not ask for the check.
HostMemHolder StdNand::DisturbBufferGet() {
    HostMemHolder buf;
    if (!m_bb_mgr_p->BBMDisturbBlankCheck()) return buf;
    if (!buf.Take(m_flashprogapi_p, 2 * m_PageBytes)) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No Enough Memory!");
    std::memset(buf.get(), 0xFF, 2 * m_PageBytes);
    return buf;
}

// Asks the scheme whether block b takes part (which sockets), through a
// pseudo slice that covers exactly the two-page buffer. 0: skip the block;
// otherwise the sockets in force (0x0F: all).
u8 StdNand::DisturbBlockBegin(u8* buf, u32 b) {
    if (!buf) return 0x0F;
    ImagePageInfo pseudo;
    std::memset(&pseudo, 0, sizeof pseudo);
    const u64 at = (u64)b * m_PagesPerBlock * m_PageBytes;
    pseudo.beg_data_p = buf;
    pseudo.end_data_p = buf + 2 * m_PageBytes - 1;
    pseudo.beg_addr = (u32)at;
    pseudo.beg_addr_hi = (u32)(at >> 32);
    pseudo.start_blk = b;
    pseudo.num_blks = 1;
    pseudo.kind = IMAGE_PAGE_KIND_BUFFER;
    pseudo.stream_addr = ~(u64)0;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(b, 0, mode, data, pseudo);
    u8 mask = CheckDutlife(mode, data) & 0x0F;
    if (mask == 0) return 0;
    if (mask != 0x0F && !SetDutsState(mask)) {
        SetDutsState(0xFF);
        return 0;
    }
    return mask;
}

void StdNand::DisturbBlockEnd(u8 mask) {
    if (mask && mask != 0x0F) SetDutsState(0xFF);
}

int StdNand::BlankCheck_SM() {
    fc_printf("StdNand::BlankCheck_SM()\n");
    FlashProgAPI* host = m_flashprogapi_p;
    NANDHardwareAPI* api = m_nand_api_p;
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    const u32 pages = m_PagesPerBlock / (m_VerifyStep ? m_VerifyStep : 1);
    const u32 units = m_MainWords + m_SpareWords;
    if (pages != m_PagesPerBlock)
        fc_printf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", (int)pages);
    HostMemHolder disturb = DisturbBufferGet();
    int result = 0;
    if (ResetDevice()) result = ALG_RES_BLANKCHECK_FAIL;
    else if (host->SysEventPoll()) result = ALG_RES_ABORTED;
    if (result) return result;
    auto enter = [&]() {
        (void)ReadGang();  // one read of the data port, value not used
        CeLow();
        api->SM_Clear();
        api->SM_SetSwitchMask(2, 1);
        WriteCompareMask(m_DataCompMask);
    };
    try {
        enter();
        // The erased pattern in the first buffer.
        const u32 bytes = units * (m_DataWidth / 8);
        {
            HostMemHolder ff(host, bytes + 10);
            if (!ff) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No Enough Memory!");
            std::memset(ff.get(), 0xFF, bytes + 10);
            api->CopyData2BRAM(ff.bytes(), false, bytes);
        }
        enter();
        for (u32 b = 0; b < n && result == 0; b++) {
            if (!host->BlockEnableGet(BLK_LIST_PROGRAM, b)) continue;
            if (host->SysEventPoll()) {
                result = ALG_RES_ABORTED;
                break;
            }
            u8 dm = DisturbBlockBegin(disturb.bytes(), b);
            if (!dm) continue;
            u32 phys[MAX_SOCKET_NUM], dieBlocks[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
            BlockNumTranslate(b, phys, dieBlocks, dies);
            const u32 unmapped = m_UnmappedMask;
            for (u32 die = 0; die < m_NumDies && result == 0; die++) {
                if (!CheckDieExist(die, dies) || !SwitchToDie(die, dies)) continue;
                const u8 dieDuts = (u8)(ActiveDUTMaskGet() & 0x0F);
                if (unmapped && !SetDutsState(dieDuts & ~unmapped)) {
                    SetDutsState(dieDuts);
                    continue;
                }
                for (u32 p = 0; p < pages; p++) {
                    u32 addr[5] = {0, 0, 0, 0, 0};
                    GenerateDevAddr(dieBlocks, p, addr);
                    api->SM_SetNandAddr(addr, false);
                    api->SM_DataCompareBuff8(units, false, true);
                    u8 r = api->SM_VerData_GetResult();
                    if (!r) continue;
                    // Sockets whose page is not erased, or that timed out.
                    u8 duts = (u8)((r | (r >> 4)) & 0x0F);
                    fc_printf("BlankCheck fail, blk %d, page %d\n", (int)b, (int)p);
                    if (!MisCompare(AlgorithmTypes::BLANKCHECK, duts, DeviceAddrCompute(b, p), 0xFFFF)) {
                        result = ALG_RES_BLANKCHECK_FAIL;
                        break;
                    }
                }
                if (unmapped) SetDutsState(dieDuts);
                if (m_NumDies > 1) SetDutsState(0xFF);
            }
            DisturbBlockEnd(dm);
        }
    } catch (...) {
        SmLeave();
        ResumeParked();
        throw;
    }
    SmLeave();
    ResumeParked();
    if (ResetDevice()) result = ALG_RES_BLANKCHECK_FAIL;
    return result;
}
