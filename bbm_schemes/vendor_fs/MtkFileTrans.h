// The MTK file-transfer layouts (schemes 99 "MTK File Trans format" and 157
// "MTK NAND FDM 4.5"): up to 16 partitions from options. The leading code
// partitions are skipped from block 0 (FDM 4.5's FOTA layout chains the later
// ones by their extents instead); the first partition without the code flag
// is the file-system area of 256-block regions (MtkFsArea), its blocks placed
// by the block table that follows them in the image. Per socket the scheme
// builds the boot page, the list page, the code partitions' block tables and
// the regions' pattern pages (FDM 4.5's FOTA layout also the FOTA header and
// space pages), each with its spare codes recomputed.
//
// The file-system block table is read and checked at Initialize, before any
// socket is touched.
#pragma once

#include "HostMemHolder.h"
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/common/PartitionCore.h"
#include "bbm_schemes/vendor_fs/MtkFsArea.h"
#include "bbm_schemes/vendor_fs/MtkImage.h"
#include "bbm_schemes/vendor_fs/MtkPages.h"

class MtkFileTrans : public BBMgr_Qualcomm {
public:
    enum : u32 { MAX_PARTITIONS = 16 };
    static const char* const kNoMemory;  // "Malloc is not successful."

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    void BlockNumTranslate(u32 logical, u32* physical, u32 start) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~MtkFileTrans() override;

    // Builds every socket's map after detection; true when the host says stop.
    bool MapBlocks();

    u32 m_PartStart[MAX_PARTITIONS];
    u32 m_PartSize[MAX_PARTITIONS];
    u32 m_PartCodeFlag[MAX_PARTITIONS];
    // Scheme 99: "MFlag" (1 = block table and "ENFB" tag; of the file-system
    // partition the number of its logical blocks). FDM 4.5: "MRFlag" (1 =
    // block table and "ENFB", 2 = "RESB").
    u32 m_PartMFlag[MAX_PARTITIONS];
    u32 m_PartMaxBlocks[MAX_PARTITIONS];  // FDM 4.5: extents; of the file system its logical blocks
    u32 m_Version;                        // FDM 4.5 "Version": 2 selects the second spare layout
    u32 m_Feature;                        // FDM 4.5 "Feature set": bit 0 clear = FOTA layout
    PartitionCore::PerDutBlockMap m_BlockMap;
    DutPageBuffers m_PageBuf;
    u32 m_Codepart_num;
    u32 m_FS_Start;
    u32 m_region_num;
    u32 m_logical_blk_num;
    PerDutArrays<u32> m_BadBlksInRegion;
    u8 m_bFSExist;
    HostMemHolder m_Table;  // the file-system block table, checked
    MtkImage m_Image;

protected:
    // file: the scheme's file-name text; fdm45: the FDM 4.5 options and layouts.
    MtkFileTrans(BB_SCHEME_CTOR_ARGS, const char* file, bool fdm45);

private:
    bool FotaLayout() const { return m_fdm45 && (m_Feature & 1) == 0; }
    MtkFsArea::Area FsArea() const;
    MtkPages::Layout PageLayout(u32 feature) const;
    void ReadOptions();
    void CheckLayout();
    void ReadBlockTable();
    void SelectBlocks();
    // The FOTA layout's chained partitions: [k0, k_end).
    void ChainRange(u32& k0, u32& k_end) const;
    // Socket d's code area; false when its programmed blocks cannot all be
    // placed below the file system (or the device end).
    bool MapCodeArea(u32 d);
    bool Fail(u32 d, const char* fmt, u32 a = 0, u32 b = 0, u32 c = 0);
    [[noreturn]] void OptionError(u16 line, const char* fmt, u32 a = 0, u32 b = 0, u32 c = 0);
    // Partitions before the file system (or, in the FOTA layout without
    // one, the chained ones): the blocks a socket must place.
    u32 CodeCount() const;
    void BuildPage(u32 d, const u8* image_page, u32 page, int kind, u32 arg);

    const char* m_file;
    bool m_fdm45;
    u32 m_Attr[MAX_PARTITIONS];  // the pages' tags and block tables, from the flags
    bool m_DutFailed[MAX_SOCKET_NUM];
};
