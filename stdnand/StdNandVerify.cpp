// Verify through the compare ports, the bit-error allowance, and read into
// the image.
#include <cstdio>
#include <cstring>

#include "host_link/LM_Phapi.h"
#include "nand_api/NANDHardwareAPI.h"
#include "platform/bus.h"
#include "platform/cpu.h"
#include "stdnand/StdNand.h"

// Checks device pages against the image and reads pages back into it, block by block and die by
// die. Both paths clip the block range to the bad block manager's limit, translate the logical
// block, bring a page to the data output with ReadPageSetup and then move its data. Verify
// compares either one buffer on all sockets at once or a buffer per socket, with m_ErrBitsAllowed
// limiting a page and m_BitErrLeft carrying the rest of a block's budget from page to page. Errors
// stop the loops, and the device is reset before a result is returned.
static const char kFile[] = "stdnand/StdNandVerify.cpp";

// Counts set bits by shifting until v is 0, so zero gives 0 and 0x0B gives 3 after four rounds.
static int BitCount(u32 v) {
    int n = 0;
    while (v) {
        n += v & 1;
        v >>= 1;
    }
    return n;
}

// Brings page p of the block to the data output. False on failure; busy
// tells whether it failed before the read command.
bool StdNand::ReadPageSetup(u32 b, u32* dieBlocks, u32 p, bool maskIrq, bool second30, bool& busy) {
    const DEVPARMS* d = m_devparms_p;
    busy = false;
    if (IsLargePage()) {
        // With maskIrq set, interrupts stay off from the address cycles through the 0x30 confirm,
        // so no handler can stretch that sequence. Both ways out restore msr, and the long wait
        // runs with interrupts on again.
        u32 msr = 0;
        if (maskIrq) msr = Cpu::ExtIntDisable();
        if (BlkAddSet(0x00, false, b, dieBlocks, p, m_read_timeout, false)) {
            if (maskIrq) Cpu::ExtIntRestore(msr);
            busy = true;
            return false;
        }
        CmdCycle(0x30);
        if (maskIrq) Cpu::ExtIntRestore(msr);
        if (BusyWait(m_read_timeout, AlgorithmTypes::READ, DeviceAddrCompute(b, p), true)) return false;
        // In the NAND command set 0x00 returns the output to page data after a status read;
        // without it, later reads could deliver status instead of the page.
        CmdCycle(0x00);
        if (second30 && (d->PageBusFlags & 0x10)) CmdCycle(0x30);
        Spin(10);
        return true;
    }
    // Small pages need no confirm command, so the address step is the whole setup and its failure
    // is the only one, reported with busy set.
    if (BlkAddSet(0x00, true, b, dieBlocks, p, m_read_timeout, false)) {
        busy = true;
        return false;
    }
    return true;
}

int StdNand::Verify(ImagePageInfo& info) {
    RequireReady(__LINE__, "Verify");
    SwitchToDie(0);
    int result;
    if (ProcessorPathOnly())
        result = Verify_Std(info);
    else if (StreamPathFor(info))
        result = PV_TS(info, 5);
    else
        result = Verify_SM(info);
    // Each later step runs only while the result is still 0, so an earlier failure code is not
    // overwritten. Bit 1 of m_FirstCallFlags is cleared whatever the outcome.
    if (result == 0 && m_pOtpInfo) result = VerifyOTP(info);
    if (result == 0 && ResetDevice()) result = ALG_RES_VERIFY_FAIL;
    m_FirstCallFlags &= (u8)~2u;
    return result;
}

int StdNand::Verify_Std(ImagePageInfo& info) {
    fc_printf("StdNand::Verify() blk %d to %d\n", (int)info.start_blk, (int)(info.start_blk + info.num_blks - 1));
    FlashProgAPI* host = m_flashprogapi_p;
    u32 end = info.start_blk + info.num_blks;
    const int* op = host->CurrentOpGet();
    // The limit follows the current operation: the readable blocks for code 13, otherwise the
    // programmable ones. A start block at or past it leaves the loop empty, and the result stays 0
    // unless the reset fails.
    u32 limit = (op && *op == 13) ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
    if (limit < end) end = limit;
    CeLow();
    int result = 0;
    for (u32 b = info.start_blk; b < end && result == 0; b++) {
        // The enable list is indexed by device position, hence the added m_BlockOffset, while b
        // itself stays relative to the image.
        if (!host->BlockEnableGet(BLK_LIST_PROGRAM, b + m_BlockOffset)) continue;
        if (host->SysEventPoll()) {
            result = ALG_RES_ABORTED;
            break;
        }
        u32 phys[MAX_SOCKET_NUM], dieBlocks[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
        BlockNumTranslate(b, phys, dieBlocks, dies);
        SetChipECC((u8)QueryExpOnChipECCState(b));
        for (u32 die = 0; die < m_NumDies; die++) {
            if (!CheckDieExist(die, dies) || !SwitchToDie(die, dies)) continue;
            if (VerifyBlock_Std(info, b, dieBlocks) != 0) result = ALG_RES_VERIFY_FAIL;
            // Selecting a die may have parked sockets that lack it, so all are requested again
            // before the next die or block.
            if (m_NumDies > 1) SetDutsState(0xFF);
            if (result) break;
        }
    }
    if (ResetDevice()) result = ALG_RES_VERIFY_FAIL;
    return result;
}

int StdNand::VerifyBlock_Std(ImagePageInfo& info, u32 b, u32* dieBlocks) {
    const DEVPARMS* d = m_devparms_p;
    u32 perSector = (u32)m_bb_mgr_p->ErrorBitsAllowedPerSector((int)b);
    // The stricter of the scheme's and the user's allowance wins: 4 per sector with a user limit
    // of 2 gives 2.
    m_ErrBitsAllowed = perSector < m_ErrBitsAllowedUser ? perSector : m_ErrBitsAllowedUser;
    // Totals of 0x0FFFFFFF and above count as no block limit; a smaller one is reported as
    // unsupported on this path.
    if ((u32)m_bb_mgr_p->TotallyErrorBitsAllowedInBlock((int)b) < 0x0FFFFFFF) {
        fc_printf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        ExcErrorMsg(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "TotallyErrorBitsAllowedInBlock not supported on FCI");
    }
    // With the device's own ECC writing the spare area, only the main area
    // is compared.
    bool chipEcc = QueryExpOnChipECCState(b) != 0;
    u32 unmapped = m_UnmappedMask;
    // Sockets taking part in this block (a die switch may have parked some).
    const u8 blockDuts = (u8)(ActiveDUTMaskGet() & 0x0F);
    int result = 0;
    try {
        for (u32 p = 0; p < m_PagesPerBlock && result == 0; p++) {
            u32 n = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
            if (n > m_PageWords) n = m_PageWords;  // never past the page
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            u8* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
            m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
            u8 mask = CheckDutlife(mode, data) & 0x0F;
            // A socket without a device block for this logical block has nothing to compare. If no
            // socket is left, the page is skipped without a read command.
            mask &= (u8)~unmapped;
            if (mask == 0) continue;
            // Sockets without data for this page are parked before the read. blockDuts keeps the
            // set that was active on entry, so restoring it does not wake sockets parked by the
            // die switch.
            if (mask != 0x0F && !SetDutsState(mask & blockDuts)) {
                SetDutsState(blockDuts);
                continue;
            }
            bool busy = false;
            if (!ReadPageSetup(b, dieBlocks, p, (d->DieModeFlags & 0x40000000) != 0, true, busy)) {
                result = ALG_RES_FAILED;
                break;
            }
            u32 units = n;
            if (chipEcc && units > m_MainWords) units = m_MainWords;
            if (mode == BadBlockMgr::DATA_MODE_COMMON)
                result = PageVerifyGang(b, p, data[0], units);
            else if (mode == BadBlockMgr::DATA_MODE_PER_DUT)
                result = PageVerifySet(b, p, data, units);
            if (mask != 0x0F) SetDutsState(blockDuts);
        }
    } catch (...) {
        ResumeParked();
        throw;
    }
    ResumeParked();
    if (result == 0 && (d->TimingFlags & 0x10) && ResetDie()) result = ALG_RES_VERIFY_FAIL;
    return result;
}

int StdNand::PageVerifyGang(u32 b, u32 p, u8* data, u32 n) {
    WriteCompareMask(m_DataCompMask);
    u16 mask;
    u32 failInfo[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    // With no allowance a plain compare is enough. Otherwise failInfo packs the error count into
    // the top 8 bits and a byte position into the low 24: 0x03000210 means 3 bit errors, up to
    // byte 528.
    if (m_ErrBitsAllowed == 0) {
        mask = (m_DataWidth == 8) ? m_nand_api_p->DataCompareBuff8(data, n) : m_nand_api_p->DataCompareBuff16(data, n);
    } else {
        mask = (m_DataWidth == 8) ? m_nand_api_p->DataCompareBuff8(data, n, (int)m_ErrBitsAllowed, failInfo)
                                  : m_nand_api_p->DataCompareBuff16(data, n, (int)m_ErrBitsAllowed, failInfo);
        int counts[MAX_SOCKET_NUM];
        for (int k = 0; k < MAX_SOCKET_NUM; k++) counts[k] = (int)(failInfo[k] >> 24);
        // Charges the counts to the block budget and logs them; pass or fail of this page still
        // comes from the compare mask.
        ProcessVerifyBitFail(b, p, 0, counts);
    }
    mask &= 0x0F;
    if (mask == 0) return 0;
    int result = 0;
    // A nonzero answer from MisCompare lets the run continue, so the page then counts as passed.
    if (!MisCompare(AlgorithmTypes::VERIFY, (u8)mask, DeviceAddrCompute(b, p), ReadCompare()))
        result = ALG_RES_VERIFY_FAIL;
    if (m_ErrBitsAllowed) {
        char msg[160];
        for (int k = 0; k < MAX_SOCKET_NUM; k++) {
            if (!(mask & (1u << k))) continue;
            std::snprintf(msg, sizeof msg,
                          "Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", k,
                          (int)(failInfo[k] >> 24), (int)(failInfo[k] & 0xFFFFFF), (int)b, (int)p);
            m_flashprogapi_p->EvtLogPost(msg);
        }
    }
    return result;
}

int StdNand::PageVerifySet(u32 b, u32 p, u8** data, u32 n) {
    NANDHardwareAPI* api = m_nand_api_p;
    WriteCompareMask(m_DataCompMask);
    int counts[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    // Unit at which each DUT went past its allowance (or first differed).
    u32 passedAt[MAX_SOCKET_NUM] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const bool wide = m_DataWidth == 16;
    for (u32 i = 0; i < n; i++) {
        u16 exp[MAX_SOCKET_NUM];
        for (int k = 0; k < MAX_SOCKET_NUM; k++) {
            exp[k] = 0;
            // Words are stored high byte first in the image, so 16-bit parts take two bytes per
            // unit. A socket without a buffer gets 0 as its expected value.
            if (data[k]) exp[k] = wide ? GetBE16(data[k] + 2 * i) : data[k][i];
            IoWrite16(api->m_DUT_WDATA_REG[k], exp[k]);
        }
        u16 mode = IoRead16(api->m_ADDR_MODE_REG);
        // Bit 0x8 is set for this single gang read, which then yields one difference flag per DUT
        // in bits 0 to 3. The saved mode goes back at once, before the individual read registers
        // are used.
        IoWrite16(api->m_ADDR_MODE_REG, (u16)(mode | 0x8));
        u16 diff = ReadGang() & 0x0F;
        IoWrite16(api->m_ADDR_MODE_REG, mode);
        for (int k = 0; k < MAX_SOCKET_NUM; k++) IoWrite16(api->m_DUT_WDATA_REG[k], 0);
        if (!diff) continue;
        for (int k = 0; k < MAX_SOCKET_NUM; k++) {
            // Counting stops once a DUT is over its allowance, so its reported count is where it
            // stopped and not the page's full total.
            if (!(diff & (1u << k)) || (u32)counts[k] > m_ErrBitsAllowed) continue;
            u16 got = IoRead16(m_DutReadReg[k]);
            // Expected 0x5A and read 0x58 leave 0x02, one bit error. On 8-bit parts the mask drops
            // the upper byte of the register.
            u32 x = (u32)(exp[k] ^ got) & (wide ? 0xFFFFu : 0xFFu);
            counts[k] += BitCount(x);
            if ((u32)counts[k] > m_ErrBitsAllowed && passedAt[k] == 0xFFFFFFFF) passedAt[k] = i;
        }
    }
    // The block budget is charged once per page with each DUT's total.
    u16 fail = ProcessVerifyBitFail(b, p, 0, counts) & 0x0F;
    if (!fail) return 0;
    u32 at = 0xFFFFFFFF;
    for (int k = 0; k < MAX_SOCKET_NUM; k++) {
        if (!(fail & (1u << k))) continue;
        // A DUT can fail on the block budget alone and never pass the page allowance; its position
        // is then given as unit 0. The lowest unit among the failing DUTs goes to MisCompare.
        u32 unit = passedAt[k] != 0xFFFFFFFF ? passedAt[k] : 0;
        if (unit < at) at = unit;
        if (m_ErrBitsAllowed) {
            char msg[160];
            std::snprintf(msg, sizeof msg,
                          "Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", k,
                          counts[k], (int)unit, (int)b, (int)p);
            m_flashprogapi_p->EvtLogPost(msg);
        }
    }
    if (!MisCompare(AlgorithmTypes::VERIFY, (u8)fail, DeviceAddrCompute(b, p) + at, 0)) return ALG_RES_VERIFY_FAIL;
    return 0;
}

// Judges each DUT's errors against the page allowance and the block's remaining budget, and
// returns the failing DUTs as bits. With counts it builds the mask from 0; without, it starts from
// the caller's mask and clears the DUTs that pass.
u16 StdNand::ProcessVerifyBitFail(u32 b, u32 p, u16 mask, int* counts) {
    u16 answer = 0;
    u32 hw = 0;
    if (!counts) {
        hw = IoRead32(m_nand_api_p->m_SM_BITERR_REG);
        if (hw == 0) return mask;
        answer = mask;
    }
    char msg[200];
    for (int k = 0; k < MAX_SOCKET_NUM; k++) {
        u32 n;
        if (counts) {
            if (counts[k] <= 0) continue;
            n = (u32)counts[k];
        } else {
            // Only DUTs flagged in bits 0 to 3 and not marked in bits 4 to 7 are judged. The
            // register holds four bits per DUT, so 0x0030 gives 3 for k = 1.
            if (!(mask & (1u << k)) || (mask & (1u << (k + 4)))) continue;
            n = (hw >> (4 * k)) & 0xF;
        }
        // Both limits must hold. With 4 allowed and 3 left, 3 errors pass and leave 0, and a
        // single error on the next page then fails. Sockets are printed in reverse, k = 0 as Skt4.
        if (n <= m_ErrBitsAllowed && n <= m_BitErrLeft[k]) {
            answer &= (u16)~(1u << k);
            fc_printf("Verify blk %d page %d - pass Skt%d (%d bit-errors)", (int)b, (int)p, 4 - k, (int)n);
        } else {
            if (counts) answer |= (u16)(1u << k);
            std::snprintf(msg, sizeof msg, "Verify blk %d page %d - fail Skt%d (%d bit-errors)", (int)b, (int)p, 4 - k,
                          (int)n);
            m_flashprogapi_p->EvtLogPost(msg);
        }
        // Failing pages are charged too. The budget stops at 0, because an unsigned subtraction
        // below it would wrap to a huge allowance.
        if (m_BitErrLeft[k] >= n) {
            m_BitErrLeft[k] -= n;
        } else {
            std::snprintf(msg, sizeof msg,
                          "Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this "
                          "block)",
                          (int)b, (int)p, 4 - k, (int)n, (int)m_BitErrLeft[k]);
            m_flashprogapi_p->EvtLogPost(msg);
            m_BitErrLeft[k] = 0;
        }
    }
    return answer;
}

int StdNand::Read(ImagePageInfo& info) {
    RequireReady(__LINE__, "Read");
    FlashProgAPI* host = m_flashprogapi_p;
    const u32 u = m_DataWidth / 8;
    u32 end = info.start_blk + info.num_blks;
    u32 limit = m_bb_mgr_p->NumBlocksReadGet();
    if (limit < end) end = limit;
    fc_printf("StdNand::Read()  blk %d to %d\n", (int)info.start_blk, (int)(end ? end - 1 : 0));
    m_bReadDone = true;
    SwitchToDie(0);
    CeLow();
    int result = 0;
    BusAddr single = m_nand_api_p->m_single_port_p;
    for (u32 b = info.start_blk; b < end && result == 0; b++) {
        if (host->SysEventPoll()) {
            result = ALG_RES_ABORTED;
            break;
        }
        u32 phys[MAX_SOCKET_NUM], dieBlocks[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
        BlockNumTranslate(b, phys, dieBlocks, dies);
        // The socket read from has no block for this logical block: nothing to read.
        u16 readDut = 1;
        theLM_Phapi.ActiveReadDUTGet(readDut);
        if (readDut >= 1 && readDut <= MAX_SOCKET_NUM && (m_UnmappedMask & (1u << (readDut - 1)))) continue;
        for (u32 die = 0; die < m_NumDies && result == 0; die++) {
            if (!CheckDieExist(die, dies) || !SwitchToDie(die, dies)) continue;
            for (u32 p = 0; p < m_PagesPerBlock && result == 0; p++) {
                u32 n = m_bb_mgr_p->NumWordsReadPerPageGet(b, p);
                if (n > m_PageWords) n = m_PageWords;  // never past the page
                u8* buf = nullptr;
                m_bb_mgr_p->PageDataGetRead(b, p, buf, info);
                // A page without a buffer has no place in the image, so no read command is spent
                // on it.
                if (!buf) continue;
                host->ReadPhaseMark(1);
                bool busy = false;
                if (!ReadPageSetup(b, dieBlocks, p, false, true, busy)) {
                    result = ALG_RES_READ_FAIL;
                    break;
                }
                host->ReadPhaseMark(2);
                // Data comes through the single port, from one socket only, n units long; the last
                // argument selects 16-bit units.
                IoReadBlock16(single, buf, n, u == 2);
            }
            if (m_NumDies > 1) SetDutsState(0xFF);
        }
    }
    if (result == 0 && m_pOtpInfo) result = ReadOTP(info);
    host->ReadPhaseMark(1);
    if (ResetDevice()) result = ALG_RES_READ_FAIL;
    host->ReadPhaseMark(2);
    // The new image is announced only after the pages, the OTP area and the final reset have all
    // succeeded.
    if (result == 0) m_bb_mgr_p->NewImageDataNotify();
    return result;
}
