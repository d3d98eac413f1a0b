// StdNand object: construction in the services pool, destruction, and the
// small object-level operations.
#include "stdnand/StdNand.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "host_link/LM_Phapi.h"
#include "nand_api/NANDHardwareAPI.h"
#include "platform/loader.h"

// Creates StdNand objects in a buffer taken from the services facade, fills their members from the
// parameter records and releases what they own at the end. The CreateObj overloads go through
// PlaceNew, where the argument types pick the constructor. A constructor runs CommonCtor for
// defaults and copied parameters, then stores the die bounds and the mark flag, then runs
// CtorInit, which derives mark offset, masks and page size from them. The manager and NAND API
// pointers start out null, so Erase passes RequireReady before it uses them.
static const char kFile[] = "stdnand/StdNand.cpp";

// Static, so one refusal holds for every StdNand object: while this is true, IsSupported answers
// false to the stream query whatever the NAND API reports.
bool StdNand::bDisable_TS = false;
// A load starts with the streamed mode not yet refused.
static const LmLoadState kStreamedModeAtLoad([] { StdNand::bDisable_TS = false; });

// Initially 2 followed by five 0, then the end code; Initialize rebuilds it
// from the current mark position and mask.
u16 default_BBmark_16bitsmallpage[33] = {2, 0, 0, 0, 0, 0, 15};

namespace {

// Initialize is skipped when the facade is already up, so creating a further object does not ask
// for it again.
void FacadeUp() {
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
}

// CtorInit sets m_bLegacyNand when DeviceCode is in this list. The constructor without pins
// accepts only these devices, because it fills in a fixed pin set for them.
const u32 kLegacyCodes[] = {54,  55,  81,  84,  85,  94,  132, 154, 170,  292,  301,  327,
                            402, 426, 507, 646, 674, 698, 718, 734, 812, 899, 2125, 2174};

// Returns null, with no constructor run, when the facade has no buffer to give. The storage comes
// from AlignedBufGet and not from operator new, so an ordinary delete does not match it.
template <typename... A>
StdNand* PlaceNew(A&&... args) {
    FacadeUp();
    void* place = theLM_Phapi.AlignedBufGet(sizeof(StdNand));
    if (!place) return nullptr;
    return new (place) StdNand(args...);
}

}  // namespace

// ---------------------------------------------------------------------------

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* p,
                            bool use8BitMarks) {
    return PlaceNew(parms, pins, sects, p, use8BitMarks);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                            StdNandParamsPins* p, u32 die_start, u32 die_img_start, u32 die_end,
                            u32 die_img_end, u32 user_data_max, bool use8BitMarks) {
    // The u32 bounds are widened so that this overload shares the u64 constructor. With no OTP
    // record and no die table, m_pOtpInfo and m_pDieInfo stay null.
    return PlaceNew(parms, pins, sects, p, (NAND_OTP_Info*)nullptr, (NandDieInfo*)nullptr,
                    (u64)die_start, (u64)die_img_start, (u64)die_end, (u64)die_img_end,
                    (u64)user_data_max, use8BitMarks);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                            StdNandParamsPins* p, NAND_OTP_Info* otp, u32 die_start,
                            u32 die_img_start, u32 die_end, u32 die_img_end, u32 user_data_max,
                            bool use8BitMarks) {
    return PlaceNew(parms, pins, sects, p, otp, (NandDieInfo*)nullptr, (u64)die_start,
                    (u64)die_img_start, (u64)die_end, (u64)die_img_end, (u64)user_data_max,
                    use8BitMarks);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                            StdNandParamsPins* p, NAND_OTP_Info* otp, NandDieInfo* dies,
                            u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                            u32 user_data_max, bool use8BitMarks) {
    return PlaceNew(parms, pins, sects, p, otp, dies, (u64)die_start, (u64)die_img_start,
                    (u64)die_end, (u64)die_img_end, (u64)user_data_max, use8BitMarks);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups,
                            StdNandParamsPins* p, NAND_OTP_Info* otp, NandDieInfo* dies,
                            DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type, u64 die_start,
                            u64 die_img_start, u64 die_end, u64 die_img_end, u64 user_data_max,
                            bool use8BitMarks) {
    // The DEVSECTORGROUPS argument selects the constructor that gives FlashAlg64 a null sector
    // table and passes the groups and 64-bit parameters instead.
    return PlaceNew(parms, pins, groups, p, otp, dies, parms64, type, die_start, die_img_start,
                    die_end, die_img_end, user_data_max, use8BitMarks);
}

// ---------------------------------------------------------------------------

static void ClearMembers(StdNand* s) {
    // Placement new does not zero the buffer, so members get explicit values here. The owned
    // pointers matter most: the destructor deletes or frees each one that is not null.
    s->m_bb_mgr_p = nullptr;
    s->m_nand_api_p = nullptr;
    s->m_TS_StreamPos = ~(u64)0;
    s->m_pOtpInfo = nullptr;
    s->m_ErrBitsAllowed = s->m_ErrBitsAllowedUser = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; i++) {
        s->m_BitErrLeft[i] = 0xFFFFFFFF;
        s->m_DutReadReg[i] = 0;
    }
    s->m_DataCompMask = 0;
    // Bit 6 of the NAND status byte, which reads 1 when the device is ready.
    s->m_ReadyBit = 0x40;
    // Offset, masks, legacy flag and die count are only placeholders here; CtorInit replaces them.
    s->m_BadBlkmarkOffset = 0;
    s->m_BBMarkCompMask = 0;
    s->m_VerifyStep = 1;
    s->m_bLegacyNand = false;
    s->m_bCheckBBMarkInImage = true;
    s->m_bSchemeReady = s->m_bVerifyAfterProgram = false;
    s->m_bResetBeforeProgram = s->m_bResetBeforeRead = s->m_bForceOtpBlankCheck = false;
    s->m_bReadDone = s->m_bProgramPassDone = false;
    s->m_PrimaryBadBlockInfo_p = s->m_SecondaryBadBlockInfo_p = nullptr;
    s->m_MarkBadResult = 2;
    s->m_MarkBadCount = nullptr;
    s->m_MarkBadList = nullptr;
    s->m_pMarkPageData = nullptr;
    s->m_MarkPageCount = 0;
    s->m_pBBInfoBeforeMark = nullptr;
    s->m_ParkedDutMask = 0;
    s->m_pDieInfo = nullptr;
    s->m_FirstCallFlags = 0;
    s->m_BBHandlingType = 1;
    s->m_bFill00InitialBB = false;
    s->m_pPageFreeStatus = nullptr;
    s->m_pBlockLastFreeSpaceBgnPage = nullptr;
    s->m_bSkipFreePages = s->m_bSkipLastFreeSpace = false;
    s->m_uSdelayBusyPoll = 0;
    s->m_BBMarkStyle = s->m_BBDetection = 0;
    s->m_pPreProgFlags = nullptr;
    s->m_ChipECC = 240;
    s->m_bHardwareECC = s->m_bNoSafetyIDCheck = false;
    s->m_ExtraIDCount = 0;
    for (u16& id : s->m_ExtraIDs) id = 0xFFFF;
    std::memset(&s->m_OneDie, 0, sizeof(s->m_OneDie));
    s->m_NumDies = 1;
    s->m_SchemeMarkOffset = 0;
    s->m_PreProgCount = 0;
    s->m_FreeScanMarker = 0;
    s->m_bInitFailed = false;
    s->m_UnmappedMask = 0;
}

// Must come before the constructors store anything of their own, since ClearMembers would wipe it.
// It also needs the base class built, because the data width is read through m_devparms_p.
void StdNand::CommonCtor(StdNandParamsPins* p) {
    ClearMembers(this);
    m_AleStyle = p->AleStyle;
    m_DevBlocks = p->DevBlocks;
    m_ImageBlocks = p->ImageBlocks;
    m_BlkBadMax = p->BlkBadMax;
    m_PagesPerBlock = p->PagesPerBlock;
    m_MainWords = p->MainWords;
    m_SpareWords = p->SpareWords;
    m_read_timeout = p->ReadTimeout;
    m_reset_timeout = p->ResetTimeout;
    m_pinCE = p->PinCE;
    m_pinWE = p->PinWE;
    m_pinOE = p->PinOE;
    m_pinALE = p->PinALE;
    m_pinCLE = p->PinCLE;
    m_pinSE = p->PinSE;
    m_DefaultBBScheme = p->DefaultBBScheme;
    m_BlockOffset = p->BlockOffset;
    m_WaitStates = p->WaitStates;
    m_DataWidth = (u8)m_devparms_p->DataWidth;
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p,
                 NAND_OTP_Info* otp, NandDieInfo* dies, u64 die_start, u64 die_img_start,
                 u64 die_end, u64 die_img_end, u64 user_data_max, bool use8BitMarks)
    : FlashAlg64(parms, pins, sects) {
    PinsCtor(p, otp, dies, die_start, die_img_start, die_end, die_img_end, user_data_max,
             use8BitMarks);
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* p,
                 NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
                 AlgorithmTypes::ALGO_TYPE_E type, u64 die_start, u64 die_img_start, u64 die_end,
                 u64 die_img_end, u64 user_data_max, bool use8BitMarks)
    : FlashAlg64(parms, pins, nullptr, groups, parms64, type) {
    PinsCtor(p, otp, dies, die_start, die_img_start, die_end, die_img_end, user_data_max,
             use8BitMarks);
}

// The constructors that take the parameter record with pins.
void StdNand::PinsCtor(StdNandParamsPins* p, NAND_OTP_Info* otp, NandDieInfo* dies, u64 die_start,
                       u64 die_img_start, u64 die_end, u64 die_img_end, u64 user_data_max,
                       bool use8BitMarks) {
    // First, because it resets m_pOtpInfo and m_pDieInfo to null; storing them earlier would lose
    // them.
    CommonCtor(p);
    m_die_start = die_start;
    m_die_img_start = die_img_start;
    m_die_end = die_end;
    m_die_img_end = die_img_end;
    m_user_data_max = user_data_max;
    m_bUse8BitBadBlockMarking = use8BitMarks;
    m_pOtpInfo = otp;
    m_pDieInfo = dies;
    // Needs the mark flag set above: on a 16-bit device without an explicit mark position it
    // decides between offset 2 and offset 0.
    CtorInit();
    // Only the constructors given pins need this check; the one without pins assigns 0xA9 itself.
    if (m_devparms_p->DeviceCode == 54 && m_pinSE != 0xA9)
        ExcErrorMsg(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "m_pinSE must be A9 on adapter K917");
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* p,
                 bool use8BitMarks)
    : FlashAlg64(parms, pins, sects) {
    // The short record is copied into a full one so that CommonCtor serves both. Zeroing it first
    // gives the fields the short record lacks, such as BlockOffset and WaitStates, the value 0
    // instead of stack contents.
    StdNandParamsPins full;
    std::memset(&full, 0, sizeof(full));
    full.DevBlocks = p->DevBlocks;
    full.ImageBlocks = p->ImageBlocks;
    full.PagesPerBlock = p->PagesPerBlock;
    full.BlkBadMax = p->BlkBadMax;
    full.MainWords = p->MainWords;
    full.SpareWords = p->SpareWords;
    full.AleStyle = p->AleStyle;
    full.ReadTimeout = p->ReadTimeout;
    full.ResetTimeout = p->ResetTimeout;
    // The one pin set before CommonCtor; the legacy branch below assigns the other five and leaves
    // this one alone.
    full.PinCE = 8;
    CommonCtor(&full);
    m_die_start = m_die_img_start = m_die_end = m_die_img_end = m_user_data_max = 0;
    m_bUse8BitBadBlockMarking = use8BitMarks;
    CtorInit();
    // Valid only after CtorInit has looked up the device code. For a device not in the list the
    // remaining pins are still 0, hence the error.
    if (m_bLegacyNand) {
        m_pinWE = 0xA6;
        m_pinOE = 0xA7;
        m_pinALE = 0xA5;
        m_pinCLE = 0xA4;
        m_pinSE = 0xA9;
    } else {
        ExcErrorMsg(ERR_ALGO_UNSUPPORTED, __LINE__, kFile,
                    "Obsolete ctor used; please use Parameterset with Pins");
    }
}

void StdNand::CtorInit() {
    fc_printf("StdNand CtorInit\n");
    // Marks the type in bit 31. AlgoTypeGet returns only the low 16 bits, so its callers do not
    // see this bit.
    m_algo_type |= 0x80000000u;
    m_ChipECC = 240;
    const DEVPARMS* d = m_devparms_p;
    // Bit 15 says that the low 15 bits are an explicit mark offset, which overrides the defaults
    // below and the 8-bit marking flag: 0x8003 gives offset 3. The mask 0xFF00 covers the upper
    // byte, which an 8-bit device does not drive.
    if (d->BBMarkPos & 0x8000) {
        m_BadBlkmarkOffset = d->BBMarkPos & 0x7FFF;
        m_DataCompMask = (m_DataWidth == 8) ? 0xFF00 : 0;
    } else if (m_DataWidth == 8) {
        m_DataCompMask = 0xFF00;
        m_BadBlkmarkOffset = 5;
    } else if (m_bUse8BitBadBlockMarking) {
        m_DataCompMask = 0;
        m_BadBlkmarkOffset = 2;
    } else {
        m_DataCompMask = 0;
        m_BadBlkmarkOffset = 0;
    }
    m_BBMarkCompMask = m_DataCompMask;
    // Bit 0 asks for a reset before programming, bit 2 for one before reading; a value of 0x5 sets
    // both.
    m_bResetBeforeProgram = (d->TimingFlags & 0x1) != 0;
    m_bResetBeforeRead = (d->TimingFlags & 0x4) != 0;
    m_bLegacyNand = false;
    for (u32 code : kLegacyCodes)
        if (d->DeviceCode == code) m_bLegacyNand = true;
    m_ErrBitsAllowed = m_ErrBitsAllowedUser = 0;
    // calloc starts each socket with a count of 0 and a null list. Both arrays must go back
    // through std::free, as the destructor does.
    m_MarkBadCount = (int*)std::calloc(MAX_SOCKET_NUM, sizeof(int));
    m_MarkBadList = (u32**)std::calloc(MAX_SOCKET_NUM, sizeof(u32*));
    // A word here is one bus unit. 1024 + 32 words at 16 bits make 1056 words and 2112 bytes; 2048
    // + 64 at 8 bits make 2112 of both.
    m_PageWords = m_MainWords + m_SpareWords;
    m_PageBytes = m_PageWords * (m_DataWidth / 8);
    // Bits 8 to 11 hold the number of dies less one: 0x000 gives 1, 0x300 gives 4, and 16 is the
    // most.
    m_NumDies = ((d->DieModeFlags >> 8) & 0xF) + 1;
}

// Destructors are noexcept by default, so without noexcept(false) an exception leaving a DeleteObj
// call would end the program. The OTP and die records belong to the caller and are not released
// here.
StdNand::~StdNand() noexcept(false) {
    fc_printf("StdNand dtor\n");
    if (m_nand_api_p) {
        m_nand_api_p->DeleteObj();
        m_nand_api_p = nullptr;
    }
    if (m_bb_mgr_p) {
        m_bb_mgr_p->DeleteObj();
        m_bb_mgr_p = nullptr;
    }
    // These buffers are returned through the host API, so they cannot be mixed with the std::free
    // and delete[] memory further down.
    FlashProgAPI* host = m_flashprogapi_p;
    if (host) {
        if (m_PrimaryBadBlockInfo_p) host->HostMemFree(m_PrimaryBadBlockInfo_p);
        if (m_SecondaryBadBlockInfo_p) host->HostMemFree(m_SecondaryBadBlockInfo_p);
        if (m_pMarkPageData) host->HostMemFree(m_pMarkPageData);
        if (m_pPageFreeStatus) host->HostMemFree(m_pPageFreeStatus);
        if (m_pBlockLastFreeSpaceBgnPage) host->HostMemFree(m_pBlockLastFreeSpaceBgnPage);
        if (m_pPreProgFlags) host->HostMemFree(m_pPreProgFlags);
    }
    m_PrimaryBadBlockInfo_p = m_SecondaryBadBlockInfo_p = m_pMarkPageData = nullptr;
    m_pPageFreeStatus = m_pPreProgFlags = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    std::free(m_MarkBadCount);
    std::free(m_MarkBadList);
    delete[] m_pBBInfoBeforeMark;
    m_MarkBadCount = nullptr;
    m_MarkBadList = nullptr;
    m_pBBInfoBeforeMark = nullptr;
}

// ---------------------------------------------------------------------------

u32 StdNand::AlgoTypeGet() { return m_algo_type & 0xFFFF; }

// Clears *out for every query, even an unknown one, which then gets false. The basic query works
// before a NAND API exists; the stream query raises an error without one.
bool StdNand::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
    if (out) *out = nullptr;
    if (query == AlgorithmTypes::ALG_SUPPORT_BASIC) return true;
    if (query == AlgorithmTypes::ALG_SUPPORT_TIDE_STREAM) {
        if (!m_nand_api_p) {
            ExcErrorMsg(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, nullptr);
            return false;
        }
        return m_nand_api_p->IsTSSupported() && !bDisable_TS;
    }
    return false;
}

// Bit 2 of DieModeFlags forces this path and is tested first. With the bit clear the NAND API is
// dereferenced, so it must exist by then.
bool StdNand::ProcessorPathOnly() const {
    return (m_devparms_p->DieModeFlags & 0x4) || !m_nand_api_p->SpeedUpInstalled();
}

// The support query runs before the page kind is looked at, so a missing NAND API raises its error
// for pages of other kinds too.
bool StdNand::StreamPathFor(const ImagePageInfo& info) {
    return IsSupported(AlgorithmTypes::ALG_SUPPORT_TIDE_STREAM, nullptr) && info.kind == IMAGE_PAGE_KIND_STREAM;
}

int StdNand::Erase() {
    // Must precede the test below, which dereferences m_bb_mgr_p.
    RequireReady(__LINE__, "Erase");
    SwitchToDie(0);
    // Bit 0 of DieModeFlags selects the erase through bad block management without asking the
    // manager; otherwise the manager decides.
    if ((m_devparms_p->DieModeFlags & 0x1) || m_bb_mgr_p->NeedBBMStyleErase())
        return EraseUsingBBM();
    return EraseFullDevice();
}

int StdNand::Protect() {
    fc_printf("StdNand::Protect()\n");
    // Selecting die 0 is the only effect; the result is 0 in every case and readiness is not
    // checked.
    SwitchToDie(0);
    return 0;
}

int StdNand::VerifySecProt() {
    SwitchToDie(0);
    return 0;
}

int StdNand::ReadSecProt() {
    SwitchToDie(0);
    return 0;
}

// The caller passes its own __LINE__ so that the error points at the operation that was refused.
// The operation name is stored before the check, so it is set even when the check fails.
void StdNand::RequireReady(int line, const char* hostOp) {
    m_HostOp = hostOp;
    // An Initialize that did not build its scheme leaves nothing to work on.
    if (!m_bSchemeReady || !m_bb_mgr_p || !m_nand_api_p || !m_PrimaryBadBlockInfo_p)
        ExcErrorMsg(ERR_ALGO_FAIL, (u16)line, kFile, "Initialization failed");
}
