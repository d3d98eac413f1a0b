// Scheme "MTK WCT/SE2/CS5 Style" (id 178): the image's code partitions are
// placed per socket (skipped, chained by their reserved extents, or taken
// from the image's own block table under FMD 5), a file-system area of
// regions follows, and the pages that tell the target where everything
// went (boot records, FOTA header, space and list pages, block lists, the
// ex-header record, pattern and mapping-table pages) are patched per socket
// with their spare codes recomputed.
//
// Everything the scheme takes from the image (the block table, the region
// headers and entry tables, the pattern page, the ex-header records) is
// checked at Initialize, before any socket is touched.
#pragma once

#include "HostMemHolder.h"
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/common/PartitionCore.h"
#include "bbm_schemes/vendor_fs/MtkFsArea.h"
#include "bbm_schemes/vendor_fs/MtkImage.h"
#include "bbm_schemes/vendor_fs/MtkPages.h"
#include "bbm_schemes/vendor_fs/MtkSpare.h"

class BBMgr_MTK_WCT : public BBMgr_Qualcomm {
public:
    enum : u32 {
        FMD5 = 0x500,            // "FMD Version" of the table-placed layout
        REGION_BLOCKS = MtkFsArea::REGION_BLOCKS,      // FMD 4: physical blocks of a region
        REGION_CAPACITY = MtkFsArea::REGION_CAPACITY,  // FMD 4: logical blocks a region offers
        MAX_GROUPS = MtkRegionHeader::MAX_GROUPS,        // FMD 5: replacement groups of a region
        REGION_HEADER_BYTES = MtkRegionHeader::BYTES,
    };
    static const char* const kNoMemory;  // "Malloc is not successful."

    // An FMD 5 file-system region as its header in the image gives it.
    struct FsRegion : MtkRegionHeader {
        u32 log_blk_num;  // the map block
    };

    BBMgr_MTK_WCT(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    void BlockNumTranslate(u32 logical, u32* physical, u32 start) override;
    u32 NumBlocksProgGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_MTK_WCT() override;

    // ---- the per-socket mapping ----
    void MakeFSData();
    bool FMD4MapBlocks();
    bool FMD5MapBlocks();
    // Entry t of the image's block table (FMD 5: physical blocks; FMD 4: the
    // file-system blocks' logical numbers), from the copy read at Initialize.
    u32 GetBlkDataInFile(u32 t) const;
    u32 GetPhyBlkForFS(u32 j) const { return GetBlkDataInFile(j); }

    // The page layout of the partition table, and socket d's placement.
    MtkPages::Layout PageLayout() const;
    MtkPages::Refs SocketRefs(u32 d) const;
    u32 Layout() const { return m_Feature & 3; }
    bool IsFmd5() const { return m_FMDVersion == FMD5; }

    u32 m_dwPartitionStartBlock[MtkPages::MAX_PARTITIONS];
    u32 m_dwPartitionSize[MtkPages::MAX_PARTITIONS];
    u32 m_dwPartitionAttribute[MtkPages::MAX_PARTITIONS];
    u32 m_dwPartitionMaxblocks[MtkPages::MAX_PARTITIONS];
    u32 m_num_partitions;  // "Max Partitions"
    u32 m_ECCVersion;
    u32 m_FMDVersion;
    u32 m_Feature;
    u32 m_num_code_partitions;
    u32 m_num_fs_partitions;
    u32 m_MapTableOffset;
    PartitionCore::PerDutBlockMap m_dwBlockMap;
    PartitionCore::PerDutBlockMap m_dwTableIndex;  // FMD 5
    DutPageBuffers m_PageBuf;
    HostMemHolder m_pattern_data;  // FMD 4 file system: the pattern-page template
    u8 m_ExRecord[2][MtkPages::EX_RECORD_BYTES];  // layout 1: each ex-header block's record
    u8 m_ExHeader[MtkPages::EX_RECORD_BYTES];      // a record being patched for a socket
    u16 m_ex_header0, m_ex_header1;
    u32 m_ex_addr;
    s32 m_UImageIndex;  // V306: the U-image partition, <= 0 none
    u8 m_bFSExist;
    u32 m_FS_Start_L;
    u32 m_FS_Start_P;
    u32 m_FS_PhysBlocks;
    u16 m_region_num;
    u32 m_logical_blk_num;
    u32 m_header_blks;
    PerDutArrays<u32> m_BadBlksInRegion;  // FMD 4 file system
    PerDutArrays<u8> m_ReplaceRecords;    // FMD 5 file system: records of MtkPages::RECORD_BYTES
    u32 m_ReplaceCount[MAX_SOCKET_NUM];
    HostMemHolder m_logical_remap_blk;    // FMD 5 file system: FsRegion per region
    HostMemHolder m_Table;                // the image's block table entries
    u32 m_TableCount;
    MtkImage m_Image;

protected:
    // The V306 revision: B-image and U-image rules, each ex-header block
    // keeps its own record.
    bool m_V306;

private:
    [[noreturn]] void OptionError(u16 line, const char* fmt, u32 a = 0, u32 b = 0, u32 c = 0);
    [[noreturn]] void ImageError(u16 line, const char* fmt, u32 a = 0, u32 b = 0, u32 c = 0);
    void ReadOptions();
    void ReadBlockTable(u64 count_at, bool fmd5);
    void SelectBlocks();
    void ReadExHeaders();
    const FsRegion* Regions() const {
        return static_cast<const FsRegion*>(m_logical_remap_blk.get());
    }
    // One region header of an FMD 5 disk at logical block f, checked.
    FsRegion ReadRegion(u32 f, u64 disk_end, u32 region);
    void ReadEntries(const FsRegion& r, u32* out) const;
    // Fails DUT d once per mapping; true when the host says stop.
    bool Fail(u32 d, const char* text);
    bool CheckExtent(u32 d, u32 p, const u32* refs);
    // FMD 4, layouts 1 and 2: the first partition chained after its
    // predecessor; n or above when none is.
    u32 FirstChained() const;
    // After a socket's code partitions are placed: fails it when it ran out
    // of blocks or a partition passed its extent. True when it goes on.
    bool CodeAreaPlaced(u32 d, bool short_of_blocks, u32 first_p, const u32* refs, bool& stop);
    void FsAreaPlacement(u32 d, bool& stop);
    u32 FsAllowanceCount(u32 d) const;
    // Socket d's copy of ex-header block `which`'s record, patched, in
    // m_ExHeader.
    void PatchedRecord(u32 d, u32 which);
    bool BuildPage(u32 d, const u8* image_page, u32 page, int kind, u32 arg);
    bool m_DutFailed[MAX_SOCKET_NUM];
};
