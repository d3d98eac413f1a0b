// Device-access primitives: command and address cycles to all sockets at
// once, status polls, resets, dies, socket parking, single-socket page
// program, failure reports, block translation and the image mark check.
#include <cstdio>
#include <cstring>
#include <string>

#include "host_link/LM_Phapi.h"
#include "nand_api/NANDHardwareAPI.h"
#include "platform/bus.h"
#include "platform/cpu.h"
#include "stdnand/StdNand.h"

static const char kFile[] = "stdnand/StdNandAccess.cpp";

// ---- small register helpers ----

void StdNand::CmdCycle(u8 cmd) {
    m_nand_api_p->SetCLE(true);
    IoWrite16(m_gang_port, cmd);
    m_nand_api_p->SetCLE(false);
}

void StdNand::CeHigh() { m_nand_api_p->PinSet(m_pinCE, PIN_HIGH); }
void StdNand::CeLow() { m_nand_api_p->PinSet(m_pinCE, PIN_LOW); }
void StdNand::CePulse() {
    CeHigh();
    CeLow();
}

u16 StdNand::ReadGang() { return IoRead16(m_gang_port); }
void StdNand::WriteCompare(u16 v) { IoWrite16(m_compare_port, v); }
void StdNand::WriteCompareMask(u16 v) { IoWrite16(m_compare_mask_port, v); }
u16 StdNand::ReadCompare() { return IoRead16(m_compare_port); }

void StdNand::SetStatusCompare() {
    WriteCompare((u16)(m_ReadyBit | 0x80));
    WriteCompareMask((u16)~(m_ReadyBit | 0x81));
}

void StdNand::Spin(u32 rounds) {
    for (volatile u32 i = 0; i < rounds; i = i + 1) {
    }
}

bool StdNand::IsLargePage() const { return (m_devparms_p->PageBusFlags & 0x11) != 0; }

// ---- status ----

bool StdNand::BusyWait(int polls, AlgorithmTypes::DEV_OP_E op, u32 address, bool report) {
    if (polls <= 0) return false;
    WriteCompare(m_ReadyBit);
    WriteCompareMask((u16)~m_ReadyBit);
    CmdCycle(0x70);
    u16 busy = 0;
    for (int i = 0; i < polls; i++) {
        busy = ReadGang() & 0x0F;
        if (busy == 0) return false;
        if (m_devparms_p->DieModeFlags & 0x2) CmdCycle(0x70);
        Spin(10);
    }
    if (!report) return false;
    // The failure carries the wait's operation and address (a reset wait's
    // is a read at 0); the line says which host operation found the
    // device that never got ready.
    std::string line = std::string("StdNand::BusyWait(): device still busy during ") + m_HostOp + " on socket(s): ";
    m_flashprogapi_p->EvtLogPost((line + SocketsText(busy)).c_str());
    return !MisCompare(op, (u8)busy, address, 0);
}

// The sockets of a DUT mask as the host numbers them, highest DUT first:
// "1, 3, " for DUTs 4 and 2.
std::string StdNand::SocketsText(u16 duts) {
    std::string text;
    for (int k = 3; k >= 0; k--)
        if (duts & (1u << k)) text += std::to_string(4 - k) + ", ";
    return text;
}

// ---- address cycles ----

bool StdNand::BlkAddSet(u8 cmd, bool confirm, u32 block, u32 page, int polls, bool rowOnly) {
    u32 dieBlocks[MAX_SOCKET_NUM];
    BlockNumTranslate(block, nullptr, dieBlocks, nullptr);
    return BlkAddSet(cmd, confirm, block, dieBlocks, page, polls, rowOnly);
}

bool StdNand::BlkAddSet(u8 cmd, bool confirm, u32 block, u32* dieBlocks, u32 page, int polls,
                        bool rowOnly) {
    const DEVPARMS* d = m_devparms_p;
    u32 addr = DeviceAddrCompute(block, page);
    if (BusyWait(polls, AlgorithmTypes::READ, addr, true)) return true;
    if ((m_bResetBeforeProgram && cmd == 0x80) ||
        (m_bResetBeforeRead && (cmd == 0x00 || cmd == 0x30))) {
        CePulse();
        CmdCycle(0xFF);
        if (BusyWait(m_reset_timeout, AlgorithmTypes::READ, 0, true)) return true;
    }
    if (m_AleStyle > 7) return false;
    CmdCycle(cmd);
    if (d->PageBusFlags & 0x10000) CePulse();
    AddressCycles(dieBlocks, page, 0, rowOnly);
    if (!confirm) return false;
    if (BusyWait(polls, AlgorithmTypes::READ, addr, true)) return true;
    CmdCycle(cmd);
    return false;
}

// The address cycles of one access on all sockets at once, each socket with
// the row of its own die block: the column bytes (left out with rowOnly),
// then the row bytes, as many as the address style has. A socket without a
// block in range (unmapped, or parked for this block) gets zeros: it does
// not take part, and no out-of-range row ever reaches a device.
void StdNand::AddressCycles(const u32* dieBlocks, u32 page, u32 column, bool rowOnly) {
    const bool oneColumnByte = m_AleStyle <= 1;
    const int total = (m_AleStyle == 0) ? 3 : (m_AleStyle == 1 || m_AleStyle == 2 || m_AleStyle == 4) ? 4 : 5;
    const int first = rowOnly ? (oneColumnByte ? 1 : 2) : 0;
    u8 bytes[MAX_SOCKET_NUM][5];
    for (int i = 0; i < MAX_SOCKET_NUM; i++) {
        u32 row = 0;
        if (dieBlocks[i] < m_DevBlocks) row = dieBlocks[i] * m_PagesPerBlock + (page & 0xFFFF);
        u8* b = bytes[i];
        if (oneColumnByte) {
            b[0] = (u8)column;
            b[1] = (u8)row;
            b[2] = (u8)(row >> 8);
            b[3] = (u8)(row >> 16);
            b[4] = 0;
        } else {
            b[0] = (u8)column;
            b[1] = (u8)(column >> 8);
            b[2] = (u8)row;
            b[3] = (u8)(row >> 8);
            b[4] = (u8)(row >> 16);
        }
    }
    for (int c = first; c < total; c++) {
        u16 a[MAX_SOCKET_NUM];
        for (int i = 0; i < MAX_SOCKET_NUM; i++) a[i] = bytes[i][c];
        if (m_devparms_p->PageBusFlags & 0x100) {
            // Written directly, with the processor's interrupts masked.
            u32 msr = Cpu::ExtIntDisable();
            for (int i = 0; i < MAX_SOCKET_NUM; i++) IoWrite16(m_nand_api_p->m_DUT_WDATA_REG[i], a[i]);
            u16 strobe = IoRead16(m_nand_api_p->m_DUT_WSTROBE_REG);
            IoWrite16(m_nand_api_p->m_DUT_WSTROBE_REG, 0xFFFF);
            m_nand_api_p->SetALE(true);
            IoWrite16(m_gang_port, 0);
            m_nand_api_p->SetALE(false);
            IoWrite16(m_nand_api_p->m_DUT_WSTROBE_REG, strobe);
            for (int i = 0; i < MAX_SOCKET_NUM; i++) IoWrite16(m_nand_api_p->m_DUT_WDATA_REG[i], 0);
            Cpu::ExtIntRestore(msr);
        } else {
            m_nand_api_p->AddrWriteSet(a);
        }
    }
}

// ---- resets and dies ----

bool StdNand::ResetDie() {
    CePulse();
    CmdCycle(0xFF);
    if (BusyWait(m_reset_timeout, AlgorithmTypes::READ, 0, true)) return true;
    u32 zero[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    bool r = BlkAddSet(0x00, true, 0, zero, 0, m_read_timeout, false);
    CeHigh();
    return r;
}

bool StdNand::ResetDevice() {
    bool failed = false;
    for (u32 die = 0; die < m_NumDies && !failed; die++) {
        SwitchToDie(die);
        failed = ResetDie();
    }
    SwitchToDie(0);
    CeHigh();
    return failed;
}

bool StdNand::SwitchToDie(u32 die, u32* dutDies) {
    if (m_NumDies <= 1 || !m_pDieInfo) return true;
    if (die >= m_NumDies) return false;
    CeHigh();
    u32 wanted = 0x0F;
    if (dutDies) {
        wanted = 0;
        for (int i = 0; i < MAX_SOCKET_NUM; i++)
            if (dutDies[i] == die) wanted |= 1u << i;
    }
    if (!SetDutsState(wanted)) return false;
    m_pinCE = m_pDieInfo[die].PinCE;
    CeLow();
    m_devparms_p->IdWord2 = (u16)m_pDieInfo[die].IdWord;
    return true;
}

bool StdNand::CheckDieExist(u32 die, u32* dutDies) {
    if (m_NumDies <= 1 || !dutDies) return true;
    for (int i = 0; i < MAX_SOCKET_NUM; i++)
        if (dutDies[i] == die) return true;
    return false;
}

int StdNand::BlockNumTranslate(u32 logical, u32* physical, u32* dieBlocks, u32* dieIndex) {
    u32 value[MAX_SOCKET_NUM];
    bool inRange = logical < m_bb_mgr_p->NumBlocksProgGet() || logical < m_bb_mgr_p->NumBlocksReadGet();
    for (int i = 0; i < MAX_SOCKET_NUM; i++) {
        value[i] = (physical && !inRange) ? physical[i] : logical;
        if (dieIndex) dieIndex[i] = 0;
    }
    if (physical && inRange) m_bb_mgr_p->BlockNumTranslate(logical, value);

    u32 unmapped = 0;
    u16 active = ActiveDUTMaskGet();
    for (int i = 0; i < MAX_SOCKET_NUM; i++) {
        if (physical) physical[i] = value[i];
        if (value[i] == 0xFFFFFFFF) {
            // The scheme keeps this logical block off this socket.
            unmapped |= 1u << i;
            dieBlocks[i] = 0xFFFFFFFF;
            continue;
        }
        if (value[i] >= m_DevBlocks) {
            if (active & (1u << i)) ExcErrorMsg(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
            unmapped |= 1u << i;
            dieBlocks[i] = 0xFFFFFFFF;
            continue;
        }
        dieBlocks[i] = value[i];
        for (u32 d = 0; m_pDieInfo && d < m_NumDies; d++) {
            if (value[i] >= m_pDieInfo[d].FirstBlock && value[i] <= m_pDieInfo[d].LastBlock) {
                if (dieIndex) dieIndex[i] = d;
                if (m_devparms_p->DieModeFlags & 0x1000) dieBlocks[i] = value[i] - m_pDieInfo[d].FirstBlock;
                break;
            }
        }
    }
    m_UnmappedMask = unmapped;
    return 1;
}

// ---- sockets ----

// Selects die `die` for the block at hand and parks the sockets the scheme
// gives no block there (`unmapped`). False: the block has nothing on that
// die, or no socket is left to work on it.
bool StdNand::EnterBlockDie(u32 die, u32* dies, u32 unmapped) {
    if (!CheckDieExist(die, dies) || !SwitchToDie(die, dies)) return false;
    if (unmapped && !SetDutsState(0x0F & ~unmapped)) {
        SetDutsState(0xFF);
        return false;
    }
    return true;
}

bool StdNand::SetDutsState(u32 wanted) {
    FlashProgAPI* host = m_flashprogapi_p;
    if (m_devparms_p->TimingFlags & 0x20) IoWrite16(m_gang_port, 0xFF);
    for (int i = 0; i < MAX_SOCKET_NUM; i++) {
        u32 bit = 1u << i;
        bool active = (ActiveDUTMaskGet() & bit) != 0;
        u16 socket = (u16)(4 - i);
        if (active && !(wanted & bit)) {
            host->SocketStateSet(SKT_STATE_PARKED, socket);
            m_ParkedDutMask |= bit;
            if (m_bLegacyNand) CePulse();
        } else if (!active && (wanted & bit) && (m_ParkedDutMask & bit)) {
            host->SocketStateSet(SKT_STATE_ACTIVE, socket);
            m_ParkedDutMask &= ~bit;
            if (m_bLegacyNand) CeLow();
        }
    }
    return (ActiveDUTMaskGet() & 0x0F) != 0;
}

void StdNand::ResumeParked() {
    if (m_ParkedDutMask) SetDutsState(0xFF);
}

void StdNand::DisableAllDutsExcept(int dut, bool parked[MAX_SOCKET_NUM]) {
    FlashProgAPI* host = m_flashprogapi_p;
    for (int i = 0; i < MAX_SOCKET_NUM; i++) {
        parked[i] = false;
        if (i == dut) continue;
        u16 socket = (u16)(4 - i);
        if (host->SocketStateGet(socket) == SKT_STATE_ACTIVE) {
            host->SocketStateSet(SKT_STATE_PARKED, socket);
            parked[i] = true;
        }
    }
}

void StdNand::EnableDutsExcept(int dut, bool parked[MAX_SOCKET_NUM]) {
    for (int i = 0; i < MAX_SOCKET_NUM; i++)
        if (i != dut && parked[i]) m_flashprogapi_p->SocketStateSet(SKT_STATE_ACTIVE, (u16)(4 - i));
}

// ---- single-socket program ----

int StdNand::PageProgramDut(int dut, u32 block, u32* dieBlocks, u32 page, u8* data, u32 units) {
    bool parked[MAX_SOCKET_NUM] = {false, false, false, false};
    int result = 0;
    CeHigh();
    DisableAllDutsExcept(dut, parked);
    try {
        CePulse();
        if (BlkAddSet(0x80, false, block, dieBlocks, page, m_devparms_p->ProgBusyPolls, false)) {
            result = 2;
        } else if (m_flashprogapi_p->SysEventPoll()) {
            result = 1;
        } else {
            PageProgramGang(data, units);
            CmdCycle(0x10);
            Spin(10);
            BusyWait(m_devparms_p->ProgBusyPolls, AlgorithmTypes::PROGRAM, DeviceAddrCompute(block, page), false);
        }
    } catch (...) {
        EnableDutsExcept(dut, parked);
        throw;
    }
    EnableDutsExcept(dut, parked);
    CePulse();
    return result;
}

void StdNand::PageProgramGang(u8* data, u32 units) {
    if (m_DataWidth == 16) {
        m_nand_api_p->DataWriteBuff16(data, units);
    } else if (m_devparms_p->PageBusFlags & 0x10) {
        u32 msr = Cpu::ExtIntDisable();
        m_nand_api_p->DataWriteBuff8(data, units);
        Cpu::ExtIntRestore(msr);
    } else {
        m_nand_api_p->DataWriteBuff8(data, units);
    }
}

void StdNand::PageProgramSet(u8* data[MAX_SOCKET_NUM], u32 units) {
    NANDHardwareAPI* api = m_nand_api_p;
    for (u32 u = 0; u < units; u++) {
        for (int i = 0; i < MAX_SOCKET_NUM; i++) {
            u16 v = 0;
            if (data[i]) v = (m_DataWidth == 16) ? GetBE16(data[i] + 2 * u) : data[i][u];
            IoWrite16(api->m_DUT_WDATA_REG[i], v);
        }
        u16 strobe = IoRead16(api->m_DUT_WSTROBE_REG);
        IoWrite16(api->m_DUT_WSTROBE_REG, 0xFFFF);
        IoWrite16(m_gang_port, 0);
        IoWrite16(api->m_DUT_WSTROBE_REG, strobe);
        for (int i = 0; i < MAX_SOCKET_NUM; i++) IoWrite16(api->m_DUT_WDATA_REG[i], 0);
    }
}

// ---- failure report ----

bool StdNand::MisCompare(AlgorithmTypes::DEV_OP_E op, u8 mask, u32 address, u16 expected) {
    if (mask == 0) return m_ParkedDutMask != 0;
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    theLM_Phapi.SocketFailStatusSet(op, mask, address);
    int answer = m_flashprogapi_p->DutFail(op, mask, address, expected) & 0xFF;
    if (m_ParkedDutMask) return true;
    return answer != 0;
}

bool StdNand::IsBlockBad(u32 dut, u32 block) {
    if (block >= m_DevBlocks)
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: nBlockNum<m_DevBlocks");
    return (m_PrimaryBadBlockInfo_p[block] >> dut) & 1;
}

// ---- mark pages ----

static int s_MarkPageCount = -1;

int StdNand::GetBBMarkPages(int) {
    u32 f = m_devparms_p->DieModeFlags & 0x70;
    if (f == 0) return 2;
    if (s_MarkPageCount < 0) {
        int n = 0;
        for (u32 b = 0x10; b <= 0x40; b <<= 1)
            if (f & b) n++;
        s_MarkPageCount = n;
    }
    return s_MarkPageCount;
}

int StdNand::GetRealBBMarkPage(int block, int n) {
    u32 f = m_devparms_p->DieModeFlags & 0x70;
    if (f == 0) return n;
    if ((f & 0x40) && n == 0) return 0;
    if ((f & 0x10) && n == GetBBMarkPages(block) - 1) return (int)m_PagesPerBlock - 1;
    if (f & 0x20) return (int)m_PagesPerBlock - 2;
    return n;
}

// ---- image mark check ----

void StdNand::CheckImageBadBlkmark(u32 units, u8* data[MAX_SOCKET_NUM], BadBlockMgr::DATA_MODE_E mode,
                                   u32 block, u32 page, u16* special) {
    if (m_bProgramPassDone || units <= m_MainWords) return;
    const u32 bpw = m_DataWidth / 8;
    const u32 spareUnits = units - m_MainWords < m_SpareWords ? units - m_MainWords : m_SpareWords;
    int first = 0, last = MAX_SOCKET_NUM - 1;
    if (mode == BadBlockMgr::DATA_MODE_COMMON) last = 0;
    char msg[256];
    for (int k = first; k <= last; k++) {
        const u8* buf = data[k];
        if (!buf) continue;
        const u8* spare = buf + m_MainWords * bpw;
        bool marked = false;
        int index = 0;
        if (special) {
            bool decided = false, sawEven = false;
            int i = 0;
            for (; (u32)i < spareUnits && special[i] != 15; i++) {
                u16 code = special[i];
                if (code == 0) continue;
                bool erased;
                if (code == 1 || code == 2) {
                    u16 w = (bpw == 2) ? GetBE16(spare + 2 * i) : (u16)(0xFF00 | spare[i]);
                    erased = w == 0xFFFF;
                } else if (code == 3 || code == 4) {
                    u8 b = (bpw == 2) ? spare[2 * i + 1] : spare[i];
                    erased = b == 0xFF;
                } else if (code == 5 || code == 6) {
                    u8 b = (bpw == 2) ? spare[2 * i] : spare[i];
                    erased = b == 0xFF;
                } else {
                    continue;
                }
                if (code & 1) {
                    if (erased) { decided = true; marked = false; break; }
                } else {
                    sawEven = true;
                    if (!erased) { decided = true; marked = true; break; }
                }
            }
            index = i;
            if (!decided) marked = (special[0] == 15) ? true : !sawEven;
            if (special[0] == 15) marked = true;
        } else if (m_DataWidth == 8) {
            marked = spare[m_BadBlkmarkOffset] != 0xFF;
        } else if (m_bUse8BitBadBlockMarking) {
            u32 off = 2 * m_BadBlkmarkOffset + (m_flashprogapi_p->HostFlagGet(HOST_FLAG_BYTE_SWAP) ? 1 : 0);
            marked = spare[off] != 0xFF;
        } else {
            u16 w = GetBE16(spare + 2 * m_BadBlkmarkOffset);
            marked = (u16)(w | m_BBMarkCompMask) != 0xFFFF;
        }
        if (!marked) continue;
        if (special) {
            if (mode == BadBlockMgr::DATA_MODE_COMMON)
                std::snprintf(msg, sizeof msg,
                              "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                              (int)block, (int)page, index);
            else
                std::snprintf(msg, sizeof msg,
                              "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                              (int)block, (int)page, 4 - k, index);
            m_flashprogapi_p->EvtLogPost(msg);
            ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, msg);
        }
        std::snprintf(msg, sizeof msg, "Datafile has invalid bad block mark: blk=%d, page=%d\n", (int)block,
                      (int)page);
        m_flashprogapi_p->EvtLogPost(msg);
        u32 adjusted = m_bUse8BitBadBlockMarking
                           ? 2 * m_BadBlkmarkOffset + (m_flashprogapi_p->HostFlagGet(HOST_FLAG_BYTE_SWAP) ? 1 : 0)
                           : 0;
        std::snprintf(msg, sizeof msg,
                      "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                      "m_BadBlkmarkOffset = %d\n",
                      m_DataWidth, m_bUse8BitBadBlockMarking ? 1 : 0, (int)adjusted, (int)m_BadBlkmarkOffset);
        m_flashprogapi_p->EvtLogPost(msg);
        ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, msg);
    }
}

// ---- free pages ----

bool StdNand::SkipPageAsFree(u32 block, u32 page) {
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return false;
    if (block >= m_ImageBlocks) return false;
    if (m_bSkipFreePages) {
        u32 idx = block * m_PagesPerBlock + page;
        return m_pPageFreeStatus && ((m_pPageFreeStatus[idx / 8] >> (idx % 8)) & 1);
    }
    return m_pBlockLastFreeSpaceBgnPage && page >= m_pBlockLastFreeSpaceBgnPage[block];
}

int StdNand::CheckPageFree(u8* data, u32 block, u32 page, u16 units) {
    if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || !m_pPageFreeStatus || block >= m_ImageBlocks)
        return 1;
    u32 bytes = (u32)units * (m_DataWidth / 8);
    for (u32 i = 0; i < bytes; i++)
        if (data[i] != 0xFF) return 1;
    u32 idx = block * m_PagesPerBlock + page;
    m_pPageFreeStatus[idx / 8] |= (u8)(1u << (idx % 8));
    return 1;
}

// Processor versions 32 and 80 (upper half of the version register) have
// 16-byte data-cache lines, the others 32-byte lines.
void StdNand::_FLUSH_CACHE(const void* start, u32 bytes) {
    if (bytes == 0) return;
    const u32 version = Cpu::ReadSPR(SPR_PVR) >> 16;
    const uintptr_t line = (version == 32 || version == 80) ? 16 : 32;
    const uintptr_t first = (uintptr_t)start & ~(line - 1);
    const uintptr_t last = ((uintptr_t)start + bytes - 1) & ~(line - 1);
    for (uintptr_t a = first;; a += line) {
        Cpu::DataCacheLineFlush(a);
        if (a == last) break;
    }
}

u32 StdNand::QueryExpOnChipECCState(u32 block) {
    u32 v = m_bb_mgr_p->QueryExpOnChipECCState((int)block);
    if (m_bHardwareECC) v |= 0xF;
    return v;
}
