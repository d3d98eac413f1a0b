// Base class of every bad-block handling scheme, the scheme registry and the
// services that schemes build on.
//
// A scheme decides, for the devices in up to four sockets (DUTs), which
// physical block each logical block of the image goes to, which data each
// page receives (the image page, a page the scheme builds, or nothing), which
// blocks must be good and how bad blocks are found and reported. StdNand
// drives it only through the virtual operations below, in slot order.
//
// Every scheme source registers itself from a static initialiser with
// BB_SCHEME_REGISTRATION (or BB_SCHEME_ALIAS for another id of an existing
// class; bottom of this file); objects are built in the services facade's
// aligned pool by their class's Construct and destroyed only with DeleteObj.
// README.md, "Adding a scheme", tells which base to start from.
//
// A scheme source looks like this:
//
//   class BBMgr_Foo : public BBMgr_Skip {
//   public:
//       BBMgr_Foo(BB_SCHEME_CTOR_ARGS) : BBMgr_Skip(BB_SCHEME_CTOR_PASS) { ...own members... }
//       static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);  // defined by the registration
//       using BBMgr_Skip::BlockNumTranslate;  // when overriding only one of the two forms
//       ...overrides...
//       ~BBMgr_Foo() override;  // "BBMgr_Foo: dtor\n" to the debug channel
//   };
//   BB_SCHEME_REGISTRATION(123, "Foo style", "..\\BBMgr_Foo", BBMgr_Foo)  // also kFile
//
// Pool memory is not cleared: a constructor sets every member it relies on.
// Heap blocks come from BBAlloc (class 553 when refused) and are held in a
// HeapArray (bbm/HeapArray.h), which gives them back with BBHeapFree.
#pragma once

#include <cstddef>

#include "FlashProgAPI.h"
#include "nand_types.h"

struct ImagePageInfo;

// Special bad-block-mark program: 16-bit codes, one per spare unit, ending
// with 15 (0 unit not tested; 1/2 whole word; 3/4 low byte; 5/6 high byte).
typedef u16* SpecialBBmarkArray;

// Bad-block mark styles answered by BB_QueryStyle.
enum BBMARK_STYLE_E : int {
    BBMARK_DEFAULT = 0,    // the device's own marks
    BBMARK_PAGECHECK = 1,  // pages and compare patterns named by the scheme
    BBMARK_TABLE = 2,      // a table the scheme reads back
};

// Selector of a scheme's registration query.
enum BB_SUPPORT_QUERY_E : int {
    BBQ_SCHEME_NAME = 0,  // const char* display name
    BBQ_UNIQUE_ID = 1,    // the unique id, as a number in the pointer slot
    BBQ_FILE_NAME = 2,    // const char* "..\<source file name>"
    BBQ_SCHEME_CTR = 3,   // the factory, BB_SCHEME_CTR_FP
};

class BadBlockMgr;

class BadBlockMgr {
public:
    // Record from which every scheme is built (filled by StdNand::Initialize).
    struct BB_SCHEME_PARAMS {
        u32 dev_blocks;       // blocks of the device or die window
        u32 img_blocks;       // blocks of the image
        u32 pages_per_block;
        u32 blk_bad_max;      // most bad blocks listed per DUT
        u32 page_size;        // main-area words per page
        u32 spare_size;       // spare words per page
        FlashProgAPI* flash_api_p;
        u8 data_width;        // bus width in bits, 8 or 16
        u32 die_start;        // byte addresses of the die window ...
        u32 die_img_start;    // ... and of the image part for that die
        u32 die_end;
        u32 die_img_end;
        u32 user_data_max;    // whole user-data limit in bytes; 0 = single-die check
    };

    // One record of a DUT's bad-block list.
    struct BadBlkTable {
        u32 dwBadBlk;      // the bad physical block
        u32 dwReplaceBlk;  // its replacement (replacing schemes only)
    };

    // How PageDataGet delivers a page.
    enum DATA_MODE_E : int {
        DATA_MODE_COMMON = 0,   // data[0] for every socket; null skips the page
        DATA_MODE_PER_DUT = 1,  // one buffer per socket; null parks that socket
    };

    // Tag of the pool placement of scheme objects.
    enum ALIGNED_BUF_E : int { ALIGNED_BUF_POOL = 1 };

    typedef BadBlockMgr* (*BB_SCHEME_CTR_FP)(BB_SCHEME_PARAMS* params);
    typedef bool (*BB_QUERY_FP)(BB_SUPPORT_QUERY_E query, void** out);

    enum { MAX_BB_SCHEMES = 256 };

    BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_block, u32 blk_bad_max,
                u32 page_size, u32 spare_size, FlashProgAPI* flash_api_p, u8 data_width,
                u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                u32 user_data_max, u32 mark_offset);

    // ---- the 42 virtual operations, in slot order (destructor last) ----
    virtual void Initialize();
    virtual void BlockNumTranslate(u32 logical, u32* physical) = 0;
    virtual u32 NumBlocksProgGet() = 0;
    virtual u32 NumBlocksReadGet() = 0;
    virtual u32 NumWordsProgPerPageGet(u32 block, u32 page);
    virtual u32 NumWordsReadPerPageGet(u32 block, u32 page);
    virtual void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                             ImagePageInfo& info);
    virtual void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info);
    virtual int ReportBadBlock(u16 dut_mask, u32 block);
    virtual int ReportBackBadBlock(u8* bad_block_info) { (void)bad_block_info; return 0; }
    virtual void NewDevicesNotify();
    virtual bool BadBlocksReadNotify();
    virtual void NewImageDataNotify() {}
    virtual u32 GetBadBlockMarkOffset() { return m_bb_mark_offset; }
    virtual void PostBadBlockInfo();
    virtual int GetBlocksToMarkBad(int* count, u32** blocks, u8* dut_masks, int* flags) {
        (void)count; (void)blocks; (void)dut_masks; (void)flags;
        return 2;
    }
    virtual void CleanUpGetBlocksToMarkBad(int* count, u32** blocks) { (void)count; (void)blocks; }
    virtual int FillBadBlocksWithZeros() { return 0; }
    virtual bool EraseBadBlockBeforeFillWithZeros() { return false; }
    virtual bool HasSpecialBBmark() { return false; }
    virtual SpecialBBmarkArray GetSpecialBBmark() { return nullptr; }
    virtual u32 GetNumBlocksPreProg() { return 0; }
    virtual int GetPreProgBlock(u32 index, u32* physical) {
        (void)index; (void)physical;
        return -1;
    }
    virtual void BlockNumTranslate_Skip(u32 logical, u32* physical, u32 start);
    virtual void BBMgr_SwapEndian(u8* src, u32 len, u8* dst, u8 width);
    virtual bool BBMDisturbBlankCheck() { return false; }
    virtual void BBTable_Flexmemcpy(u8* dst, u8* src, u32 words, u8 width);
    virtual int BB_QueryStyle() { return BBMARK_DEFAULT; }
    virtual int BB_InitialHandleBBMark() { return 1; }
    virtual int BB_MarkQueryPage(int index, int block, int& page, u16* data, u16* mask) {
        (void)index; (void)block; (void)page; (void)data; (void)mask;
        return 0;
    }
    virtual int BB_MarkAnalyzePageResult(int index, int block, u16* result) {
        (void)index; (void)block; (void)result;
        return 0xFF00;
    }
    virtual int BB_MarkGetNumPages(int block) { (void)block; return 0; }
    virtual int BB_TableQueryPage(int index, int& block, int& page) {
        (void)index; (void)block; (void)page;
        return 0;
    }
    virtual int BB_TableAnalyzeResult(int index, u16** data) { (void)index; (void)data; return 0; }
    virtual int BB_TableGetNumPages() { return 0; }
    virtual int BB_GetBadBlockInfo(u8* bad_block_info) { (void)bad_block_info; return 0; }
    virtual int GetPIValue(u32* value, u32 index) { (void)value; (void)index; return 0; }
    virtual u32 QueryExpOnChipECCState(int block) { (void)block; return 0; }
    virtual bool NeedBBMStyleErase() { return false; }
    virtual int ErrorBitsAllowedPerSector(int block) { (void)block; return -1; }
    virtual int TotallyErrorBitsAllowedInBlock(int block) { (void)block; return -1; }
    virtual ~BadBlockMgr();

    // ---- registry and construction ----
    static int AddBBScheme(BB_QUERY_FP query);
    static int GetAllBBSchemes();
    // Builds the scheme the option names (null: "Bad block handling type").
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* option_name);
    static bool GetBBSchemeCallBack(int id, BB_QUERY_FP* out);
    static bool BBSchemeGetName(BB_QUERY_FP query, const char** name);
    static bool BBSchemeContruct(BB_QUERY_FP query, BB_SCHEME_PARAMS* params, BadBlockMgr** out);
    // Registered schemes in registry order, for listings: false past the end.
    static int NumBBSchemes();
    static bool BBSchemeAt(int index, int* id, const char** name, const char** file_name);

    // Pool placement; the matching delete gives the block back when a
    // constructor raises.
    static void* operator new(size_t size, ALIGNED_BUF_E tag);
    static void operator delete(void* p, ALIGNED_BUF_E tag);
    // Runs the virtual destructor in place and gives the pool block back.
    void DeleteObj();

    // ---- scheme-base services ----
    u32 UserDataSizeCheck(u32 max_bytes);
    int SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file);
    static u32 SocketNumChange(u32 n) { return 5 - n; }
    u32 GetBadBlockTable(u32 dut, u32** table);
    void MgrLogMsg(const char* text, int size);
    // Copies words 16-bit values read back from a device (one per device
    // word; an 8-bit device's byte is the low half) into a byte buffer in the
    // device's layout: width 0 = device width, words 0 = main + spare words.
    void Flexmemcpy(u8* dst, const u16* src, u32 words, u8 width);
    // BBTable_Flexmemcpy from 16-bit values rather than big-endian bytes.
    void BBTable_Flexmemcpy(u8* dst, const u16* src, u32 words, u8 width);
    // Exchanges bytes 2i and 2i + 1 of the first len bytes (an odd last byte
    // stays): the byte order of a 16-bit device's words where a scheme's
    // layout asks for it.
    static void SwapEndianBuff(u8* buf, u32 len);

    // Option names shared by several schemes.
    static const char* const m_spec_func_RBA_start;
    static const char* const m_spec_func_RBA_size;
    static const char* const m_spec_func_UBA_start;
    static const char* const m_spec_func_BB_type;
    static const char* const m_spec_func_spare_area_type;
    static const char* const m_spec_func_needed_good_blk_start;
    static const char* const m_spec_func_needed_good_blk_size;

    // ---- members (declaration order as the base defines them) ----
    u32 m_dev_blocks;
    u32 m_img_blocks;
    u32 m_die_start, m_die_img_start, m_user_data_max, m_die_end, m_die_img_end;
    u32 m_pages_per_block;
    u32 m_page_size;
    u32 m_mainarea_sz_words;
    u32 m_spare_sz_words;
    u32 m_page_sz_words;
    u32 m_mainarea_sz_bytes;
    u32 m_spare_sz_bytes;
    u32 m_page_bytes, m_page_sz_bytes;
    u32 m_dev_word_size;
    u32 m_data_width;
    u32 m_prog_spare;
    u32 m_blk_bad_max;
    u32 m_needed_good_blk_start, m_needed_good_blk_size;
    u8 m_init_flag;
    FlashProgAPI* m_flash_api_p;
    BadBlkTable* m_bad_blk_table[MAX_SOCKET_NUM];
    u32* m_bad_blk_scratch;
    u32 m_bad_blk_cnt[MAX_SOCKET_NUM];
    u32 m_bad_blk_found[MAX_SOCKET_NUM];
    u32 m_bb_mark_offset;
    u32 m_post_info_cnt;
    // Records of each allocated list and of the scratch table (0: none yet).
    u32 m_bad_blk_records;

    // ---- the helpers every scheme uses for errors and failed sockets ----
    // A fatal error: the host's error report (the facade's when there is no
    // host), which unwinds and never returns. file is the reporting source's
    // kFile. The static form serves code that holds only the host.
    [[noreturn]] void BBErrorReport(u32 err_class, u16 line, const char* file, const char* msg) {
        BBErrorReport(m_flash_api_p, err_class, line, file, msg);
    }
    [[noreturn]] static void BBErrorReport(FlashProgAPI* host, u32 err_class, u16 line,
                                           const char* file, const char* msg);
    // Fails DUT dut (0 = DUT 1) as schemes do: posts text to the event log
    // (nothing when null), then DutFail(op, the DUT's bit, address, expected).
    // True when the host answers 0, that is, the other DUTs stop too.
    bool FailDut(u32 dut, const char* text, u16 expected = 1, u32 address = 0,
                 AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::READ);

protected:
    // The base checks of BadBlocksReadNotify, each DUT failed with its text:
    // more bad blocks listed than "BB: max allowed" (the list is cut), or,
    // walking the list in order, block 0 bad (only with block0_rule: a scheme
    // that lets block 0 be bad passes over it) or a bad block in the
    // required-good area. True when a DUT failed and the host said stop.
    // failed (when given) receives the failed DUTs' bits (bit 0 = DUT 1).
    bool BaseBadBlockChecks(bool block0_rule, u16* failed = nullptr);
    // The option "Bad Block Marker Offset": 1 moves the bad-block mark to
    // word `offset` of a page of 2048 main words; with another page size it
    // is class 553 "Invalid setting for "BB Marker Offset"" (reported with
    // line and file). Other values and no option leave the offset.
    void MarkerOffsetOption(u32 offset, u16 line, const char* file);
    // The skip walk of one DUT over its list (BadBlockList::SkipTarget).
    u64 SkipPhysical(int dut, u32 logical, u32 start) const;
    // Zeroed heap block of n x size bytes; a failed (or overflowing)
    // allocation is class 553 "No enough memory for <what>".
    void* BBAlloc(size_t n, size_t size, const char* what, u16 line, const char* file);
    // The usual delete is never used on schemes (DeleteObj is); it exists
    // for the virtual destructors.
    static void operator delete(void* p);

private:
    // Flexmemcpy's copy of 16-bit values into the device's byte layout; a
    // width other than 8 or 16 is reported as class 553 with err at line.
    void CopyUnitsToDeviceBytes(u8* dst, const u16* src, u32 words, u8 width, u16 line,
                                const char* err);

    static BB_QUERY_FP BBQ_Ptrs[MAX_BB_SCHEMES];
    static int iNumBBQEntries;
};

// The module's heap (platform/heap.h) as the scheme framework uses it:
// zeroed, overflow-checked allocation; null when refused. Schemes allocate
// through BadBlockMgr::BBAlloc.
void* BBHeapAlloc(size_t n, size_t size);
void BBHeapFree(void* p);

// Generic factory: the object in the pool, the 13 record words in order and
// mark offset 0. Every scheme class's static Construct is this.
template <class T>
BadBlockMgr* BBSchemeFactory(BadBlockMgr::BB_SCHEME_PARAMS* p) {
    return new (BadBlockMgr::ALIGNED_BUF_POOL)
        T(p->dev_blocks, p->img_blocks, p->pages_per_block, p->blk_bad_max, p->page_size,
          p->spare_size, p->flash_api_p, p->data_width, p->die_start, p->die_img_start,
          p->die_end, p->die_img_end, p->user_data_max, 0);
}

// Constructor argument list every scheme class forwards to its base.
#define BB_SCHEME_CTOR_ARGS                                                                  \
    u32 dev_blocks, u32 img_blocks, u32 pages_per_block, u32 blk_bad_max, u32 page_size,    \
        u32 spare_size, FlashProgAPI *flash_api_p, u8 data_width, u32 die_start,            \
        u32 die_img_start, u32 die_end, u32 die_img_end, u32 user_data_max, u32 mark_offset
#define BB_SCHEME_CTOR_PASS                                                                  \
    dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size,            \
        flash_api_p, data_width, die_start, die_img_start, die_end, die_img_end,            \
        user_data_max, mark_offset

// Registration of one scheme source, once per source file at namespace
// scope, after the includes. It gives the file
//  - kFile, the file name text ("..\\" and the source file's name), which the
//    registry lists and every error report of the file carries;
//  - the class's factory CLASS::Construct (declared in the class, defined
//    here: BBSchemeFactory<CLASS>);
//  - the registry entry: display name, unique id, file name and factory.
//   BB_SCHEME_REGISTRATION(1, "Skip Bad Blocks", "..\\BBMgr_Skip", BBMgr_Skip)
#define BB_SCHEME_REGISTRATION(ID, NAME, FILE_TEXT, CLASS)                                   \
    namespace {                                                                              \
    [[maybe_unused]] const char kFile[] = FILE_TEXT;                                         \
    }                                                                                        \
    BadBlockMgr* CLASS::Construct(BadBlockMgr::BB_SCHEME_PARAMS* p) {                         \
        return BBSchemeFactory<CLASS>(p);                                                    \
    }                                                                                        \
    BB_SCHEME_ENTRY(ID, NAME, FILE_TEXT, &CLASS::Construct)

// Another id for an existing class: the registry entry alone, with the
// class's factory; the object is the class itself, only the id, display name
// and file name text are this source's. A source of its own, once per file:
//   BB_SCHEME_ALIAS(278, "Skip With 3 ByteECC", "..\\BBMgr_Skip_With_3ByteECC", BBMgr_Skip)
#define BB_SCHEME_ALIAS(ID, NAME, FILE_TEXT, CLASS) \
    BB_SCHEME_ENTRY(ID, NAME, FILE_TEXT, &CLASS::Construct)

// The registry entry of both forms: the file's query function and the
// result of adding it, file-local.
#define BB_SCHEME_ENTRY(ID, NAME, FILE_TEXT, FACTORY)                                        \
    namespace {                                                                              \
    const char* const _BBSchemeName = NAME;                                                  \
    const char* const _BBFileName = FILE_TEXT;                                               \
    const int _BBUniqueID = ID;                                                              \
    BadBlockMgr::BB_SCHEME_CTR_FP const _fpBBSchemeCtr = FACTORY;                            \
    bool QueryBBScheme(BB_SUPPORT_QUERY_E query, void** out) {                               \
        switch (query) {                                                                     \
            case BBQ_SCHEME_NAME: *out = const_cast<char*>(_BBSchemeName); return true;      \
            case BBQ_UNIQUE_ID: *out = reinterpret_cast<void*>((uintptr_t)_BBUniqueID);      \
                return true;                                                                 \
            case BBQ_FILE_NAME: *out = const_cast<char*>(_BBFileName); return true;          \
            case BBQ_SCHEME_CTR: *out = reinterpret_cast<void*>(_fpBBSchemeCtr); return true; \
            default: return false;                                                           \
        }                                                                                    \
    }                                                                                        \
    const int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);                            \
    }
