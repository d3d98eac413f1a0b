// Scheme "MTK WCT/SE2/CS5 Style V310" (id 232): the layout comes from the
// IM file header at the start of the image (boot images, code images and
// file-system images, and the physical block order the target expects). Per
// socket the boot and code images are placed in that order around the bad
// blocks, the file-system regions' bad data blocks are replaced from their
// groups' reserves, and the pages that tell the target where everything
// went (BRLYT, CBR, list, space and block-list pages, the regions' mapping
// tables) are patched. Every page goes out in the device's 528-byte sector
// layout; the patched ones with the 4-bit BCH parity of each sector.
//
// The highest free block of each socket is its dummy block (logical block
// 0): it carries the re-mark pattern and indicator, which the scheme's own
// page-check detection finds again at the next power-up.
//
// Everything taken from the image is checked at Initialize, before any
// socket is touched.
#pragma once

#include "HostMemHolder.h"
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/common/PartitionCore.h"
#include "bbm_schemes/vendor_fs/MtkImage.h"

class BBMgr_MTK_WCT_V310 : public BBMgr_Qualcomm {
public:
    // An entry of the boot-image or image table.
    struct tImage {
        u32 first;     // first logical block
        u32 count;     // blocks
        u32 flags;
        u32 max_blks;  // reserved extent in positions, 0 = none
    };
    enum : u32 {
        IMG_BLOCK_LIST = 0x01,  // its first block carries block-list pages
        IMG_FIRST_FS = 0x04,    // the first file-system image
        IMG_U_IMAGE = 0x10,
        IMG_LIST_PAGE1 = 0x20,  // the block list starts at page 1
        IMG_ROTATE = 0x40,      // block lists, and the last block placed first
        IMG_B_IMAGE = 0x80,
    };
    enum : u32 {
        IM_HEADER_BYTES = 48,
        IMAGE_ENTRY_BYTES = 16,
        REGION_HEADER_BYTES = MtkRegionHeader::BYTES,
        MAX_GROUPS = MtkRegionHeader::MAX_GROUPS,
        PATTERN_MAX = 512,  // re-mark text bytes before the indicator
    };
    // A file-system region as its header in the image gives it, with where
    // it lies.
    struct Region : MtkRegionHeader {
        u32 map_start;     // first block of the map area
        u32 map_blks;      // blocks of the map area
        u32 map_pages;     // raw pages of the patched mapping table
        u32 buf_offset;    // its bytes in each socket's mapping-table buffer
    };

    static const u16 BI_OFFSET[2];
    static const u16 GOOD_BI[2];  // good and re-marked indicator by default
    static const char REMARK_PATTERN[];

    BBMgr_MTK_WCT_V310(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    void BlockNumTranslate(u32 logical, u32* physical, u32 start) override;
    u32 NumBlocksProgGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkGetNumPages(int block) override {
        (void)block;
        return 2;
    }
    int BB_MarkQueryPage(int index, int block, int& page, u16* data, u16* mask) override;
    int BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
    int BB_GetBadBlockInfo(u8* info) override;
    ~BBMgr_MTK_WCT_V310() override;

    // ---- set-up ----
    // Copies `length` bytes from raw image offset `offset` (main only: the
    // main areas only, the spare areas passed over) in the target's byte
    // order: on a 16-bit part each pair exchanged.
    void GetImageData(u64 offset, u8* dst, u32 length, bool main_only);
    void InitCodeData();
    void InitFSData();
    void EnableBlocks(u32 first, u32 count);
    void DisableBlocks(u32 first, u32 count);

    // ---- per-socket mapping; each true when the host says stop (a
    // failed socket is marked in m_DutFailed) ----
    bool MakeLastGoodBlockTable(u32 d);
    bool BadBlockOverNum(u32 d, const tImage& img);
    bool MakeBootRemapTable(u32 d);
    bool MakeCodeRemapTable(u32 d);
    bool MakeFSRemapTable(u32 d);

    // ---- page builders, on a page in the target's byte order ----
    void MakeBRLYTPage(u32 d, u8* page) const;
    void MakeCBRPage(u32 d, u8* page) const;
    void MakeListPage(u32 d, u8* page) const;
    void MakeSpacePage(u32 d, u8* page) const;
    // Page q of code image j's block list.
    void MakeBlockListPage(u32 d, u8* page, u32 j, u32 q) const;
    // Page q of map block `block` from DUT d's patched mapping table.
    void MakeMappingTablePage(u32 d, u8* page, u32 block, u32 q);

    const tImage* BootImages() const { return static_cast<const tImage*>(m_BootTable.get()); }
    const tImage* Images() const { return static_cast<const tImage*>(m_ImageTable.get()); }
    const tImage* CodeImages() const { return Images(); }
    const tImage* FsImages() const { return Images() + m_codeImageCnt; }
    const Region* Regions() const { return static_cast<const Region*>(m_Regions.get()); }
    const u32* PhyBlkIdx() const { return static_cast<const u32*>(m_ctrlInfo.get()); }

    // The IM header and its tables.
    u32 m_im[IM_HEADER_BYTES / 4];
    u32 m_bootImageCnt;
    u32 m_imageCnt;
    u32 m_codeImageCnt;
    u32 m_fsImageCnt;
    s32 m_UImageIndex;
    HostMemHolder m_BootTable;
    HostMemHolder m_ImageTable;
    HostMemHolder m_ctrlInfo;  // the phyBlkIdx words
    u32 m_ctrlSize;
    HostMemHolder m_Regions;
    u32 m_regionCnt;
    u32 m_mapBufBytes;  // one socket's mapping-table buffers together

    // Per socket.
    PartitionCore::PerDutBlockMap m_dwBlockMap;
    PartitionCore::PerDutBlockMap m_dwTableIndex;
    PerDutArrays<u8> m_BlockUsed;
    DutPageBuffers m_PageBuf;
    PerDutArrays<u32> m_BootRemap;  // start, end, last page per boot image
    PerDutArrays<u32> m_CodeRemap;  // the same per code image
    u32 m_BootStart[MAX_SOCKET_NUM], m_BootEnd[MAX_SOCKET_NUM];
    u32 m_CodeStart[MAX_SOCKET_NUM], m_CodeReserveEnd[MAX_SOCKET_NUM];
    PerDutArrays<u32> m_MapBytes;
    PerDutArrays<u8> m_MapBuf;  // the patched mapping tables of every region

    // Detection.
    HostMemHolder m_BIResult[2];
    bool m_DetectFailed;

    char m_Pattern[PATTERN_MAX];
    u32 m_PatternLen;
    u16 m_GoodBI[2];
    HostMemHolder m_Scratch;  // a page being built, then the dummy page
    HostMemHolder m_Common;   // an image page in the device layout
    MtkImage m_Image;

private:
    [[noreturn]] void ImFileError(u16 line, const char* what, u32 a = 0, u32 b = 0);
    void ReadHeader();
    void ReadTables();
    void GetImageWords(u64 offset, u32* out, u32 words);
    // The region of an image at logical block f, checked; `end` is the
    // image's end.
    Region ReadRegion(u32 f, u64 end);
    void ReadEntries(const Region& r, u32* out);
    void AllocSocketTables();
    // DUT d's maps unmapped, nothing used or patched, not failed.
    void ResetSocket(u32 d);
    bool Fail(u32 d);
    // Positions from x whose phyBlkIdx block is free on DUT d; false when
    // none is left.
    bool NextFreePosition(u32 d, u32& x) const;
    // An image whose blocks passed its extent (start and x in positions)
    // fails the socket; true when the host says stop.
    bool ExtentPassed(u32 d, const tImage& img, u64 start, u64 x);
    // The page a rule builds for DUT d, in its page buffer. False when no
    // rule builds it for this socket.
    bool BuildPage(u32 d, u32 block, u32 page, const u8* image_page);
    void ToDevice(u32 d, const u8* page);
    bool IsX16() const { return m_dev_word_size == 2; }
    bool m_DutFailed[MAX_SOCKET_NUM];
};
