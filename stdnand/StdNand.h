// The standard NAND algorithm: one NAND part on up to four sockets at once,
// driven through the FPGA NAND controller, laid out by the bad-block scheme
// the user selects. The device definition (devices/) builds it from its
// static tables with CreateObj; the host reaches it through the FlashAlg
// part (Initialize, PowerUp, IDCheck, Erase, ...) and the primary table
// (Program, Verify, Read with an ImagePageInfo slice).
#pragma once

#include <cstddef>
#include <string>

#include "FlashAlg64.h"
#include "DevParms.h"
#include "HostMemHolder.h"
#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "nand_api/NANDHardwareAPI.h"
#include "stdnand/StdNandParams.h"



class StdNand : public FlashAlg64 {
public:
    // ---- construction (each form takes one pool block) ----
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                              StdNandParams* p, bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                              StdNandParamsPins* p, u32 die_start, u32 die_img_start,
                              u32 die_end, u32 die_img_end, u32 user_data_max,
                              bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                              StdNandParamsPins* p, NAND_OTP_Info* otp, u32 die_start,
                              u32 die_img_start, u32 die_end, u32 die_img_end,
                              u32 user_data_max, bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                              StdNandParamsPins* p, NAND_OTP_Info* otp, NandDieInfo* dies,
                              u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                              u32 user_data_max, bool use8BitMarks);
    // The 64-bit form: sector groups in place of a sector table.
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups,
                              StdNandParamsPins* p, NAND_OTP_Info* otp, NandDieInfo* dies,
                              DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type,
                              u64 die_start, u64 die_img_start, u64 die_end, u64 die_img_end,
                              u64 user_data_max, bool use8BitMarks);

    void* operator new(size_t, void* place) { return place; }
    void operator delete(void*, void*) {}
    void operator delete(void*) {}

    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* p,
            bool use8BitMarks);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p,
            NAND_OTP_Info* otp, NandDieInfo* dies, u64 die_start, u64 die_img_start,
            u64 die_end, u64 die_img_end, u64 user_data_max, bool use8BitMarks);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* p,
            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
            AlgorithmTypes::ALGO_TYPE_E type, u64 die_start, u64 die_img_start, u64 die_end,
            u64 die_img_end, u64 user_data_max, bool use8BitMarks);
    ~StdNand() noexcept(false) override;

    // ---- host operations through the FlashAlg part ----
    void Initialize() override;
    u32 AlgoTypeGet() override;
    int PowerUp() override;
    int PowerDown() override;
    bool IDCheck() override;
    int BlankCheck() override;
    int Erase() override;
    int Protect() override;

    // ---- primary table ----
    int Program(ImagePageInfo& info) override;
    int Verify(ImagePageInfo& info) override;
    int VerifySecProt() override;
    int Read(ImagePageInfo& info) override;
    bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) override;
    int ReadSecProt() override;

    virtual void SetUpPrePowerUp();
    virtual int SetUpPostPowerUp();
    virtual int ProgStatusCheck();
    virtual int GetProgResult(u32 block, u32* dieBlocks, u32 page);
    virtual int EraseBlock(u32 block, u32* dieBlocks, u32* physBlocks);
    virtual int ProgramBlock_Std(ImagePageInfo& info, u32 block, u32* dieBlocks);
    virtual int ProgramBlock_SM(ImagePageInfo& info, u32 block, u32* dieBlocks);
    virtual int VerifyBlock_Std(ImagePageInfo& info, u32 block, u32* dieBlocks);
    virtual int VerifyBlock_SM(ImagePageInfo& info, u32 block, u32* dieBlocks);
    virtual int PreProgVeriBlocks();
    virtual int PreProgVeriBlocksFlagRestore();
    virtual int BlankCheckOTP();
    virtual int ProgramOTP(ImagePageInfo& info);
    virtual int VerifyOTP(ImagePageInfo& info);
    virtual int ReadOTP(ImagePageInfo& info);
    virtual int BlockNumTranslate(u32 logical, u32* physical, u32* dieBlocks, u32* dieIndex);
    virtual bool MisCompare(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 expected);
    virtual bool CheckDieExist(u32 die, u32* dutDies);
    virtual bool SwitchToDie(u32 die, u32* dutDies);
    virtual int GetBBMarkPages(int block);
    virtual int GetRealBBMarkPage(int block, int n);

    using FlashAlg64::EraseBlock;

    // ---- device-access primitives ----
    bool BusyWait(int polls, AlgorithmTypes::DEV_OP_E op, u32 address, bool report);
    bool BlkAddSet(u8 cmd, bool confirm, u32 block, u32* dieBlocks, u32 page, int polls,
                   bool rowOnly);
    bool BlkAddSet(u8 cmd, bool confirm, u32 block, u32 page, int polls, bool rowOnly);
    u32 DeviceAddrCompute(u32 block, u32 page) { return (block << 12) | page; }
    bool ResetDie();
    bool ResetDevice();
    bool SwitchToDie(u32 die) { return SwitchToDie(die, nullptr); }
    bool CheckDieExist(u32 die) { return CheckDieExist(die, nullptr); }
    bool SetDutsState(u32 wanted);
    void DisableAllDutsExcept(int dut, bool parked[MAX_SOCKET_NUM]);
    void EnableDutsExcept(int dut, bool parked[MAX_SOCKET_NUM]);
    static u16 GetSocketEnumFromWord(u16 socket) { return socket <= 4 ? socket : 0; }
    int PageProgramDut(int dut, u32 block, u32* dieBlocks, u32 page, u8* data, u32 units);
    void PageProgramGang(u8* data, u32 units);
    void PageProgramSet(u8* data[MAX_SOCKET_NUM], u32 units);
    bool IsBlockBad(u32 dut, u32 block);
    void CheckImageBadBlkmark(u32 units, u8* data[MAX_SOCKET_NUM],
                              BadBlockMgr::DATA_MODE_E mode, u32 block, u32 page,
                              u16* special);
    bool SkipPageAsFree(u32 block, u32 page);
    int CheckPageFree(u8* data, u32 block, u32 page, u16 units);
    void SetChipECC(u8 v) { m_ChipECC = v; }
    static int GetNum512bPages(int bytes) { return (bytes + 511) / 512; }
    // Writes back and drops every data-cache line the range touches.
    static void _FLUSH_CACHE(const void* start, u32 bytes);
    u32 QueryExpOnChipECCState(u32 block);
    void InitAPIParams(NAND_API_PARMS* out);

    // ---- power and bad-block detection ----
    bool IDCheckLoop(int reads);
    bool BadBlockMemUpdate(u8* table);
    u16 SpecialBBmarkCompare(u16* codes);
    void AddNewBadBlocksToTable(u8* table);

    // ---- program / verify / read ----
    int Program_Std(ImagePageInfo& info);
    int Program_SM(ImagePageInfo& info);
    int Verify_Std(ImagePageInfo& info);
    int Verify_SM(ImagePageInfo& info);
    int PV_TS(ImagePageInfo& info, int op);
    int CheckBlockFreePages(ImagePageInfo& info, u32 block);
    u8 CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8** data);
    void FillBadBlock();
    void MarkBadBlock();
    void WriteNewBadBlocks();
    int PageVerifyGang(u32 block, u32 page, u8* data, u32 units);
    int PageVerifySet(u32 block, u32 page, u8** data, u32 units);
    u16 ProcessVerifyBitFail(u32 block, u32 page, u16 mask, int* counts);

    // ---- erase / blank check ----
    int EraseFullDevice();
    int EraseUsingBBM();
    int BlankCheck_Std();
    int BlankCheck_SM();

    // ---- accelerated passes: engine bookkeeping ----
    void GenerateDevAddr(u32* dieBlocks, u32 page, u32* address);
    int SmCollectProgram(const char* failLine = nullptr);
    int SmCollectCompare(const char* failLine = nullptr);
    void SmWaitOutstanding();
    void SmLeave();
    int PollProgStatus(u32 block, u32 page);
    // Blank-check disturb check (schemes that ask for it).
    HostMemHolder DisturbBufferGet();
    u8 DisturbBlockBegin(u8* buf, u32 block);
    void DisturbBlockEnd(u8 mask);
    bool m_bSmOpOutstanding = false;   // an engine transfer or compare is running
    bool m_bSmOpIsCompare = false;
    u32 m_SmOpBlock = 0, m_SmOpPage = 0;  // the page that started it
    // Blocks [from, to) programmed with the interleaved compare collected page by page.
    u32 m_IvDoneFrom = 0, m_IvDoneTo = 0;

    // ---- streamed passes ----
    struct TS_Pass;
    int TS_Seek(u64 position, u64& fill, u64& need, u64& unused, u64& rd);
    int CreatePseudoImagePageInfo(ImagePageInfo& pseudo, int block, int page);
    void DestroyPseudoImagePageInfo(ImagePageInfo& pseudo);
    void GetDutsValue(u16 values[MAX_SOCKET_NUM]);
    void TS_TopUp(TS_Pass& s, const char* assertText);
    void TS_PullBlockPages(TS_Pass& s, u32 first, u8* copyTo);
    int TS_Collect(TS_Pass& s, bool report, bool blockEnd = false);
    // The parts of a streamed pass (PV_TS).
    const char* TS_PassStart(TS_Pass& s, int op);
    int TS_Block(TS_Pass& s, u32 block, ImagePageInfo& info, u64 begAddr);
    void TS_PageData(u32 block, u32 page, ImagePageInfo& info, u64 begAddr, BadBlockMgr::DATA_MODE_E& mode,
                     u8** data);
    int TS_PerDutPage(TS_Pass& s, u32 block, u32* dieBlocks, u32 page, BadBlockMgr::DATA_MODE_E mode, u8** data,
                      u32 words, u32 skip, u8 blockDuts, u32 unmapped);
    void TS_RecoverAfterFailure(TS_Pass& s);

    // Length in units and image word address of host sector s, from the
    // sector table or the sector groups; false when neither holds it.
    bool SectorPlace(u32 sector, u64& units, u64& start);

    // ---- OTP area ----
    void OtpAddress(u8 cmd, const NAND_OTP_Sector& rec, u32* dieBlocks);
    int OtpWalk(ImagePageInfo* info, int op);

    // ---- members ----
    BadBlockMgr* m_bb_mgr_p;
    NANDHardwareAPI* m_nand_api_p;
    u32 m_AleStyle;
    u32 m_DevBlocks, m_ImageBlocks;
    u32 m_BlkBadMax;
    u64 m_die_start, m_die_img_start, m_user_data_max, m_die_end, m_die_img_end;
    u32 m_BlockOffset;
    u64 m_TS_StreamPos;
    NAND_OTP_Info* m_pOtpInfo;
    u32 m_PagesPerBlock, m_MainWords, m_SpareWords;
    u32 m_PageWords, m_PageBytes;
    u32 m_read_timeout, m_reset_timeout;
    u32 m_WaitStates;
    u32 m_ErrBitsAllowed, m_ErrBitsAllowedUser;
    u32 m_BitErrLeft[MAX_SOCKET_NUM];
    PIN_NAME_E m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE, m_pinSE;
    const char* m_DefaultBBScheme;
    u16 m_DataCompMask;
    u16 m_ReadyBit;
    u8 m_DataWidth;
    u32 m_BadBlkmarkOffset;
    u16 m_BBMarkCompMask;
    u8 m_VerifyStep;
    bool m_bUse8BitBadBlockMarking;
    bool m_bLegacyNand;
    bool m_bCheckBBMarkInImage, m_bSchemeReady, m_bVerifyAfterProgram, m_bResetBeforeProgram,
        m_bResetBeforeRead, m_bForceOtpBlankCheck;
    bool m_bReadDone;
    bool m_bProgramPassDone;
    u8* m_PrimaryBadBlockInfo_p;
    u8* m_SecondaryBadBlockInfo_p;
    BusAddr m_DutReadReg[MAX_SOCKET_NUM];
    int m_MarkBadResult;
    int* m_MarkBadCount;
    u32** m_MarkBadList;
    u8* m_pMarkPageData;
    int m_MarkPageCount;
    u8* m_pBBInfoBeforeMark;
    u32 m_ParkedDutMask;
    NandDieInfo* m_pDieInfo;
    u8 m_FirstCallFlags;
    u32 m_BBHandlingType;
    bool m_bFill00InitialBB;
    u8* m_pPageFreeStatus;
    u16* m_pBlockLastFreeSpaceBgnPage;
    bool m_bSkipFreePages, m_bSkipLastFreeSpace;
    u32 m_uSdelayBusyPoll;
    u32 m_BBMarkStyle, m_BBDetection;
    u8* m_pPreProgFlags;
    u8 m_ChipECC;
    bool m_bHardwareECC, m_bNoSafetyIDCheck;
    u32 m_ExtraIDCount;
    u16 m_ExtraIDs[10];

    // Our own bookkeeping.
    NandDieInfo m_OneDie;          // the one-die table built by Initialize
    u32 m_NumDies;                 // dies of the part (DieModeFlags bits 8-11 plus one)
    u32 m_SchemeMarkOffset;        // nonzero mark offset the scheme asked for
    u32 m_PreProgCount;            // entries of m_pPreProgFlags
    u32 m_FreeScanMarker;          // free-page scan marker, reset with the bitmap
    bool m_bInitFailed;            // the last Initialize did not finish its scheme step
    u32 m_UnmappedMask;            // DUTs that the scheme gives no block for the block at hand
    const char* m_HostOp = "PowerUp";  // the host operation running

    // Module-wide: the streamed mode is disabled (never cleared once set
    // while the module is loaded).
    static bool bDisable_TS;

protected:
    void CtorInit();
    void CommonCtor(StdNandParamsPins* p);
    void PinsCtor(StdNandParamsPins* p, NAND_OTP_Info* otp, NandDieInfo* dies, u64 die_start,
                  u64 die_img_start, u64 die_end, u64 die_img_end, u64 user_data_max,
                  bool use8BitMarks);
    // Small helpers over the controller registers.
    void CmdCycle(u8 cmd);
    void CePulse();
    void CeHigh();
    void CeLow();
    u16 ReadGang();
    void WriteCompare(u16 v);
    void WriteCompareMask(u16 v);
    u16 ReadCompare();
    void SetStatusCompare();
    void Spin(u32 rounds);
    bool IsLargePage() const;
    bool ReadPageSetup(u32 block, u32* dieBlocks, u32 page, bool maskIrq, bool second30,
                       bool& busyBeforeCmd);
    // Also records which host operation runs (named in failure lines).
    void RequireReady(int line, const char* hostOp);
    void BuildDefaultBBMark();
    u16* MarkArrayFor(u32 units);
    void ResumeParked();

private:
    // The device wants the processor-driven cycles, or the board has no
    // engine: program, verify and blank check go the processor's way.
    bool ProcessorPathOnly() const;
    // A streamed slice on a device and board that stream.
    bool StreamPathFor(const ImagePageInfo& info);
    u16 SafetyIdDiff(u16& expected);
    static std::string SocketsText(u16 duts);
    // The address cycles of one access, every socket with its own row.
    void AddressCycles(const u32* dieBlocks, u32 page, u32 column, bool rowOnly);
    // Bad-block detection, one function per scan.
    enum MarkRead { MARK_READ, MARK_BUSY_STOPPED, MARK_RESET_STOPPED };
    bool EndBadBlockScan(bool failed);
    void ScanSchemeTablePages();
    void ScanSchemeCheckPages();
    bool SchemeStyleOutcome(u8* table, bool& readMarks);
    bool ScanMarkPages(u8* table, bool swapped, bool& abandoned);
    bool BlockIdCheck(u32 block);
    MarkRead ReadMarkPage(u32 block, u32* dieBlocks, u32 page, u16* special, bool swapped, u16& marked);
    void FillMarkPagesWithZeros(HostMemHolder& zeroPage, u32 block, u32* dieBlocks, u8 badDuts, int markPages);
    bool EnterBlockDie(u32 die, u32* dies, u32 unmapped);
    void SetUpController();
    // Initialize, one step each.
    void AllocBadBlockTables();
    void ReadMarkOptions();
    void BuildSchemeOnce();
    void ReadJobOptions();
    void ReadVerifyOptions();
    void SetUpFreePageSkip();
    void ReadDetectionStyle();
    void SetUpDies();
    void SetUpPreProgFlags();
    void DecideStreamedMode();
    void ReadExtraIds();
    void IdReadCommand();
};

// The 16-bit small-page default mark program (33 codes).
extern u16 default_BBmark_16bitsmallpage[33];
