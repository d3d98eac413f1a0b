// Erase of the whole device or through the scheme, the erase of one block,
// and the pre-program pass of the first program after a power-up.
#include <cstdio>
#include <cstring>

#include "host_link/LM_Phapi.h"
#include "nand_api/NANDHardwareAPI.h"
#include "stdnand/StdNand.h"

static const char kFile[] = "stdnand/StdNandErase.cpp";

int StdNand::EraseBlock(u32 b, u32* dieBlocks, u32*) {
    const DEVPARMS* d = m_devparms_p;
    CeHigh();
    CeLow();
    if (BlkAddSet(0x60, false, b, dieBlocks, 0, m_read_timeout, true)) return ALG_RES_ERASE_FAIL;
    CmdCycle(0xD0);
    Spin(10);
    CmdCycle(0x70);
    SetStatusCompare();
    u16 failing = 0;
    for (u32 i = 0; i < d->EraseBusyPolls; i++) {
        failing = ReadGang() & 0x0F;
        if (failing == 0) break;
        Spin(100);
    }
    if (failing) {
        fc_printf("StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, "
                  "DUT3=#%d, DUT4=#%d\n",
                  (int)b, (int)dieBlocks[0], (int)dieBlocks[1], (int)dieBlocks[2], (int)dieBlocks[3]);
        if (!MisCompare(AlgorithmTypes::ERASE, (u8)failing, b << 12, ReadCompare())) return ALG_RES_ERASE_FAIL;
    }
    if (!(d->TimingFlags & 0x8) && ResetDie()) return ALG_RES_ERASE_FAIL;
    return 0;
}

int StdNand::EraseFullDevice() {
    fc_printf("StdNand::EraseFullDevice()\n");
    FlashProgAPI* host = m_flashprogapi_p;
    u32 n = m_bb_mgr_p->NumBlocksProgGet();
    CeHigh();
    int result = 0;
    for (u32 die = 0; die < m_NumDies && result == 0; die++) {
        SwitchToDie(die);
        for (u32 b = m_pDieInfo[die].FirstBlock; b <= m_pDieInfo[die].LastBlock && b < m_DevBlocks && result == 0;
             b++) {
            if (b < n && !host->BlockEnableGet(BLK_LIST_ERASE, b + m_BlockOffset)) continue;
            if (host->SysEventPoll()) {
                result = ALG_RES_ABORTED;
                break;
            }
            // Under a skip scheme the factory marks of bad blocks are kept.
            bool parked[MAX_SOCKET_NUM] = {false, false, false, false};
            bool anyParked = false;
            if (m_BBHandlingType != 0) {
                for (int k = 0; k < MAX_SOCKET_NUM; k++) {
                    u16 socket = (u16)(4 - k);
                    if (IsBlockBad((u32)k, b) && host->SocketStateGet(socket) == SKT_STATE_ACTIVE) {
                        host->SocketStateSet(SKT_STATE_PARKED, socket);
                        parked[k] = anyParked = true;
                    }
                }
            }
            u32 dieBlocks[MAX_SOCKET_NUM], phys[MAX_SOCKET_NUM] = {b, b, b, b};
            int r;
            try {
                BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
                r = ((ActiveDUTMaskGet() & 0x0F) != 0) ? EraseBlock(b, dieBlocks, phys) : 0;
            } catch (...) {
                for (int k = 0; k < MAX_SOCKET_NUM; k++)
                    if (parked[k]) host->SocketStateSet(SKT_STATE_ACTIVE, (u16)(4 - k));
                throw;
            }
            if (r && !anyParked) result = ALG_RES_ERASE_FAIL;
            for (int k = 0; k < MAX_SOCKET_NUM; k++)
                if (parked[k]) host->SocketStateSet(SKT_STATE_ACTIVE, (u16)(4 - k));
        }
    }
    if ((m_devparms_p->TimingFlags & 0x8) && ResetDevice()) result = ALG_RES_ERASE_FAIL;
    SwitchToDie(0);
    return result;
}

int StdNand::EraseUsingBBM() {
    fc_printf("StdNand::EraseUsingBBM()\n");
    FlashProgAPI* host = m_flashprogapi_p;
    u32 n = m_bb_mgr_p->NumBlocksProgGet();
    CeLow();
    int result = 0;
    for (u32 b = 0; b < n && result == 0; b++) {
        if (!host->BlockEnableGet(BLK_LIST_ERASE, b + m_BlockOffset)) continue;
        if (host->SysEventPoll()) {
            result = ALG_RES_ABORTED;
            break;
        }
        u32 phys[MAX_SOCKET_NUM], dieBlocks[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
        BlockNumTranslate(b, phys, dieBlocks, dies);
        u32 unmapped = m_UnmappedMask;
        for (u32 die = 0; die < m_NumDies && result == 0; die++) {
            // A socket the scheme gives no block takes no erase.
            if (!EnterBlockDie(die, dies, unmapped)) continue;
            int r;
            try {
                r = EraseBlock(b, dieBlocks, phys);
            } catch (...) {
                ResumeParked();
                throw;
            }
            ResumeParked();
            if (r) result = ALG_RES_ERASE_FAIL;
        }
    }
    if ((m_devparms_p->TimingFlags & 0x8) && ResetDevice()) result = ALG_RES_ERASE_FAIL;
    return result;
}

int StdNand::PreProgVeriBlocks() {
    int count = (int)m_bb_mgr_p->GetNumBlocksPreProg();
    if (count <= 0) return 0;
    fc_printf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0);
    FlashProgAPI* host = m_flashprogapi_p;
    u32 blockBytes = m_PageBytes * m_PagesPerBlock;
    HostMemHolder held(host, blockBytes);
    if (!held) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No Enough Memory!");
    u8* buf = held.bytes();
    ImagePageInfo pseudo;
    std::memset(&pseudo, 0, sizeof pseudo);
    pseudo.beg_data_p = buf;
    pseudo.end_data_p = buf + blockBytes - 1;
    pseudo.num_blks = 1;
    pseudo.stream_addr = ~(u64)0;
    int result = 0;
    for (int i = 0; i < count && result == 0 && i < (int)m_bb_mgr_p->GetNumBlocksPreProg(); i++) {
        u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        int jv = m_bb_mgr_p->GetPreProgBlock((u32)i, phys);
        u32 j = (u32)jv;
        if (j < m_ImageBlocks) {
            if (!host->BlockEnableGet(BLK_LIST_PROGRAM, j)) continue;
            // The block's image data starts at its sector's word address.
            u64 units = 0, start = 0;
            if (!SectorPlace(j, units, start)) ExcErrorMsg(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
            if (m_DataWidth % 8 != 0)
                fc_printf("STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem\n");
            const u64 offset64 = start * m_DataWidth / 8;
            if (offset64 > 0xFFFFFFFFull) ExcErrorMsg(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
            const u32 offset = (u32)offset64;
            u8* dst = buf;
            if (host->ImageBufGet(offset, &dst, blockBytes) < blockBytes)
                ExcErrorMsg(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "ImageBufGet Failed");
            if (dst != buf) std::memmove(buf, dst, blockBytes);
            host->BlockEnableSet(BLK_LIST_PROGRAM, j, 0);
            if (m_pPreProgFlags && (u32)i < m_PreProgCount + 5) m_pPreProgFlags[i] = 1;
        } else {
            std::memset(buf, 0xFF, blockBytes);
            j = m_DevBlocks - 1;
        }
        if (host->SysEventPoll()) {
            result = ALG_RES_ABORTED;
            break;
        }
        pseudo.start_blk = j;
        pseudo.beg_addr = j * blockBytes;
        u32 dieBlocks[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
        BlockNumTranslate(0xFFFFFFFF, phys, dieBlocks, dies);
        SetChipECC((u8)QueryExpOnChipECCState(j));
        for (u32 die = 0; die < m_NumDies && result == 0; die++) {
            if (!CheckDieExist(die, dies) || !SwitchToDie(die, dies)) continue;
            if (ProgramBlock_Std(pseudo, j, dieBlocks)) result = ALG_RES_PROGRAM_FAIL;
            else if (VerifyBlock_Std(pseudo, j, dieBlocks)) result = ALG_RES_VERIFY_FAIL;
        }
    }
    held.Free();
    if (result) return result;
    result = ProgStatusCheck();
    if (result) return result;
    SwitchToDie(0);
    if (ResetDevice()) return ALG_RES_PROGRAM_FAIL;
    CeLow();
    return 0;
}

int StdNand::PreProgVeriBlocksFlagRestore() {
    if (!m_pPreProgFlags) return 0;
    u32 count = m_bb_mgr_p->GetNumBlocksPreProg();
    for (u32 i = 0; i < count && i < m_PreProgCount + 5; i++) {
        u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        u32 j = (u32)m_bb_mgr_p->GetPreProgBlock(i, phys);
        if (j < m_ImageBlocks && m_pPreProgFlags[i]) {
            m_flashprogapi_p->BlockEnableSet(BLK_LIST_PROGRAM, j, 1);
            m_pPreProgFlags[i] = 0;
        }
    }
    return 0;
}
