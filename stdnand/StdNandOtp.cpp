// The part's one-time-programmable area: its sectors follow the device's
// ordinary sectors in the host's sector table and in the image. Each sector
// is reached by the part's OTP entry sequence and ordinary read or program
// cycles on all four sockets at once; every access ends with a reset, which
// takes the part out of its OTP mode.
#include <cstdio>
#include <cstring>

#include "host_link/LM_Phapi.h"
#include "nand_api/NANDHardwareAPI.h"
#include "platform/bus.h"
#include "stdnand/StdNand.h"

static const char kFile[] = "stdnand/StdNandOtp.cpp";

bool StdNand::SectorPlace(u32 s, u64& units, u64& start) {
    units = 0;
    start = 0;
    if (m_devsectors_p) {
        if (s >= m_devparms_p->NumSectors) return false;
        const DEVSECTORS& r = m_devsectors_p[s];
        if (r.EndAddr < r.StartAddr) return false;
        units = (u64)r.EndAddr - r.StartAddr + 1;
        start = r.StartAddr;
        return true;
    }
    DEVSECTORGROUPS* g = GetDevSectorGroups();
    if (!g) return false;
    u64 first = 0;
    for (u32 i = 0; i < 0x0FFFFFFF; i++) {
        if (g[i].NumSectors == 0 || g[i].SectorWords == 0) return false;
        if (s < first + g[i].NumSectors) {
            units = g[i].SectorWords;
            start = g[i].StartAddr + (s - first) * g[i].SectorWords;
            return true;
        }
        first += g[i].NumSectors;
    }
    return false;
}

// Command and address cycles of an OTP sector on every socket.
void StdNand::OtpAddress(u8 cmd, const NAND_OTP_Sector& rec, u32* dieBlocks) {
    if (m_AleStyle > 7) return;
    CmdCycle(cmd);
    if (m_devparms_p->PageBusFlags & 0x10000) CePulse();
    const int total = (m_AleStyle == 0) ? 3 : (m_AleStyle == 1 || m_AleStyle == 2 || m_AleStyle == 4) ? 4 : 5;
    u8 bytes[MAX_SOCKET_NUM][6];
    for (int k = 0; k < MAX_SOCKET_NUM; k++) {
        u32 row = dieBlocks[k] < m_DevBlocks ? dieBlocks[k] * m_PagesPerBlock + (rec.Page & 0xFFFF) : 0;
        if (m_AleStyle <= 1) {
            u8 v[4] = {(u8)rec.Column, (u8)row, (u8)(row >> 8), (u8)(row >> 16)};
            for (int i = 0; i < 4; i++) bytes[k][i] = v[i];
        } else {
            u8 v[6] = {(u8)rec.Column, (u8)(rec.Column >> 8), (u8)row, (u8)(row >> 8), (u8)(row >> 16),
                       (u8)(row >> 24)};
            for (int i = 0; i < 6; i++) bytes[k][i] = v[i];
        }
    }
    for (int c = 0; c < total; c++) {
        u16 a[MAX_SOCKET_NUM];
        for (int k = 0; k < MAX_SOCKET_NUM; k++) a[k] = bytes[k][c];
        m_nand_api_p->AddrWriteSet(a);
    }
}

enum OtpOp { OTP_READ, OTP_VERIFY, OTP_PROGRAM, OTP_BLANK };

int StdNand::ReadOTP(ImagePageInfo& info) { return OtpWalk(&info, OTP_READ); }
int StdNand::VerifyOTP(ImagePageInfo& info) { return OtpWalk(&info, OTP_VERIFY); }
int StdNand::ProgramOTP(ImagePageInfo& info) { return OtpWalk(&info, OTP_PROGRAM); }
int StdNand::BlankCheckOTP() { return OtpWalk(nullptr, OTP_BLANK); }

// One walk over the OTP sectors for each of the four operations.
int StdNand::OtpWalk(ImagePageInfo* info, int opCode) {
    const OtpOp op = (OtpOp)opCode;
    StdNand* s = this;
    const NAND_OTP_Info* otp = s->m_pOtpInfo;
    if (!otp) return 0;
    FlashProgAPI* host = s->m_flashprogapi_p;
    NANDHardwareAPI* api = s->m_nand_api_p;
    const u32 bpu = s->m_DataWidth / 8;
    const int resetFail = op == OTP_PROGRAM ? ALG_RES_PROGRAM_FAIL : ALG_RES_READ_FAIL;
    const int stopResult = op == OTP_BLANK ? ALG_RES_BLANKCHECK_FAIL : op == OTP_VERIFY ? ALG_RES_VERIFY_FAIL
                                                                                        : ALG_RES_PROGRAM_FAIL;
    if (op == OTP_BLANK) fc_printf("StdNand::BlankCheckOTP()\n");
    const u32 count = otp->NumOtpSectors;
    if (count && !otp->OtpSectors) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "OTP area without sector records");
    const u32 entryLen = otp->EntryCmdLen <= sizeof otp->EntryCmds ? otp->EntryCmdLen : (u32)sizeof otp->EntryCmds;
    int result = 0;
    u32 i = 0;
    for (; i < count && result == 0; i++) {
        const NAND_OTP_Sector& rec = otp->OtpSectors[i];
        const u32 sec = rec.SectorIndex;
        if (op == OTP_BLANK) {
            if (!host->BlockEnableGet(BLK_LIST_PROGRAM, sec) && !s->m_bForceOtpBlankCheck) continue;
        } else {
            if (sec < info->start_blk || sec - info->start_blk >= info->num_blks) continue;
            if (!host->BlockEnableGet(BLK_LIST_PROGRAM, sec)) continue;
        }
        if (op == OTP_READ) fc_printf("StdNand::ReadOTP() sector #%d\n", (int)i);
        if (op == OTP_VERIFY) fc_printf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", (int)i);
        if (op == OTP_PROGRAM) fc_printf("StdNand::ProgramOTP() sector #%d\n", (int)i);
        u64 units = 0, start = 0;
        if (!s->SectorPlace(sec, units, start))
            ExcErrorMsg(ERR_OUT_OF_RANGE, __LINE__, kFile, "OTP sector not in the sector table");
        // Where the sector lies in the host's slice; the whole sector must fit.
        u8* place = nullptr;
        if (op != OTP_BLANK) {
            u64 firstUnits = 0, sliceStart = 0;
            if (!s->SectorPlace(info->start_blk, firstUnits, sliceStart) || start < sliceStart)
                ExcErrorMsg(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
            place = info->beg_data_p + (size_t)((start - sliceStart) * bpu);
        }
        u32 phys[MAX_SOCKET_NUM], dieBlocks[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
        s->BlockNumTranslate(rec.Block, nullptr, dieBlocks, dies);
        (void)phys;
        u32 dieOrdinal = 0;
        for (u32 die = 0; die < s->m_NumDies && result == 0; die++) {
            if (!s->CheckDieExist(die, dies) || !s->SwitchToDie(die, dies)) continue;
            // Each die's copy of a read sector gets its own place in the slice.
            u8* pos = place;
            if (pos) {
                const u64 bytes = units * bpu;
                const u64 off = (u64)(pos - info->beg_data_p) + (op == OTP_READ ? dieOrdinal * bytes : 0);
                const u64 valid = (u64)(info->end_data_p - info->beg_data_p) + 1;
                if (!info->beg_data_p || info->end_data_p < info->beg_data_p || off > valid || valid - off < bytes)
                    ExcErrorMsg(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
                pos = info->beg_data_p + (size_t)off;
            }
            dieOrdinal++;
            s->CeLow();
            if (s->ResetDie()) {
                result = resetFail;
                break;
            }
            if (op == OTP_READ && i == 0) host->OtpSetupWait(50000);
            const u32 failBase = s->DeviceAddrCompute(dieBlocks[0], rec.Page) + rec.Column;
            try {
                s->CeLow();
                for (u32 c = 0; c < entryLen; c++) s->CmdCycle(otp->EntryCmds[c]);
                s->OtpAddress(op == OTP_PROGRAM ? 0x80 : 0x00, rec, dieBlocks);
                if (op == OTP_PROGRAM) {
                    s->CeLow();
                    if (s->m_DataWidth == 16)
                        api->DataWriteBuff16(pos, (u32)units);
                    else
                        api->DataWriteBuff8(pos, (u32)units);
                    if (otp->OtpFlags & 0x2) s->CmdCycle(otp->ProgCmd);
                    s->CeLow();
                    host->OtpStepWait(5);
                    // The program's own status, as for any page.
                    s->SetStatusCompare();
                    s->CmdCycle(0x70);
                    const int polls = s->m_devparms_p->ProgBusyPolls > 0 ? (int)s->m_devparms_p->ProgBusyPolls : 1;
                    u16 failing = 0;
                    for (int t = 0; t < polls; t++) {
                        failing = s->ReadGang() & 0x0F;
                        if (!failing) break;
                        if (s->m_devparms_p->DieModeFlags & 0x2) s->CmdCycle(0x70);
                    }
                    if (failing &&
                        !s->MisCompare(AlgorithmTypes::PROGRAM, (u8)failing, failBase, s->ReadCompare()))
                        result = ALG_RES_PROGRAM_FAIL;
                } else {
                    if (otp->OtpFlags & 0x1) s->CmdCycle(otp->ReadCmd2);
                    s->CeLow();
                    host->OtpStepWait(5);
                    if (op == OTP_READ) {
                        for (u64 k = 0; k < units; k++) {
                            u16 w = IoRead16(api->m_single_port_p);
                            if (bpu == 1)
                                pos[k] = (u8)w;
                            else
                                PutBE16(pos + 2 * k, w);
                        }
                    } else if (op == OTP_VERIFY) {
                        s->WriteCompareMask(s->m_DataCompMask);
                        for (u64 k = 0; k < units; k++) {
                            u16 expected = bpu == 1 ? pos[k] : GetBE16(pos + 2 * k);
                            s->WriteCompare(expected);
                            u16 v = s->ReadGang() & 0x0F;
                            if (v && !s->MisCompare(AlgorithmTypes::VERIFY, (u8)v, failBase + (u32)k, s->ReadCompare())) {
                                result = stopResult;
                                break;
                            }
                        }
                    } else {
                        s->WriteCompareMask(s->m_DataCompMask);
                        s->WriteCompare(0xFFFF);
                        for (u64 k = 0; k < units; k++) {
                            u16 v = s->ReadGang() & 0x0F;
                            if (v && !s->MisCompare(AlgorithmTypes::BLANKCHECK, (u8)v, failBase + (u32)k, 0xFFFF)) {
                                result = stopResult;
                                break;
                            }
                        }
                    }
                }
            } catch (...) {
                s->ResetDie();
                throw;
            }
            // Out of the OTP mode whatever happened.
            if (s->ResetDie() && result == 0) result = resetFail;
        }
        if (s->m_NumDies > 1) s->SetDutsState(0xFF);
    }
    if (op == OTP_BLANK && (i >= count || count == 0))
        fc_printf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return result;
}
