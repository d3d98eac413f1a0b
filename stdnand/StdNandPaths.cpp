// Blank check, and the operations of the accelerated and streamed paths and
// the OTP area. The processor-driven blank check is complete here; the
// engine paths and the OTP area are not offered yet and say so clearly.
#include <cstdio>
#include <cstring>

#include "host_link/LM_Phapi.h"
#include "nand_api/NANDHardwareAPI.h"
#include "stdnand/StdNand.h"

int StdNand::BlankCheck() {
    RequireReady(__LINE__, "BlankCheck");
    SwitchToDie(0);
    int result;
    if (ProcessorPathOnly())
        result = BlankCheck_Std();
    else
        result = BlankCheck_SM();
    if (result == 0 && m_pOtpInfo) result = BlankCheckOTP();
    if (result == 0 && ResetDevice()) result = ALG_RES_BLANKCHECK_FAIL;
    return result;
}

int StdNand::BlankCheck_Std() {
    fc_printf("StdNand::BlankCheck_Std()\n");
    FlashProgAPI* host = m_flashprogapi_p;
    HostMemHolder disturb = DisturbBufferGet();
    u32 n = m_bb_mgr_p->NumBlocksProgGet();
    u32 units = m_MainWords + m_SpareWords;
    SwitchToDie(0);
    CeLow();
    int result = 0;
    for (u32 b = 0; b < n && result == 0; b++) {
        if (!host->BlockEnableGet(BLK_LIST_PROGRAM, b + m_BlockOffset)) continue;
        if (host->SysEventPoll()) {
            result = ALG_RES_ABORTED;
            break;
        }
        u8 dm = DisturbBlockBegin(disturb.bytes(), b);
        if (!dm) continue;
        u32 phys[MAX_SOCKET_NUM], dieBlocks[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
        BlockNumTranslate(b, phys, dieBlocks, dies);
        u32 unmapped = m_UnmappedMask;
        for (u32 die = 0; die < m_NumDies && result == 0; die++) {
            if (!EnterBlockDie(die, dies, unmapped)) continue;
            try {
                for (u32 p = 0; p < m_PagesPerBlock && result == 0; p++) {
                    bool busy = false;
                    if (!ReadPageSetup(b, dieBlocks, p, false, false, busy)) {
                        result = ALG_RES_BLANKCHECK_FAIL;
                        break;
                    }
                    WriteCompareMask(m_DataCompMask);
                    WriteCompare(0xFFFF);
                    for (u32 i = 0; i < units; i++) {
                        u16 v = ReadGang() & 0x0F;
                        if (v && !MisCompare(AlgorithmTypes::BLANKCHECK, (u8)v, DeviceAddrCompute(b, p) + i, 0xFFFF)) {
                            result = ALG_RES_BLANKCHECK_FAIL;
                            break;
                        }
                    }
                }
            } catch (...) {
                ResumeParked();
                throw;
            }
            ResumeParked();
        }
        DisturbBlockEnd(dm);
    }
    disturb.Free();
    if (ResetDevice()) result = ALG_RES_READ_FAIL;
    return result;
}
