// StdNand initialisation: tables, controller driver, options, the bad-block
// scheme and the streamed-mode decision.
#include <cstdio>
#include <string>
#include <cstring>

#include "host_link/LM_Phapi.h"
#include "nand_api/NANDHardwareAPI.h"
#include "stdnand/StdNand.h"

static const char kFile[] = "stdnand/StdNandInit.cpp";

namespace {

// Reads an option; the default stands when the host does not know it.
bool Opt(FlashProgAPI* host, const char* name, u32& value) {
    u32 v = 0;
    if (!host->FeatureValueGet(name, &v)) return false;
    value = v;
    return true;
}

}  // namespace

void StdNand::InitAPIParams(NAND_API_PARMS* out) {
    std::memset(out, 0, sizeof(*out));
    out->PageSize = m_MainWords + m_SpareWords;
    switch (m_AleStyle) {
        case 0: out->NumAddrBytes = 3; break;
        case 1: case 2: case 4: out->NumAddrBytes = 4; break;
        case 3: case 5: case 6: case 7: out->NumAddrBytes = 5; break;
        default:
            ExcErrorMsg(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "m_AleStyle invalid");
    }
    out->DataWidth = m_DataWidth;
    out->WaitStates = m_WaitStates;
    out->TwoByteReadCmd = (m_devparms_p->PageBusFlags & 0x11) ? 1 : 0;
    out->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

// The controller for this device: the engine's defaults and page
// parameters where the board has the engine, then the control pins.
void StdNand::SetUpController() {
    if (m_nand_api_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms;
        InitAPIParams(&parms);
        m_nand_api_p->SetFPGADefaults();
        m_nand_api_p->SM_InitNandParameters(&parms);
    }
    m_nand_api_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
}

// The 16-bit small-page default mark program: the mark unit at the current
// offset, tested whole or by byte as the mask says.
void StdNand::BuildDefaultBBMark() {
    u32 limit = m_SpareWords < 32 ? m_SpareWords : 32;
    for (int i = 0; i < 33; i++) default_BBmark_16bitsmallpage[i] = 0;
    u16 code = 2;
    if (m_BBMarkCompMask == 0xFF00) code = 4;
    else if (m_BBMarkCompMask == 0x00FF) code = 6;
    if (m_BadBlkmarkOffset < limit) default_BBmark_16bitsmallpage[m_BadBlkmarkOffset] = code;
    default_BBmark_16bitsmallpage[limit] = 15;
}

u16* StdNand::MarkArrayFor(u32 units) {
    if (m_bb_mgr_p->HasSpecialBBmark()) {
        // A scheme that claims a special mark but hands no array has none:
        // the plain mark compare at the mark offset applies.
        u16* a = (u16*)m_bb_mgr_p->GetSpecialBBmark();
        if (a) return a;
    }
    if (m_DataWidth == 16 && units < 1024 && m_MainWords < 1024) return default_BBmark_16bitsmallpage;
    return nullptr;
}

// The host's set-up before a job: the bad-block tables, the controller, the
// options, the scheme (built once and kept) and whether the streamed mode
// may be used. Everything later operations take from the options is fixed
// here.
void StdNand::Initialize() {
    FlashProgAPI* host = m_flashprogapi_p;
    fc_printf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    m_bInitFailed = true;
    AllocBadBlockTables();
    BrennAlgorithm::Initialize();
    if (!m_nand_api_p) m_nand_api_p = NANDHardwareAPI::CreateObj();
    if (m_nand_api_p->Initialize(host, m_bLegacyNand) != 0)
        ExcErrorMsg(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "NandAPI initialize failed");
    ReadMarkOptions();
    u32 n = (m_devparms_p->TimingFlags >> 8) & 0xF;
    m_uSdelayBusyPoll = n ? 50u * (1u << n) - 50u : 0;
    fc_printf("m_uSdelayBusyPoll = #%d(uS)\n", (int)m_uSdelayBusyPoll);
    SetUpController();
    BuildSchemeOnce();
    host->HostParamStringGet(19);
    ReadJobOptions();
    for (int i = 0; i < MAX_SOCKET_NUM; i++) m_DutReadReg[i] = host->HWRegAddrGet(HWREG_DUT1_RDATA + i);
    m_ReadyBit = 0x40;
    if (m_devparms_p->PageBusFlags & 0x800000) {
        m_ReadyBit = (u16)(1u << ((m_devparms_p->PageBusFlags >> 20) & 0x7));
        fc_printf("Ready Bit status is 0x%X\n", m_ReadyBit);
    }
    ReadVerifyOptions();
    // The page the scheme's mark list is written with; the one of an earlier
    // call is given back first.
    if (m_pMarkPageData) host->HostMemFree(m_pMarkPageData);
    m_pMarkPageData = (u8*)host->HostMemAlloc(m_PageBytes);
    if (!m_pMarkPageData) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No enough memory m_pMarkPageData");
    std::memset(m_pMarkPageData, 0xFF, m_PageBytes);
    SetUpFreePageSkip();
    ReadDetectionStyle();
    SetUpDies();
    SetUpPreProgFlags();
    host->EvtLogPost("While an addressed error report, The address is formatted as:\n");
    host->EvtLogPost("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");
    u32 v;
    m_bNoSafetyIDCheck = false;
    if (Opt(host, "forcely close safety ID check", v = 0) && v) {
        m_bNoSafetyIDCheck = true;
        host->EvtLogPost("safety ID check(what is designed to make sure the chip is properly working while detect "
                         "BB) had been forcely closed, NOT recommend!\n");
    }
    m_bHardwareECC = Opt(host, "Hardware ECC", v = 0) && v == 1;
    DecideStreamedMode();
    ReadExtraIds();
    m_bInitFailed = false;
}

// The power-up bad-block table and its second copy, one byte per block,
// taken once for the life of the module.
void StdNand::AllocBadBlockTables() {
    FlashProgAPI* host = m_flashprogapi_p;
    if (!m_PrimaryBadBlockInfo_p) {
        m_PrimaryBadBlockInfo_p = (u8*)host->HostMemAlloc(m_DevBlocks);
        if (!m_PrimaryBadBlockInfo_p)
            ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No enough memory m_PrimaryBadBlockInfo_p");
        std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    }
    if (!m_SecondaryBadBlockInfo_p) {
        m_SecondaryBadBlockInfo_p = (u8*)host->HostMemAlloc(m_DevBlocks);
        if (!m_SecondaryBadBlockInfo_p)
            ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No enough memory m_SecondaryBadBlockInfo_p");
        std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    }
}

// How many bad blocks a device may have, and where and how its factory mark
// is read. A mark offset the scheme asked for stands over the option.
void StdNand::ReadMarkOptions() {
    FlashProgAPI* host = m_flashprogapi_p;
    u32 v;
    if (Opt(host, "BB: max allowed", v) && v < m_DevBlocks) m_BlkBadMax = v;
    u32 markLimit = m_SpareWords;
    if (m_DataWidth == 16 && m_MainWords < 1024 && markLimit > 32) markLimit = 32;
    if (Opt(host, "BB: mark position", v) && v < markLimit) m_BadBlkmarkOffset = v;
    if (m_SchemeMarkOffset) m_BadBlkmarkOffset = m_SchemeMarkOffset;

    // Mask bits set are left out of the mark compare: 0xFFFF would leave
    // nothing to compare and is ignored, and a value wider than the 16-bit
    // mark word is refused rather than cut down to a mask that hides marks.
    m_BBMarkCompMask = m_DataCompMask;
    if (Opt(host, "BB: mark mask", v)) {
        if (v > 0xFFFF) {
            char text[80];
            std::snprintf(text, sizeof text, "BB: mark mask 0x%X exceeds maximum of 0xFFFF", (unsigned)v);
            ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, text);
        }
        if (v != 0xFFFF && m_DataWidth == 16 && !m_bUse8BitBadBlockMarking) m_BBMarkCompMask = (u16)v;
    }
    if (m_DataWidth == 16 && m_MainWords < 1024) BuildDefaultBBMark();

    fc_printf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n", (int)m_BlkBadMax,
              (int)m_BadBlkmarkOffset, m_BBMarkCompMask);
}

// The scheme the host selected, built and set up on the first call and kept
// for later ones. A scheme that fails its set-up is not kept.
void StdNand::BuildSchemeOnce() {
    FlashProgAPI* host = m_flashprogapi_p;
    const DEVPARMS* d = m_devparms_p;
    BadBlockMgr::GetAllBBSchemes();
    if (!m_bb_mgr_p) {
        BadBlockMgr::BB_SCHEME_PARAMS bp;
        std::memset(&bp, 0, sizeof bp);
        bp.dev_blocks = m_DevBlocks;
        bp.img_blocks = m_ImageBlocks;
        bp.pages_per_block = m_PagesPerBlock;
        bp.blk_bad_max = m_BlkBadMax;
        bp.page_size = m_MainWords;
        bp.spare_size = m_SpareWords;
        bp.flash_api_p = host;
        bp.data_width = d->DataWidth;
        bp.die_start = (u32)m_die_start;
        bp.die_img_start = (u32)m_die_img_start;
        bp.die_end = (u32)m_die_end;
        bp.die_img_end = (u32)m_die_img_end;
        bp.user_data_max = (u32)m_user_data_max;
        const char* optName = m_DefaultBBScheme ? m_DefaultBBScheme : "Bad block handling type";
        u32 id = 0;
        host->FeatureValueGet(optName, &id);
        m_bb_mgr_p = BadBlockMgr::Construct(&bp, (char*)m_DefaultBBScheme);
        if (m_bb_mgr_p) {
            m_BBHandlingType = id;
            u32 off = m_bb_mgr_p->GetBadBlockMarkOffset() & 0xFF;
            try {
                if (off) {
                    if (off >= m_SpareWords)
                        ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile,
                                    "Bad block mark offset of the scheme lies beyond the spare area");
                    m_SchemeMarkOffset = off;
                    m_BadBlkmarkOffset = off;
                    if (m_DataWidth == 16 && m_MainWords < 1024) BuildDefaultBBMark();
                }
                m_bb_mgr_p->Initialize();
                m_bb_mgr_p->NewImageDataNotify();
            } catch (...) {
                // A scheme that could not set itself up is not kept: the next
                // Initialize builds it afresh.
                m_bb_mgr_p->DeleteObj();
                m_bb_mgr_p = nullptr;
                m_SchemeMarkOffset = 0;
                m_bSchemeReady = false;
                throw;
            }
            m_bSchemeReady = true;
        }
    }
    if (!m_bb_mgr_p || !m_bSchemeReady) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Initialization failed");
}

// The options of the job: the image's own marks, the bit errors a page may
// have, the OTP blank check, the erase of bad blocks without a scheme and
// the zeros written into initial bad blocks.
void StdNand::ReadJobOptions() {
    FlashProgAPI* host = m_flashprogapi_p;
    u32 v;
    m_bCheckBBMarkInImage = true;
    if (Opt(host, "Check BB Marker In DataFile", v) && v == 0) m_bCheckBBMarkInImage = false;
    v = 0;
    Opt(host, "Error bits allowed in one page", v);
    if (v > 14) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Error bits allowed in one page exceeds maximum of 14");
    m_ErrBitsAllowed = m_ErrBitsAllowedUser = v;
    char msg[160];
    std::snprintf(msg, sizeof msg, "Error bits allowed in one page=%d", (int)v);
    host->EvtLogPost(msg);
    m_bForceOtpBlankCheck = false;
    if (Opt(host, "Force OTP Blank Check", v) && v) {
        m_bForceOtpBlankCheck = true;
        fc_printf("Force OTP Blank Check Enabled \n");
    }
    v = 1;
    Opt(host, "Bad block handling type", v);
    // The erase follows the scheme actually built, not a later option value.
    if (m_BBHandlingType == 0)
        fc_printf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");
    m_bFill00InitialBB = false;
    if (Opt(host, "Fill00 to Initial BB", v) && v) {
        if (host->JobTypeGet() != 1)
            ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile,
                        "\"Fill00 to Initial BB\" can only be used in Program Job");
        m_bFill00InitialBB = true;
        fc_printf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
    }
}

// Verify right after each page's program, and how many pages of a block the
// verify and blank check read (all, or the first half, quarter or tenth).
void StdNand::ReadVerifyOptions() {
    FlashProgAPI* host = m_flashprogapi_p;
    u32 v;
    char msg[160];
    if (Opt(host, "Verify After Programming", v)) {
        std::snprintf(msg, sizeof msg, "%s=%d", "Verify After Programming", (int)v);
        host->EvtLogPost(msg);
        if (v > 1) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Unexpected setting for Verify After Programming");
        m_bVerifyAfterProgram = v == 1;
    }
    m_VerifyStep = 1;
    if (Opt(host, "Verify Level", v)) {
        std::snprintf(msg, sizeof msg, "%s=%d", "Verify Level", (int)v);
        host->EvtLogPost(msg);
        switch (v) {
            case 10: m_VerifyStep = 10; break;
            case 25: m_VerifyStep = 4; break;
            case 50: m_VerifyStep = 2; break;
            case 100: m_VerifyStep = 1; break;
            default: ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Unexpected setting for Verify Level");
        }
    }
}

// Pages of the image that are all 0xFF may be left unprogrammed: the free-page
// bitmap and each block's first page of its trailing free run, taken once and
// cleared for every job that asks for it.
void StdNand::SetUpFreePageSkip() {
    FlashProgAPI* host = m_flashprogapi_p;
    u32 v;
    m_bSkipFreePages = Opt(host, "Skip Free Pages", v = 0) && v;
    m_bSkipLastFreeSpace = Opt(host, "Skip Last Free Space", v = 0) && v;
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return;
    if (m_bSkipFreePages)
        fc_printf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    if (m_bSkipLastFreeSpace)
        fc_printf("Within a block, The last Free spaces which all pages are filled with all 0xFF will skip "
                  "programming\n");
    u32 bitmapBytes = (m_ImageBlocks * m_PagesPerBlock + 7) / 8;
    if (!m_pPageFreeStatus) {
        m_pPageFreeStatus = (u8*)host->HostMemAlloc(bitmapBytes);
        if (!m_pPageFreeStatus) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No enough space for m_pPageFreeStatus");
    }
    if (!m_pBlockLastFreeSpaceBgnPage) {
        m_pBlockLastFreeSpaceBgnPage = (u16*)host->HostMemAlloc(m_ImageBlocks * 2);
        if (!m_pBlockLastFreeSpaceBgnPage)
            ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No enough space for m_pBlockLastFreeSpaceBgnPage");
    }
    std::memset(m_pPageFreeStatus, 0, bitmapBytes);
    std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, m_ImageBlocks * 2);
    m_FreeScanMarker = 0;
}

// With "bad block detection" on, power-up reads the bad blocks in the style
// the scheme names (its marks, its check pages or its table) instead of the
// factory marks alone.
void StdNand::ReadDetectionStyle() {
    FlashProgAPI* host = m_flashprogapi_p;
    m_BBMarkStyle = 0;
    m_BBDetection = 0;
    Opt(host, "bad block detection", m_BBDetection);
    if (!m_BBDetection) return;
    m_BBMarkStyle = m_bb_mgr_p->BB_QueryStyle();
    host->EvtLogPost("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
    host->EvtLogPost("Please NOT put on programmed chips and blank chips together!\n");
    switch (m_BBMarkStyle) {
        case 0: host->EvtLogPost("BBM Use BBMARK_DEFAULT BB mark style\n"); break;
        case 1: host->EvtLogPost("BBM Use BBMARK_PAGECHECK BB mark style\n"); break;
        case 2: host->EvtLogPost("BBM Use BBMARK_TABLE BB mark style\n"); break;
        default: ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Error: Unknown BB MARK STYLE");
    }
}

// A part without a die table is one die over all its blocks; a part with
// several dies must have one.
void StdNand::SetUpDies() {
    const DEVPARMS* d = m_devparms_p;
    if (!m_pDieInfo || m_pDieInfo == &m_OneDie) {
        if (m_NumDies > 1) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "Error: No die info while die numbers > 1");
        m_OneDie.IdWord = d->IdWord2;
        m_OneDie.PinCE = m_pinCE;
        m_OneDie.FirstBlock = 0;
        m_OneDie.LastBlock = m_DevBlocks - 1;
        m_pDieInfo = &m_OneDie;
    }
    fc_printf("bad block detection is #%d\n", (int)m_BBDetection);
    fc_printf("StdNand::Initialize DieNumber = #%d\n", (int)m_NumDies);
    if (d->DieModeFlags & 0x1000) fc_printf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (d->DieModeFlags & 0x4) fc_printf("Force FCII to use std mode\n");
    if (m_PageBytes % 4) fc_printf("Warnning, pagesize = #%dB not 4bytes aligned!\n", (int)m_PageBytes);
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        fc_printf("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
                  "supportted!\n");
}

// The flags of the blocks the scheme has written first, before the main
// program pass (its tables): the pass takes them out of the host's selection
// and power-up puts them back.
void StdNand::SetUpPreProgFlags() {
    FlashProgAPI* host = m_flashprogapi_p;
    int pre = m_bb_mgr_p->GetNumBlocksPreProg();
    if (pre <= 0) return;
    // Blocks that the last program took out of the host's selection
    // because it wrote them first go back into it before their flags
    // are dropped: the host may set up again before the next power-up
    // and keep its selection, and the next job must write them again.
    if (m_pPreProgFlags) {
        PreProgVeriBlocksFlagRestore();
        host->HostMemFree(m_pPreProgFlags);
    }
    m_pPreProgFlags = (u8*)host->HostMemAlloc((u32)pre + 5);
    if (!m_pPreProgFlags) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "No enough memory m_pPreProgFlags");
    std::memset(m_pPreProgFlags, 0, (u32)pre + 5);
    m_PreProgCount = (u32)pre;
    fc_printf("#%d blocks needs to be pre-programmed!\n", pre);
}

// The streamed mode cannot skip free pages, leave the spare area to the
// device's own ECC or switch dies, and the user may turn it off. Once off it
// stays off while the module is loaded.
void StdNand::DecideStreamedMode() {
    FlashProgAPI* host = m_flashprogapi_p;
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        bDisable_TS = true;
        host->EvtLogPost("Disable TS as Skip Free Pages enabled.\n");
    }
    u32 progBlocks = m_bb_mgr_p->NumBlocksProgGet();
    for (u32 b = 0; b < progBlocks; b++) {
        if (host->BlockEnableGet(BLK_LIST_PROGRAM, b + m_BlockOffset) && QueryExpOnChipECCState(b)) {
            bDisable_TS = true;
            host->EvtLogPost("Disable TS as On-Chip ECC enabled.\n");
            break;
        }
    }
    if (m_NumDies > 1) {
        bDisable_TS = true;
        host->EvtLogPost("Disable TS as Multi-Dies not supported yet\n");
    }
    u32 v;
    if (Opt(host, "Disable Tide-Stream", v = 0) && v) {
        bDisable_TS = true;
        host->EvtLogPost("Disable TS as special feature disabled it\n");
    }
    if (!bDisable_TS) {
        host->EvtLogPost("WARNNING: Tide-Stream can't fully support checking BB mark within data file\n");
        host->EvtLogPost("Tide-Stream can be disabled via speical feature [Disable Tide-Stream]\n");
    }
}

// Further ID words the ID check compares, one to ten of them.
void StdNand::ReadExtraIds() {
    FlashProgAPI* host = m_flashprogapi_p;
    u32 v;
    m_ExtraIDCount = 0;
    if (Opt(host, "extra ID: check extra IDs", v = 0) && v >= 1 && v <= 10) m_ExtraIDCount = v;
    if (!m_ExtraIDCount) return;
    char msg[160];
    std::snprintf(msg, sizeof msg, "check #%d extra IDs: ", (int)m_ExtraIDCount);
    std::string line = msg;
    for (u32 i = 0; i < m_ExtraIDCount; i++) {
        char name[64];
        std::snprintf(name, sizeof name, "extra ID: %dth ID value", (int)(i + 1));
        u32 id = 0xFFFF;
        Opt(host, name, id);
        m_ExtraIDs[i] = (u16)id;
        std::snprintf(msg, sizeof msg, "_0x%X", (unsigned)m_ExtraIDs[i]);
        line += msg;
    }
    host->EvtLogPost(line.c_str());
}
