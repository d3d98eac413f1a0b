// Streamed program and verify on the streaming controller: the host offers
// the image as a stream of 512-byte sectors, the mass-storage engine loads
// them into the page RAM and the state machine programs or compares each
// page straight from there. Pages the scheme builds per socket are written
// or compared by the processor with the engine disconnected.
//
// Page-RAM bookkeeping of a pass (byte positions that only grow; the engine
// and the state machine wrap them at the page RAM's size):
//   fill  up to where sectors have been requested from the engine
//   need  up to where data must be requested before the next step
//   rd    where the next page starts
// need runs one page ahead of the page being started, so the engine loads
// the next page while the state machine works on the present one. At a
// block boundary need equals rd: every block takes exactly one image block
// of the stream, selected or not, so no later block is ever served data
// from the wrong place.
#include <cstdio>
#include <cstring>
#include <vector>

#include "host_link/LM_Phapi.h"
#include "nand_api/NANDHardwareAPI.h"
#include "platform/bus.h"
#include "stdnand/StdNand.h"

static const char kFile[] = "stdnand/StdNandStream.cpp";

// Stream control requests of the host.
enum { STREAM_QUERY = 1, STREAM_ADVANCE = 2, STREAM_SEEK = 3 };

struct StdNand::TS_Pass {
    AlgorithmTypes::DEV_OP_E op;
    int failResult;
    bool newStream;
    u64 fill, need, rd, loaded, unused;
    bool second;
};

// Requests whole sectors up to the required fill level.
void StdNand::TS_TopUp(TS_Pass& s, const char* assertText) {
    if (s.fill >= s.need) return;
    const u64 sectors = (s.need - s.fill + 511) / 512;
    if (sectors == 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, assertText);
    m_nand_api_p->SD_MassStorageWaitDone();
    m_nand_api_p->SD_MassStorageLoad((int)sectors);
    s.fill += 512 * sectors;
    s.loaded += sectors;
}

// Takes pages first..last of the present image block through the engine
// without programming them: need and rd move on as if each page had been
// handled. first 0 also requests the block's first page. With copyTo the
// processor copies every page out of the page RAM (all into that one page
// buffer).
void StdNand::TS_PullBlockPages(TS_Pass& s, u32 first, u8* copyTo) {
    static const char kAssert[] = "assert failed: nNumPages_MS>0";
    if (first == 0) {
        s.need += m_PageBytes;
        TS_TopUp(s, kAssert);
    }
    for (u32 p = first; p < m_PagesPerBlock; p++) {
        if (p < m_PagesPerBlock - 1) {
            s.need += m_PageBytes;
            TS_TopUp(s, kAssert);
        }
        if (copyTo) m_nand_api_p->TS_CopyBRAMBuffer(copyTo, m_PageBytes, (u32)(s.rd % TS_PAGE_RAM_SIZE), true);
        s.rd += m_PageBytes;
    }
}

// Waits for the outstanding state-machine operation, if any, and reports a
// failure for the page that started it (the accelerated passes' collection,
// with the streaming input put back afterwards). report false only waits:
// the host has already been told to stop; blockEnd marks the collection
// after a block's last page. Returns the pass's failure result when the
// host answers stop, else 0.
int StdNand::TS_Collect(TS_Pass& s, bool report, bool blockEnd) {
    if (!report) {
        SmWaitOutstanding();
        return 0;
    }
    if (!m_bSmOpOutstanding) return 0;
    const char* line = blockEnd ? "Final Prog/Verify fail @ blk %d, page %d\n" : "Prog/Verify fail @ blk %d, page %d\n";
    int r;
    if (s.op == AlgorithmTypes::PROGRAM) r = SmCollectProgram(line);
    else r = SmCollectCompare(line);
    return r ? s.failResult : 0;
}

int StdNand::TS_Seek(u64 position, u64& fill, u64& need, u64& unused, u64& rd) {
    (void)unused;
    NANDHardwareAPI* api = m_nand_api_p;
    FlashProgAPI* host = m_flashprogapi_p;
    api->SD_MassStorageWaitDone();
    u64 state = 0, at = 0, extra = 0;
    host->StreamControl(STREAM_QUERY, &state, &at, &extra);
    if (state != 1) ExcErrorMsg(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, nullptr);
    if (at != position) {
        fc_printf("StdNand::PV_TS: runnning Seek\n");
        u64 st = 1, to = position, ex = 0;
        if (!host->StreamControl(STREAM_SEEK, &st, &to, &ex)) ExcErrorMsg(ERR_TS_SEEK, __LINE__, kFile, nullptr);
    }
    fill = 0x2000;
    need = 0;
    rd = 0;
    if (api->TS_MassStorageGetCurrentBRAMBuffer() == 1) {
        fill += 0x2000;
        need += 0x2000;
        rd += 0x2000;
    }
    api->SD_MassStorageWaitDone();
    api->TS_MassStorageSetAddrWrapMode(1);
    api->TS_MassStorageSetBRAMAddr((u32)fill);
    return 1;
}

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& pseudo, int block, int page) {
    pseudo.beg_data_p = (u8*)m_flashprogapi_p->HostMemAlloc(m_PageBytes);
    if (!pseudo.beg_data_p) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: impi.beg_data_p != NULL");
    std::memset(pseudo.beg_data_p, 0xDE, m_PageBytes);
    const u64 a = ((u64)(u32)block * m_PagesPerBlock + (u32)page) * m_PageBytes;
    fc_printf("blk_idx = #%d page_idx = #%d i = 0x%X\n", block, page, (unsigned)(u32)a);
    pseudo.end_data_p = pseudo.beg_data_p + m_PageBytes - 1;
    pseudo.beg_addr = (u32)a;
    pseudo.beg_addr_hi = (u32)(a >> 32);
    pseudo.start_blk = (u32)block;
    pseudo.num_blks = 1;
    pseudo.kind = IMAGE_PAGE_KIND_BUFFER;
    pseudo.stream_addr = a;
    return 1;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& pseudo) {
    // The scheme must have written the page over both of its ends: a
    // per-socket page built from image data cannot be streamed.
    u8* buf = pseudo.beg_data_p;
    if (!buf) return;
    u32 head = 0, tail = 0;
    while (head < m_PageBytes && buf[head] == 0xDE) head++;
    while (tail < m_PageBytes && buf[m_PageBytes - 1 - tail] == 0xDE) tail++;
    m_flashprogapi_p->HostMemFree(buf);
    pseudo.beg_data_p = nullptr;
    pseudo.end_data_p = nullptr;
    if (head >= 8 || tail >= 8) ExcErrorMsg(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "TS not compatible with this BBM\n");
}

void StdNand::GetDutsValue(u16 values[MAX_SOCKET_NUM]) {
    for (int k = 0; k < MAX_SOCKET_NUM; k++) values[k] = IoRead16(m_nand_api_p->m_DUT_RDATA_REG[k]);
}

// The pass's name in the debug lines and the result of a failed page, by
// the operation asked for.
const char* StdNand::TS_PassStart(TS_Pass& s, int opIn) {
    const char* name = nullptr;
    switch (opIn) {
        case AlgorithmTypes::PROGRAM:
            name = "Program";
            s.failResult = ALG_RES_PROGRAM_FAIL;
            break;
        case AlgorithmTypes::VERIFY:
            name = "Verify ";
            s.failResult = ALG_RES_VERIFY_FAIL;
            break;
        case AlgorithmTypes::BLANKCHECK:
            name = "Blank  ";
            s.failResult = ALG_RES_VERIFY_FAIL;
            break;
        default:
            ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, nullptr);
    }
    s.op = (AlgorithmTypes::DEV_OP_E)opIn;
    return name;
}

// What the scheme gives for page p of block b. A common page must be the
// image's own page: the engine takes it from the stream, not from data[0].
// A per-socket page is asked for once more into a marked page of its own,
// which shows whether the scheme built it from image data it cannot have
// while streaming.
void StdNand::TS_PageData(u32 b, u32 p, ImagePageInfo& info, u64 begAddr, BadBlockMgr::DATA_MODE_E& mode,
                          u8** data) {
    FlashProgAPI* host = m_flashprogapi_p;
    m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
    const u64 a = ((u64)b * m_PagesPerBlock + p) * m_PageBytes;
    if (mode == BadBlockMgr::DATA_MODE_COMMON) {
        const bool atOffset = data[0] && a >= begAddr &&
                              (u64)((uintptr_t)data[0] - (uintptr_t)info.beg_data_p) == a - begAddr &&
                              (uintptr_t)data[0] >= (uintptr_t)info.beg_data_p;
        if (!atOffset) {
            fc_printf("This special BBM might can't run with TS\n");
            ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "buf_p != data_pp[0]");
        }
    } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
        ImagePageInfo pseudo;
        std::memset(&pseudo, 0, sizeof pseudo);
        pseudo.stream_addr = ~(u64)0;
        u8* check[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
        CreatePseudoImagePageInfo(pseudo, (int)b, (int)p);
        // Given back here if the scheme's call fails; else after the check
        // of what the scheme wrote into it.
        HostMemHolder pseudoPage = HostMemHolder::Adopt(host, pseudo.beg_data_p);
        m_bb_mgr_p->PageDataGet(b, p, mode, check, pseudo);
        pseudoPage.Release();
        DestroyPseudoImagePageInfo(pseudo);
    } else {
        ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, nullptr);
    }
}

// A per-socket page: the processor drives the cycles with the engine
// disconnected, for the sockets of the block that have data; the block's
// sockets are put back afterwards. Returns 0 or the pass's failure result.
int StdNand::TS_PerDutPage(TS_Pass& s, u32 b, u32* dieBlocks, u32 p, BadBlockMgr::DATA_MODE_E mode, u8** data,
                           u32 words, u32 skip, u8 blockDuts, u32 unmapped) {
    NANDHardwareAPI* api = m_nand_api_p;
    int result = 0;
    api->SM_ResetSwitchMask();
    const u8 want = CheckDutlife(mode, data) & blockDuts & (u8)~unmapped;
    if (want && (want == blockDuts || SetDutsState(want))) {
        if (s.op == AlgorithmTypes::PROGRAM) {
            // Busy before the command with a stop answer fails the pass; so
            // does a failed status.
            if (BlkAddSet(0x80, false, b, dieBlocks, p, m_devparms_p->ProgBusyPolls, false)) {
                result = ALG_RES_PROGRAM_FAIL;
            } else {
                PageProgramSet(data, words);
                CmdCycle(0x10);
                Spin(10);
                if (PollProgStatus(b, p)) result = ALG_RES_PROGRAM_FAIL;
            }
        } else {
            bool busy = false;
            // Busy before the read: no compare.
            if (!ReadPageSetup(b, dieBlocks, p, false, true, busy))
                result = ALG_RES_FAILED;
            else if (PageVerifySet(b, p, data, words - skip) != 0)
                result = s.failResult;
        }
    }
    if ((ActiveDUTMaskGet() & 0x0F) != blockDuts) SetDutsState(blockDuts);
    api->SM_SetSwitchMask(2, 0);
    return result;
}

// One selected or deselected block of the pass: every die that a socket
// takes it on, page by page, each page's operation collected when the next
// page's address is in place and the last one at the block's end. A block
// no socket takes still takes its image block from the stream. Returns 0
// or the pass's failure result.
int StdNand::TS_Block(TS_Pass& s, u32 b, ImagePageInfo& info, u64 begAddr) {
    FlashProgAPI* host = m_flashprogapi_p;
    NANDHardwareAPI* api = m_nand_api_p;
    if (!host->BlockEnableGet(BLK_LIST_PROGRAM, b)) {
        // A deselected block still takes its image block from the stream.
        TS_PullBlockPages(s, 0, nullptr);
        return 0;
    }
    if (s.op == AlgorithmTypes::VERIFY) {
        u32 perSector = (u32)m_bb_mgr_p->ErrorBitsAllowedPerSector((int)b);
        m_ErrBitsAllowed = perSector < m_ErrBitsAllowedUser ? perSector : m_ErrBitsAllowedUser;
        u32 total = (u32)m_bb_mgr_p->TotallyErrorBitsAllowedInBlock((int)b);
        for (int k = 0; k < MAX_SOCKET_NUM; k++) m_BitErrLeft[k] = total;
    }
    const u32 skip =
        (s.op == AlgorithmTypes::VERIFY && m_bb_mgr_p->QueryExpOnChipECCState((int)b)) ? m_SpareWords : 0;
    u32 phys[MAX_SOCKET_NUM], dieBlocks[MAX_SOCKET_NUM], dies[MAX_SOCKET_NUM];
    BlockNumTranslate(b, phys, dieBlocks, dies);
    SetChipECC((u8)QueryExpOnChipECCState(b));
    // Sockets the scheme gives no block for sit this block out.
    const u32 unmapped = m_UnmappedMask;
    bool blockTaken = false;
    int result = 0;
    for (u32 die = 0; die < m_NumDies && result == 0; die++) {
        if (!EnterBlockDie(die, dies, unmapped)) continue;
        blockTaken = true;
        const u8 blockDuts = (u8)(ActiveDUTMaskGet() & 0x0F);
        (void)ReadGang();
        api->SM_SetSwitchMask(2, 0);
        WriteCompareMask(m_DataCompMask);
        s.need += m_PageBytes;
        TS_TopUp(s, "assert failed: nNumPages_MS > 0");
        u32 p = 0;
        for (p = 0; p < m_PagesPerBlock; p++) {
            if (p < m_PagesPerBlock - 1) {
                s.need += m_PageBytes;
                TS_TopUp(s, "assert failed: nNumPages_MS > 0");
            }
            const u32 n = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
            if (n != m_PageWords) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "TS des not support  partial page yet\n");
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            u8* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
            TS_PageData(b, p, info, begAddr, mode, data);
            u32 address[5] = {0, 0, 0, 0, 0};
            GenerateDevAddr(dieBlocks, p, address);
            api->SM_SetNandAddr(address, s.second);
            // The page before: its operation is collected now that this
            // page's address is in place.
            result = TS_Collect(s, true);
            if (result == 0) {
                if (mode == BadBlockMgr::DATA_MODE_COMMON) {
                    api->TS_StartOp(s.op, n - skip, (u32)(s.rd % TS_PAGE_RAM_SIZE), true, s.newStream, s.second);
                    m_bSmOpOutstanding = true;
                    m_bSmOpIsCompare = s.op != AlgorithmTypes::PROGRAM;
                    m_SmOpBlock = b;
                    m_SmOpPage = p;
                } else {
                    result = TS_PerDutPage(s, b, dieBlocks, p, mode, data, n, skip, blockDuts, unmapped);
                }
            }
            s.rd += m_PageBytes;
            s.second = !s.second;
            if (result) break;
        }
        // The block's last page: its operation is collected here.
        if (result == 0) {
            result = TS_Collect(s, true, true);
        } else {
            TS_Collect(s, false);
            // A new stream is taken through: the rest of this block.
            if (s.newStream) TS_PullBlockPages(s, p + 1, nullptr);
        }
        ResumeParked();
        api->SM_ResetSwitchMask();
    }
    if (!blockTaken) {
        // No socket takes this block: its image block still passes.
        TS_PullBlockPages(s, 0, nullptr);
    }
    return result;
}

// After a failure of any kind: the outstanding operation ends before the
// switch masks, the engine and the devices are put back.
void StdNand::TS_RecoverAfterFailure(TS_Pass& s) {
    NANDHardwareAPI* api = m_nand_api_p;
    try {
        TS_Collect(s, false);
    } catch (...) {
    }
    try {
        ResumeParked();
        api->SM_ResetSwitchMask();
        api->TS_MassStorageSetAddrWrapMode(0);
        api->SD_MassStorageSetNumPages(16);
    } catch (...) {
    }
    try {
        ResetDevice();
    } catch (...) {
    }
}

int StdNand::PV_TS(ImagePageInfo& info, int opIn) {
    TS_Pass s;
    std::memset(&s, 0, sizeof s);
    m_bSmOpOutstanding = false;
    const char* name = TS_PassStart(s, opIn);
    FlashProgAPI* host = m_flashprogapi_p;
    NANDHardwareAPI* api = m_nand_api_p;

    // Block range: the host's slice, bounded by what the scheme programs
    // (or reads, for the host's read-and-compare operation).
    const u32 first = info.start_blk;
    const u64 hostEnd64 = (u64)info.start_blk + info.num_blks;
    const u32 hostEnd = hostEnd64 > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)hostEnd64;
    const int* cur = host->CurrentOpGet();
    u32 end = (cur && *cur == 13) ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
    if (hostEnd < end) end = hostEnd;
    fc_printf("StdNand::PV_TS runs blk %d to %d\n", (int)first, (int)end - 1);

    // Where the slice starts in the stream; a position other than the
    // last pass's is a new stream, which is taken through to its end.
    const u64 begAddr = ImagePageInfoBegAddr(info);
    const u64 pos = info.stream_addr != ~(u64)0 ? info.stream_addr : begAddr;
    s.newStream = pos != m_TS_StreamPos;

    // The host's stream and the page RAM positioned at the slice.
    TS_Seek(pos, s.fill, s.need, s.unused, s.rd);

    int result = 0;
    u32 b = first;
    try {
        // Devices reset, chip enable on, abort poll.
        if (ResetDevice()) result = ALG_RES_PROGRAM_FAIL;
        CeLow();
        if (result == 0 && host->SysEventPoll()) result = ALG_RES_ABORTED;
        if (first < end) fc_printf("StdNand::%s_TS() blk %d to %d\n", name, (int)first, (int)end - 1);
        api->SM_Clear();
        s.loaded = 0;
        s.second = false;

        // Each selected block, page by page, die by die.
        for (b = first; b < end && result == 0; b++) {
            if (host->SysEventPoll()) {
                result = ALG_RES_ABORTED;
                break;
            }
            result = TS_Block(s, b, info, begAddr);
        }
        // The loop ends past the block that failed: that block has taken all
        // its stream data, an aborted one none.

        // A new stream is pulled through to the end of the host's range.
        if (s.newStream && b < hostEnd) {
            fc_printf("StdNand::%s_TS() blk %d to %d - Calc CRC\n", name, (int)b, (int)hostEnd - 1);
            std::vector<u8> page(m_PageBytes);
            for (u32 t = b; t < hostEnd; t++) {
                TS_PullBlockPages(s, 0, page.data());
                if (s.fill != s.need)
                    ExcErrorMsg(ERR_ASSERT, __LINE__, kFile,
                                "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
            }
        }

        // The engine back to its idle set-up (no wrap, 16 sectors a load).
        api->SD_MassStorageWaitDone();
        api->TS_MassStorageSetAddrWrapMode(0);
        api->SD_MassStorageSetNumPages(16);
        api->SM_ResetSwitchMask();
    } catch (...) {
        TS_RecoverAfterFailure(s);
        throw;
    }

    // The host's stream moves past what the engine took.
    m_TS_StreamPos = pos;
    if (s.loaded > 0) {
        u64 st = 1, to = pos + 512 * s.loaded, ex = 0;
        host->StreamControl(STREAM_ADVANCE, &st, &to, &ex);
    }

    // The last program status, and the devices reset.
    if (result == 0) result = ProgStatusCheck();
    if (ResetDevice()) result = ALG_RES_PROGRAM_FAIL;
    return result;
}
