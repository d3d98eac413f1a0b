// Initial bad-block detection on all sockets at once: the device's own marks
// (the default scan), or the scheme's page-check or table style with the
// fall-back to the marks.
#include <cstdio>
#include <cstring>
#include <string>

#include "host_link/LM_Phapi.h"
#include "nand_api/NANDHardwareAPI.h"
#include "platform/bus.h"
#include "stdnand/StdNand.h"

static const char kFile[] = "stdnand/StdNandBBDetect.cpp";

void StdNand::AddNewBadBlocksToTable(u8* table) {
    u16 active = ActiveDUTMaskGet();
    for (int k = 0; k < MAX_SOCKET_NUM; k++) {
        if (!(active & (1u << k)) || !m_MarkBadList[k]) continue;
        for (int j = 0; j < m_MarkBadCount[k]; j++) {
            u32 b = m_MarkBadList[k][j];
            if (b < m_DevBlocks) table[b] |= (u8)(1u << k);
        }
    }
}

u16 StdNand::SpecialBBmarkCompare(u16* codes) {
    FlashProgAPI* host = m_flashprogapi_p;
    u16 savedMask = IoRead16(m_compare_mask_port);
    bool inverted = false;
    u32 v = 0;
    if (host->FeatureValueGet("Bad Block Flag Type", &v) && v) {
        u32 flag = 0;
        if (!host->FeatureValueGet("Special BB flag", &flag))
            ExcErrorMsg(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Cannot find Special BB mark");
        WriteCompare((u16)flag);
        inverted = true;
    }
    auto maskFor = [](u16 code) -> u16 {
        if (code == 3 || code == 4) return 0xFF00;
        if (code == 5 || code == 6) return 0x00FF;
        return 0;
    };
    auto readOne = [&]() -> u16 {
        u16 r = ReadGang() & 0x0F;
        if (inverted) r = (u16)(~r & 0x0F);
        return r;
    };
    // The walk never goes past the spare area.
    u32 limit = m_SpareWords;
    u32 i = 0;
    u16 result = 0;
    while (i < limit && codes[i] == 0) {
        ReadGang();
        i++;
    }
    if (i < limit && codes[i] != 15) {
        u16 code = codes[i];
        WriteCompareMask(maskFor(code));
        result = readOne();
        i++;
        bool stop = (code & 1) && result == 0;
        while (!stop && i < limit && codes[i] != 15) {
            u16 c = codes[i];
            if (c == 0) {
                ReadGang();
            } else {
                WriteCompareMask(maskFor(c));
                u16 r = readOne();
                if (c & 1) result &= r;
                else result |= r;
                if (inverted) {
                    u16 alive = 0;
                    for (int k = 0; k < MAX_SOCKET_NUM; k++)
                        if (host->SocketStateGet((u16)(4 - k)) == SKT_STATE_ACTIVE) alive |= (u16)(1u << k);
                    result &= alive;
                }
                if ((c & 1) && result == 0) stop = true;
            }
            i++;
        }
    }
    WriteCompareMask(savedMask);
    WriteCompare(0xFFFF);
    return result;
}

// The safety ID check before a block is read: one ID read, compared with the
// device's first ID word and, where every socket matches it, with its second.
// Gives the sockets that differ, and in `expected` the word they missed.
u16 StdNand::SafetyIdDiff(u16& expected) {
    const DEVPARMS* d = m_devparms_p;
    CmdCycle(0x90);
    u16 a0[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    m_nand_api_p->AddrWriteSet(a0);
    expected = d->IdWord1;
    WriteCompare(expected);
    WriteCompareMask(m_DataCompMask);
    u16 diff = ReadGang() & 0x0F;
    if (!diff) {
        expected = d->IdWord2;
        WriteCompare(expected);
        diff = ReadGang() & 0x0F;
    }
    return diff;
}

// Detection at power-up (and at power-down with the image check): the
// scheme's own style where "bad block detection" asks for it, else, or when
// that style fails under a fall-back setting, the devices' marks. The host is
// told when the scan starts and when it ends.
bool StdNand::BadBlockMemUpdate(u8* table) {
    FlashProgAPI* host = m_flashprogapi_p;
    const bool swapped = host->HostFlagGet(HOST_FLAG_BYTE_SWAP) != 0;
    host->BadBlockScanMark(0);
    Spin(5000);
    if (ResetDevice()) return true;
    SetChipECC(0);
    m_bb_mgr_p->BB_InitialHandleBBMark();

    bool readMarks = true;
    if (m_BBDetection && (m_BBMarkStyle == BBMARK_TABLE || m_BBMarkStyle == BBMARK_PAGECHECK)) {
        CeLow();
        if (m_BBMarkStyle == BBMARK_TABLE)
            ScanSchemeTablePages();
        else
            ScanSchemeCheckPages();
        // A style that failed ends the scan at once, without the closing reset.
        if (!SchemeStyleOutcome(table, readMarks)) return EndBadBlockScan(true);
    }
    bool failed = false;
    if (readMarks) {
        bool abandoned = false;
        failed = ScanMarkPages(table, swapped, abandoned);
        // A stopped reset before a mark read ends detection on the spot.
        if (abandoned) return true;
    }
    if (ResetDevice()) failed = true;
    return EndBadBlockScan(failed);
}

bool StdNand::EndBadBlockScan(bool failed) {
    WriteCompareMask(m_DataCompMask);
    m_flashprogapi_p->BadBlockScanMark(1);
    return failed;
}

// The table style: each table page the scheme names is read on all sockets
// at once, each socket's words taken from its own read-back register, and
// handed to the scheme until it has what it needs.
void StdNand::ScanSchemeTablePages() {
    FlashProgAPI* host = m_flashprogapi_p;
    HostMemHolder held[MAX_SOCKET_NUM];
    u16* bufs[MAX_SOCKET_NUM];
    for (int k = 0; k < MAX_SOCKET_NUM; k++) {
        if (!held[k].Take(host, m_PageWords * 2))
            ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No enough memory allocated\n");
        bufs[k] = held[k].words();
    }
    int pages = m_bb_mgr_p->BB_TableGetNumPages();
    for (u32 i = 0; (u64)i < (u64)m_PagesPerBlock * m_DevBlocks && (int)i < pages; i++) {
        int blk = 0, pg = 0;
        m_bb_mgr_p->BB_TableQueryPage((int)i, blk, pg);
        u32 dieBlocks[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
        BlockNumTranslate((u32)blk, nullptr, dieBlocks, dies);
        SwitchToDie(dies[0]);
        // Safety ID check before the table page.
        u16 expected = 0;
        u16 diff = SafetyIdDiff(expected);
        if (diff && !MisCompare(AlgorithmTypes::IDCHECK, (u8)diff, 0, expected)) return;
        SwitchToDie(dies[0]);
        bool busy = false;
        if (!ReadPageSetup((u32)blk, dieBlocks, (u32)pg, false, false, busy)) {
            fc_printf(busy ? "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                             "checkpageindex, m_read_timeout) != 0\n"
                           : "BusyWait(m_read_timeout, READ, addr) != 0\n");
            return;
        }
        // Each unit is clocked out by one all-socket read (nothing
        // compared), then taken from the four read-back registers.
        WriteCompareMask(0xFFFF);
        for (u32 w = 0; w < m_PageWords; w++) {
            ReadGang();
            for (int k = 0; k < MAX_SOCKET_NUM; k++) bufs[k][w] = IoRead16(m_DutReadReg[k]);
        }
        WriteCompareMask(m_DataCompMask);
        if (m_bb_mgr_p->BB_TableAnalyzeResult((int)i, bufs) == 0) return;
    }
}

// The page-check style: the pages the scheme names for each block are
// compared on all sockets at once with the data and mask it gives, and the
// sockets that differ go back to the scheme.
void StdNand::ScanSchemeCheckPages() {
    FlashProgAPI* host = m_flashprogapi_p;
    const DEVPARMS* d = m_devparms_p;
    HostMemHolder expHeld(host, m_PageWords * 2);
    if (!expHeld) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "NO enough memory for pcompdata\n");
    HostMemHolder maskHeld(host, m_PageWords * 2);
    if (!maskHeld) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "NO enough memory for pcompmask\n");
    HostMemHolder resHeld(host, m_PageWords * 2);
    if (!resHeld) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "NO enough memory for pcompresult\n");
    u16* exp = expHeld.words();
    u16* mask = maskHeld.words();
    u16* res = resHeld.words();
    for (u32 die = 0; die < m_NumDies; die++) {
        SwitchToDie(die);
        for (u32 b = m_pDieInfo[die].FirstBlock; b <= m_pDieInfo[die].LastBlock; b++) {
            if (d->PageBusFlags & 0x20000) CePulse();
            if (!m_bNoSafetyIDCheck) {
                u16 expected = 0;
                u16 diff = SafetyIdDiff(expected);
                if (diff && !MisCompare(AlgorithmTypes::IDCHECK, (u8)diff, 0, expected)) return;
            }
            u32 dieBlocks[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            int np = m_bb_mgr_p->BB_MarkGetNumPages((int)b);
            for (int j = 0; j < np; j++) {
                int pg = 0;
                for (u32 w = 0; w < m_PageWords; w++) exp[w] = mask[w] = res[w] = 0;
                m_bb_mgr_p->BB_MarkQueryPage(j, (int)b, pg, exp, mask);
                bool busy = false;
                if (!ReadPageSetup(b, dieBlocks, (u32)pg, false, false, busy)) {
                    fc_printf(busy ? "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                                     "checkpageindex, m_read_timeout) != 0\n"
                                   : "BusyWait(m_read_timeout, READ, addr) != 0\n");
                    return;
                }
                for (u32 w = 0; w < m_PageWords; w++) {
                    WriteCompareMask(mask[w]);
                    WriteCompare(exp[w]);
                    res[w] = ReadGang() & 0x0F;
                }
                WriteCompareMask(m_DataCompMask);
                int r = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, (int)b, res);
                // An active socket the scheme names in the high byte stops the pass.
                if (((r >> 8) & 0x0F) & ActiveDUTMaskGet()) return;
            }
        }
    }
}

// After the scheme's style: false when detection failed (every socket gone,
// or the style found nothing and the setting allows no fall-back). Else
// readMarks says whether the marks are read instead.
bool StdNand::SchemeStyleOutcome(u8* table, bool& readMarks) {
    FlashProgAPI* host = m_flashprogapi_p;
    if ((ActiveDUTMaskGet() & 0x0F) == 0) {
        fc_printf("No active sockets left!\n");
        return false;
    }
    if (m_bb_mgr_p->BB_GetBadBlockInfo(table)) {
        fc_printf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
        readMarks = false;
        return true;
    }
    if (m_BBDetection < 2) {
        host->EvtLogPost("BB mark style As error met\n");
        MisCompare(AlgorithmTypes::BADBLOCK, (u8)(ActiveDUTMaskGet() & 0x0F), 0, 0);
        return false;
    }
    host->EvtLogPost("Use BBMARK_DEFAULT BB mark style As error met\n");
    readMarks = true;
    return !ResetDevice();
}

// The marks of every block of every die: each mark page is read at the mark
// unit (or, with a mark array, from the spare start) on all sockets at once.
// Gives true when a socket failure was answered with stop; abandoned when a
// reset before a mark read was stopped (nothing more is done then).
bool StdNand::ScanMarkPages(u8* table, bool swapped, bool& abandoned) {
    const DEVPARMS* d = m_devparms_p;
    CeLow();
    u16* special = nullptr;
    if (m_bb_mgr_p->HasSpecialBBmark()) special = (u16*)m_bb_mgr_p->GetSpecialBBmark();
    if (!special && m_DataWidth == 16 && m_MainWords < 1024) special = default_BBmark_16bitsmallpage;
    bool failed = false;
    bool stop = false;
    // With a device that wants its ID command twice, a block after one with
    // findings is read without the safety ID check.
    bool lastHadFinding = false;
    HostMemHolder zeroPage;
    for (u32 die = 0; die < m_NumDies && !stop; die++) {
        SwitchToDie(die);
        for (u32 b = m_pDieInfo[die].FirstBlock; b <= m_pDieInfo[die].LastBlock && b < m_DevBlocks; b++) {
            bool skipId = (d->DieModeFlags & 0x2) && lastHadFinding;
            if (!m_bNoSafetyIDCheck && !skipId && !BlockIdCheck(b)) {
                failed = stop = true;
                break;
            }
            u32 dieBlocks[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            u8 blockMask = 0;
            int np = GetBBMarkPages((int)b);
            for (int n = 0; n < np; n++) {
                u16 marked = 0;
                MarkRead r = ReadMarkPage(b, dieBlocks, (u32)GetRealBBMarkPage((int)b, n), special, swapped, marked);
                if (r == MARK_RESET_STOPPED) {
                    abandoned = true;
                    return true;
                }
                // Stopped while busy: the block keeps the marks found so far.
                if (r == MARK_BUSY_STOPPED) {
                    failed = true;
                    break;
                }
                blockMask |= (u8)marked;
            }
            lastHadFinding = blockMask != 0;
            if (m_bFill00InitialBB && blockMask) FillMarkPagesWithZeros(zeroPage, b, dieBlocks, blockMask, np);
            table[b] = blockMask;
        }
        SetDutsState(0xFF);
    }
    return failed;
}

// The safety ID check before a block's marks are read. False when a socket
// differs and the host answers stop.
bool StdNand::BlockIdCheck(u32 b) {
    if (m_devparms_p->DieModeFlags & 0x2) {
        u16 a0[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        CmdCycle(0x90);
        m_nand_api_p->AddrWriteSet(a0);
    }
    u16 expected = 0;
    u16 diff = SafetyIdDiff(expected);
    if (!diff) return true;
    std::string line = "StdNand::BadBlockMemUpdate(): ID read failed at blk=" + std::to_string(b) + " on socket(s): ";
    m_flashprogapi_p->EvtLogPost((line + SocketsText(diff)).c_str());
    return MisCompare(AlgorithmTypes::IDCHECK, (u8)diff, 0, expected);
}

// Reads one mark page of block b on all sockets and gives in `marked` the
// sockets whose mark says bad.
StdNand::MarkRead StdNand::ReadMarkPage(u32 b, u32* dieBlocks, u32 p, u16* special, bool swapped, u16& marked) {
    const DEVPARMS* d = m_devparms_p;
    // A mark array is read from the spare start.
    u32 column = special ? 0 : m_BadBlkmarkOffset;
    const bool large = (d->PageBusFlags & 0x11) != 0;
    if (large) column += m_MainWords;
    if (d->TimingFlags & 0x40) {
        CePulse();
        CmdCycle(0xFF);
        if (BusyWait(m_reset_timeout, AlgorithmTypes::READ, 0, true)) return MARK_RESET_STOPPED;
    }
    CmdCycle(large ? 0x00 : 0x50);
    if (large && (d->PageBusFlags & 0x10000)) CePulse();
    AddressCycles(dieBlocks, p, column, false);
    if (large) CmdCycle(0x30);
    if (BusyWait(m_read_timeout, AlgorithmTypes::READ, DeviceAddrCompute(b, p) + column, true))
        return MARK_BUSY_STOPPED;
    Spin(10);
    // Back from status to data output.
    if (large) {
        CmdCycle(0x00);
        if (d->PageBusFlags & 0x10) CmdCycle(0x30);
    } else {
        CmdCycle(0x50);
    }
    u16 cmpMask = m_BBMarkCompMask;
    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) cmpMask = swapped ? 0xFF00 : 0x00FF;
    WriteCompareMask(cmpMask);
    WriteCompare(0xFFFF);
    m_nand_api_p->SetDataPins(0xFFFF, true);
    if (special) marked = SpecialBBmarkCompare(special);
    else marked = ReadGang() & 0x0F;
    WriteCompareMask(m_DataCompMask);
    for (int k = 0; k < MAX_SOCKET_NUM; k++) {
        if (!(marked & (1u << k))) continue;
        u16 val = IoRead16(m_DutReadReg[k]);
        if (m_DataWidth == 8) val &= 0xFF;
        if (val)
            fc_printf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", val, (int)b, (int)p,
                      k + 1);
    }
    return MARK_READ;
}

// "Fill00 to Initial BB": zeros into every mark page of block b on the
// sockets where it was found bad. The zero page is taken once per scan.
void StdNand::FillMarkPagesWithZeros(HostMemHolder& zeroPage, u32 b, u32* dieBlocks, u8 badDuts, int markPages) {
    if (!zeroPage) {
        if (!zeroPage.Take(m_flashprogapi_p, m_PageBytes))
            ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No enough memory for Fill00 page");
        std::memset(zeroPage.get(), 0, m_PageBytes);
    }
    for (int k = 0; k < MAX_SOCKET_NUM; k++) {
        if (!(badDuts & (1u << k))) continue;
        for (int n = 0; n < markPages; n++)
            PageProgramDut(k, b, dieBlocks, (u32)GetRealBBMarkPage((int)b, n), zeroPage.bytes(), m_PageWords);
    }
}
