// Power up, the safety ID check, the host's ID check and power down.
#include <cstdio>
#include <cstring>
#include <string>

#include "host_link/LM_Phapi.h"
#include "nand_api/NANDHardwareAPI.h"
#include "platform/ose.h"
#include "stdnand/StdNand.h"

static const char kFile[] = "stdnand/StdNandPower.cpp";

int StdNand::PowerUp() {
    fc_printf("StdNand::PowerUp\n");
    RequireReady(__LINE__, "PowerUp");
    SetUpPrePowerUp();
    FlashProgAPI* host = m_flashprogapi_p;
    const DEVPARMS* d = m_devparms_p;
    if (d->DieModeFlags & 0x80000000u) {
        host->Supply3Set(d->Supply3Level, 0);
        host->Supply1Set(d->Supply1Level, 0);
    } else {
        host->Supply1Set(d->Supply1Level, 0);
        host->Supply3Set(d->Supply3Level, 0);
    }
    host->Supply2Set(d->Supply2Level, 1);
    int result = SetUpPostPowerUp();
    m_TS_StreamPos = ~(u64)0;
    return result;
}

void StdNand::SetUpPrePowerUp() {
    fc_printf("StdNand::SetUpPrePowerUp\n");
    m_ParkedDutMask = 0;
    m_FirstCallFlags = 0xFF;
    m_ChipECC = 240;
    for (u32& b : m_BitErrLeft) b = 0xFFFFFFFF;
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    SetUpController();
    FlashProgAPI* host = m_flashprogapi_p;
    if (host->PinValidQuery(m_pinSE)) host->PinLevelSet(m_pinSE, PIN_LOW, 0, 0);
    host->PinLevelSet(12, PIN_LOW, 0, 0);
    if (m_devparms_p->DeviceCode != 531) host->PinLevelSet(0xB3, PIN_LOW, 0, 0);
    CeHigh();
}

int StdNand::SetUpPostPowerUp() {
    fc_printf("StdNand::SetUpPostPowerUp\n");
    FlashProgAPI* host = m_flashprogapi_p;
    Spin(10000);
    SwitchToDie(0);
    host->PinLevelSet(12, PIN_HIGH, 0, 0);
    if (m_devparms_p->DeviceCode != 531) host->PinLevelSet(0xB3, PIN_LOW, 0, 0);
    CeHigh();
    host->DevicePowerNotify(1);
    delay(10);
    if (ResetDevice()) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Unknown error calling ResetDie");
    if (!m_bNoSafetyIDCheck && !IDCheckLoop(256))
        ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Unknown error calling IDCheckLoop");
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p))
        ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Unknown error calling BadBlockMemUpdate");

    // Tell the scheme what was found, in this order.
    m_MarkBadResult = m_bb_mgr_p->GetBlocksToMarkBad(m_MarkBadCount, m_MarkBadList, m_pMarkPageData,
                                                     &m_MarkPageCount);
    if (m_MarkBadResult != 2) {
        if (m_pBBInfoBeforeMark) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Memory Leak Detected");
        m_pBBInfoBeforeMark = new u8[m_DevBlocks];
        std::memcpy(m_pBBInfoBeforeMark, m_PrimaryBadBlockInfo_p, m_DevBlocks);
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }
    m_bb_mgr_p->NewDevicesNotify();
    for (u32 b = 0; b < m_DevBlocks; b++) {
        if (m_PrimaryBadBlockInfo_p[b] && m_bb_mgr_p->ReportBadBlock(m_PrimaryBadBlockInfo_p[b], b) != 0) {
            ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Unknown error calling ReportBadBlock");
        }
    }
    m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "unexpected number or position of bad blocks see eventlog");
    if (ResetDevice()) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Unknown error calling ResetDie");
    return PreProgVeriBlocksFlagRestore();
}

// The ID read command at address 0. A device that wants the command twice
// gets a first one, with the compare value set to its first ID word.
void StdNand::IdReadCommand() {
    const DEVPARMS* d = m_devparms_p;
    u16 a0[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    if (d->DieModeFlags & 0x2) {
        CmdCycle(0x90);
        m_nand_api_p->AddrWriteSet(a0);
        WriteCompare(d->IdWord1);
    }
    CmdCycle(0x90);
    m_nand_api_p->AddrWriteSet(a0);
}

bool StdNand::IDCheckLoop(int reads) {
    FlashProgAPI* host = m_flashprogapi_p;
    const DEVPARMS* d = m_devparms_p;
    char msg[96];
    std::snprintf(msg, sizeof msg, "StdNand::IDCheckLoop: count = %d", reads);
    host->EvtLogPost(msg);
    SwitchToDie(0);
    WriteCompareMask(m_DataCompMask);
    bool ok = true;
    for (u32 die = 0; die < m_NumDies && ok; die++) {
        SwitchToDie(die);
        for (int j = 0; j < reads && ok; j++) {
            CeLow();
            IdReadCommand();
            m_nand_api_p->SetDataPins((j & 1) ? 0x0000 : 0xFFFF, true);
            u16 expected = d->IdWord1;
            WriteCompare(expected);
            u16 diff = ReadGang() & 0x0F;
            if (!diff) {
                expected = d->IdWord2;
                WriteCompare(expected);
                diff = ReadGang() & 0x0F;
            }
            if (diff) {
                if (!MisCompare(AlgorithmTypes::IDCHECK, (u8)diff, 0, expected)) ok = false;
                host->EvtLogPost(("StdNand::IDCheckLoop(): failed on socket(s): " + SocketsText(diff)).c_str());
            }
            if (ok && (d->TimingFlags & 0x2) && ResetDie()) ok = false;
            CeHigh();
        }
    }
    if (!ok) {
        ResetDevice();
        return false;
    }
    CeHigh();
    return !ResetDevice();
}

bool StdNand::IDCheck() {
    fc_printf("StdNand::IDCheck()\n");
    RequireReady(__LINE__, "IDCheck");
    const DEVPARMS* d = m_devparms_p;
    bool ok = true;
    SwitchToDie(0);
    for (u32 die = 0; die < m_NumDies && ok; die++) {
        SwitchToDie(die);
        CeLow();
        IdReadCommand();
        WriteCompare(d->IdWord1);
        WriteCompareMask(m_DataCompMask);
        u16 diff = ReadGang() & 0x0F;
        if (diff && !MisCompare(AlgorithmTypes::IDCHECK, (u8)diff, 0, d->IdWord1)) ok = false;
        if (!ok) break;
        WriteCompare(d->IdWord2);
        diff = ReadGang() & 0x0F;
        if (diff && !MisCompare(AlgorithmTypes::IDCHECK, (u8)diff, 0, d->IdWord2)) ok = false;
        for (u32 n = 0; ok && n < m_ExtraIDCount; n++) {
            WriteCompare(m_ExtraIDs[n]);
            diff = ReadGang() & 0x0F;
            if (diff && !MisCompare(AlgorithmTypes::IDCHECK, (u8)diff, 0xED00 + n, m_ExtraIDs[n])) ok = false;
        }
    }
    // Every way out leaves CE high and the devices reset.
    CeHigh();
    bool resetFailed = ResetDevice();
    return ok && !resetFailed;
}

int StdNand::PowerDown() {
    fc_printf("StdNand::PowerDown()\n");
    m_HostOp = "PowerDown";
    FlashProgAPI* host = m_flashprogapi_p;
    if (!m_bSchemeReady || !m_bb_mgr_p || !m_nand_api_p || !m_PrimaryBadBlockInfo_p) {
        // Nothing was set up to check; the supplies still go off.
        if (host) {
            host->DevicePowerNotify(0);
            host->Supply1Set(0, 0);
            host->Supply2Set(0, 0);
            host->Supply3Set(0, 1);
        }
        ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Initialization failed");
    }
    SwitchToDie(0);
    ResetDevice();
    if (m_bCheckBBMarkInImage && host->SysEventPoll() == 0 && !BadBlockMemUpdate(m_SecondaryBadBlockInfo_p)) {
        if (m_MarkBadResult == 1 || (m_MarkBadResult != 2 && m_bReadDone))
            AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
        m_bReadDone = false;
        u16 active = ActiveDUTMaskGet() & 0x0F;
        u8 collected = 0;
        char msg[128];
        for (u32 b = 0; b < m_DevBlocks; b++) {
            u8 p = m_PrimaryBadBlockInfo_p[b], s = m_SecondaryBadBlockInfo_p[b];
            u8 diff = (u8)((p ^ s) & active);
            if (!diff) continue;
            std::snprintf(msg, sizeof msg, "Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n", (int)b,
                          p, s);
            host->EvtLogPost(msg);
            collected |= diff;
        }
        if (collected) MisCompare(AlgorithmTypes::READ, collected, 0, 0);
    }
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    delete[] m_pBBInfoBeforeMark;
    m_pBBInfoBeforeMark = nullptr;
    if (m_pMarkPageData) std::memset(m_pMarkPageData, 0xFF, m_PageBytes);
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_MarkBadCount, m_MarkBadList);
    CeHigh();
    host->PinLevelSet(12, PIN_LOW, 0, 0);
    Spin(1000);
    host->DevicePowerNotify(0);
    host->Supply1Set(0, 0);
    host->Supply2Set(0, 0);
    host->Supply3Set(0, 1);
    if (m_nand_api_p->SpeedUpInstalled()) m_nand_api_p->TS_Reset();
    return 0;
}
