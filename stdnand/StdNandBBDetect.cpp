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

bool StdNand::BadBlockMemUpdate(u8* table) {
    FlashProgAPI* host = m_flashprogapi_p;
    const DEVPARMS* d = m_devparms_p;
    int swapFlag = host->HostFlagGet(HOST_FLAG_BYTE_SWAP);
    host->BadBlockScanMark(0);
    Spin(5000);
    if (ResetDevice()) return true;
    SetChipECC(0);
    m_bb_mgr_p->BB_InitialHandleBBMark();

    bool result = false;
    bool defaultScan = true;
    char msg[200];

    if (m_BBDetection && (m_BBMarkStyle == BBMARK_TABLE || m_BBMarkStyle == BBMARK_PAGECHECK)) {
        CeLow();
        bool stop = false;
        if (m_BBMarkStyle == BBMARK_TABLE) {
            u16* bufs[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
            for (int k = 0; k < MAX_SOCKET_NUM; k++) {
                bufs[k] = (u16*)host->HostMemAlloc(m_PageWords * 2);
                if (!bufs[k]) {
                    for (int j = 0; j < k; j++) host->HostMemFree(bufs[j]);
                    ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No enough memory allocated\n");
                }
            }
            try {
                int pages = m_bb_mgr_p->BB_TableGetNumPages();
                for (u32 i = 0; !stop && (u64)i < (u64)m_PagesPerBlock * m_DevBlocks && (int)i < pages; i++) {
                    int blk = 0, pg = 0;
                    m_bb_mgr_p->BB_TableQueryPage((int)i, blk, pg);
                    u32 dieBlocks[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
                    BlockNumTranslate((u32)blk, nullptr, dieBlocks, dies);
                    SwitchToDie(dies[0]);
                    // Safety ID check before the table page.
                    u16 expected = 0;
                    u16 diff = SafetyIdDiff(expected);
                    if (diff && !MisCompare(AlgorithmTypes::IDCHECK, (u8)diff, 0, expected)) break;
                    SwitchToDie(dies[0]);
                    bool busy = false;
                    if (!ReadPageSetup((u32)blk, dieBlocks, (u32)pg, false, false, busy)) {
                        fc_printf(busy ? "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                                         "checkpageindex, m_read_timeout) != 0\n"
                                       : "BusyWait(m_read_timeout, READ, addr) != 0\n");
                        break;
                    }
                    // Each unit is clocked out by one all-socket read (nothing
                    // compared), then taken from the four read-back registers.
                    WriteCompareMask(0xFFFF);
                    for (u32 w = 0; w < m_PageWords; w++) {
                        ReadGang();
                        for (int k = 0; k < MAX_SOCKET_NUM; k++) bufs[k][w] = IoRead16(m_DutReadReg[k]);
                    }
                    WriteCompareMask(m_DataCompMask);
                    if (m_bb_mgr_p->BB_TableAnalyzeResult((int)i, bufs) == 0) break;
                }
            } catch (...) {
                for (u16* b : bufs) host->HostMemFree(b);
                throw;
            }
            for (u16* b : bufs) host->HostMemFree(b);
        } else {
            u16* exp = (u16*)host->HostMemAlloc(m_PageWords * 2);
            if (!exp) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "NO enough memory for pcompdata\n");
            u16* mask = (u16*)host->HostMemAlloc(m_PageWords * 2);
            if (!mask) {
                host->HostMemFree(exp);
                ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "NO enough memory for pcompmask\n");
            }
            u16* res = (u16*)host->HostMemAlloc(m_PageWords * 2);
            if (!res) {
                host->HostMemFree(exp);
                host->HostMemFree(mask);
                ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "NO enough memory for pcompresult\n");
            }
            try {
                for (u32 die = 0; die < m_NumDies && !stop; die++) {
                    SwitchToDie(die);
                    for (u32 b = m_pDieInfo[die].FirstBlock; b <= m_pDieInfo[die].LastBlock && !stop; b++) {
                        if (d->PageBusFlags & 0x20000) CePulse();
                        if (!m_bNoSafetyIDCheck) {
                            u16 expected = 0;
                            u16 diff = SafetyIdDiff(expected);
                            if (diff && !MisCompare(AlgorithmTypes::IDCHECK, (u8)diff, 0, expected)) {
                                stop = true;
                                break;
                            }
                        }
                        u32 dieBlocks[MAX_SOCKET_NUM];
                        BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
                        int np = m_bb_mgr_p->BB_MarkGetNumPages((int)b);
                        for (int j = 0; j < np && !stop; j++) {
                            int pg = 0;
                            for (u32 w = 0; w < m_PageWords; w++) exp[w] = mask[w] = res[w] = 0;
                            m_bb_mgr_p->BB_MarkQueryPage(j, (int)b, pg, exp, mask);
                            bool busy = false;
                            if (!ReadPageSetup(b, dieBlocks, (u32)pg, false, false, busy)) {
                                fc_printf(busy ? "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                                                 "checkpageindex, m_read_timeout) != 0\n"
                                               : "BusyWait(m_read_timeout, READ, addr) != 0\n");
                                stop = true;
                                break;
                            }
                            for (u32 w = 0; w < m_PageWords; w++) {
                                WriteCompareMask(mask[w]);
                                WriteCompare(exp[w]);
                                res[w] = ReadGang() & 0x0F;
                            }
                            WriteCompareMask(m_DataCompMask);
                            int r = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, (int)b, res);
                            if (((r >> 8) & 0x0F) & ActiveDUTMaskGet()) stop = true;
                        }
                    }
                }
            } catch (...) {
                host->HostMemFree(exp);
                host->HostMemFree(mask);
                host->HostMemFree(res);
                throw;
            }
            host->HostMemFree(exp);
            host->HostMemFree(mask);
            host->HostMemFree(res);
        }

        if ((ActiveDUTMaskGet() & 0x0F) == 0) {
            fc_printf("No active sockets left!\n");
            WriteCompareMask(m_DataCompMask);
            host->BadBlockScanMark(1);
            return true;
        }
        if (m_bb_mgr_p->BB_GetBadBlockInfo(table)) {
            fc_printf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
            defaultScan = false;
        } else if (m_BBDetection < 2) {
            host->EvtLogPost("BB mark style As error met\n");
            MisCompare(AlgorithmTypes::BADBLOCK, (u8)(ActiveDUTMaskGet() & 0x0F), 0, 0);
            WriteCompareMask(m_DataCompMask);
            host->BadBlockScanMark(1);
            return true;
        } else {
            host->EvtLogPost("Use BBMARK_DEFAULT BB mark style As error met\n");
            if (ResetDevice()) {
                WriteCompareMask(m_DataCompMask);
                host->BadBlockScanMark(1);
                return true;
            }
        }
    }

    if (defaultScan) {
        CeLow();
        u16* special = nullptr;
        if (m_bb_mgr_p->HasSpecialBBmark()) special = (u16*)m_bb_mgr_p->GetSpecialBBmark();
        if (!special && m_DataWidth == 16 && m_MainWords < 1024) special = default_BBmark_16bitsmallpage;
        bool stopScan = false;
        bool lastHadFinding = false;
        u8* zeroPage = nullptr;
        for (u32 die = 0; die < m_NumDies && !stopScan; die++) {
            SwitchToDie(die);
            for (u32 b = m_pDieInfo[die].FirstBlock; b <= m_pDieInfo[die].LastBlock && b < m_DevBlocks; b++) {
                bool skipId = (d->DieModeFlags & 0x2) && lastHadFinding;
                if (!m_bNoSafetyIDCheck && !skipId) {
                    if (d->DieModeFlags & 0x2) {
                        u16 a0[MAX_SOCKET_NUM] = {0, 0, 0, 0};
                        CmdCycle(0x90);
                        m_nand_api_p->AddrWriteSet(a0);
                    }
                    u16 expected = 0;
                    u16 diff = SafetyIdDiff(expected);
                    if (diff) {
                        std::string line = "StdNand::BadBlockMemUpdate(): ID read failed at blk=" + std::to_string(b) +
                                           " on socket(s): ";
                        for (int k = 3; k >= 0; k--)
                            if (diff & (1u << k)) line += std::to_string(4 - k) + ", ";
                        host->EvtLogPost(line.c_str());
                        if (!MisCompare(AlgorithmTypes::IDCHECK, (u8)diff, 0, expected)) {
                            result = true;
                            stopScan = true;
                            break;
                        }
                    }
                }
                lastHadFinding = false;
                u32 dieBlocks[MAX_SOCKET_NUM];
                BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
                u8 blockMask = 0;
                int np = GetBBMarkPages((int)b);
                for (int n = 0; n < np; n++) {
                    u32 p = (u32)GetRealBBMarkPage((int)b, n);
                    // A mark array is read from the spare start.
                    u32 column = special ? 0 : m_BadBlkmarkOffset;
                    if (d->PageBusFlags & 0x11) column += m_MainWords;
                    if (d->TimingFlags & 0x40) {
                        CePulse();
                        CmdCycle(0xFF);
                        if (BusyWait(m_reset_timeout, AlgorithmTypes::READ, 0, true)) return true;
                    }
                    u32 row = dieBlocks[0] * m_PagesPerBlock + p;
                    (void)row;
                    bool large = (d->PageBusFlags & 0x11) != 0;
                    CmdCycle(large ? 0x00 : 0x50);
                    if (large && (d->PageBusFlags & 0x10000)) CePulse();
                    // Address cycles with this column.
                    {
                        int total = (m_AleStyle == 0) ? 3 : (m_AleStyle == 1 || m_AleStyle == 2 || m_AleStyle == 4) ? 4 : 5;
                        int colBytes = (m_AleStyle <= 1) ? 1 : 2;
                        for (int c = 0; c < total; c++) {
                            u16 a[MAX_SOCKET_NUM];
                            for (int k = 0; k < MAX_SOCKET_NUM; k++) {
                                u32 r = dieBlocks[k] < m_DevBlocks ? dieBlocks[k] * m_PagesPerBlock + p : 0;
                                u8 bytes[5];
                                if (colBytes == 1) {
                                    bytes[0] = (u8)column;
                                    bytes[1] = (u8)r;
                                    bytes[2] = (u8)(r >> 8);
                                    bytes[3] = (u8)(r >> 16);
                                    bytes[4] = 0;
                                } else {
                                    bytes[0] = (u8)column;
                                    bytes[1] = (u8)(column >> 8);
                                    bytes[2] = (u8)r;
                                    bytes[3] = (u8)(r >> 8);
                                    bytes[4] = (u8)(r >> 16);
                                }
                                a[k] = bytes[c];
                            }
                            m_nand_api_p->AddrWriteSet(a);
                        }
                    }
                    if (large) CmdCycle(0x30);
                    u32 addr = (DeviceAddrCompute(b, p)) + column;
                    if (BusyWait(m_read_timeout, AlgorithmTypes::READ, addr, true)) {
                        result = true;
                        lastHadFinding = lastHadFinding || blockMask;
                        break;
                    }
                    Spin(10);
                    if (large) {
                        CmdCycle(0x00);
                        if (d->PageBusFlags & 0x10) CmdCycle(0x30);
                    } else {
                        CmdCycle(0x50);
                    }
                    u16 cmpMask = m_BBMarkCompMask;
                    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) cmpMask = swapFlag ? 0xFF00 : 0x00FF;
                    WriteCompareMask(cmpMask);
                    WriteCompare(0xFFFF);
                    m_nand_api_p->SetDataPins(0xFFFF, true);
                    u16 marked;
                    if (special) marked = SpecialBBmarkCompare(special);
                    else marked = ReadGang() & 0x0F;
                    WriteCompareMask(m_DataCompMask);
                    for (int k = 0; k < MAX_SOCKET_NUM; k++) {
                        if (!(marked & (1u << k))) continue;
                        u16 val = IoRead16(m_DutReadReg[k]);
                        if (m_DataWidth == 8) val &= 0xFF;
                        if (val) {
                            std::snprintf(msg, sizeof msg,
                                          "StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", val,
                                          (int)b, (int)p, k + 1);
                            fc_printf("%s", msg);
                        }
                    }
                    if (marked) lastHadFinding = true;
                    blockMask |= (u8)marked;
                }
                if (m_bFill00InitialBB && blockMask) {
                    if (!zeroPage) {
                        zeroPage = (u8*)host->HostMemAlloc(m_PageBytes);
                        if (!zeroPage) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No enough memory for Fill00 page");
                        std::memset(zeroPage, 0, m_PageBytes);
                    }
                    try {
                        for (int k = 0; k < MAX_SOCKET_NUM; k++) {
                            if (!(blockMask & (1u << k))) continue;
                            for (int n = 0; n < np; n++)
                                PageProgramDut(k, b, dieBlocks, (u32)GetRealBBMarkPage((int)b, n), zeroPage,
                                               m_PageWords);
                        }
                    } catch (...) {
                        host->HostMemFree(zeroPage);
                        throw;
                    }
                }
                table[b] = blockMask;
            }
            SetDutsState(0xFF);
        }
        if (zeroPage) host->HostMemFree(zeroPage);
    }

    if (ResetDevice()) result = true;
    WriteCompareMask(m_DataCompMask);
    host->BadBlockScanMark(1);
    return result;
}
