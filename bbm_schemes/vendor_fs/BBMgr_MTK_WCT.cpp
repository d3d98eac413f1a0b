/*
 * Places an image of code partitions and an optional file system on each socket's device and
 * rewrites the pages whose content depends on that socket's bad blocks. Initialize reads the
 * options and the image's tables, checks them and selects the blocks to program. After each
 * detection BadBlocksReadNotify fills one logical-to-physical map per socket, by the FMD 4 or the
 * FMD 5 rules. BlockNumTranslate then looks blocks up in those maps, and PageDataGet builds
 * special pages from the same maps, so both depend on a finished mapping.
 */
#include "bbm_schemes/vendor_fs/BBMgr_MTK_WCT.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(178, "MTK WCT/SE2/CS5 Style", "..\\BBMgr_MTK_WCT", BBMgr_MTK_WCT)

const char* const BBMgr_MTK_WCT::kNoMemory = "Malloc is not successful.";

namespace {

const char kNoPartitions[] = "Image Error: Number of Partitions set to 0.";
const char kStartBeyond[] = "Partition Address exceeds device size.";
const char kUImage[] = "U-Image is not the last code image";
const char kBImage[] = "B-Image is not the last code image";
const char kFormat3[] = "Format 3 does not use FMD4x \n";
const char kFsStart[] = "FS Image start after %d, on DUT%d, currently %d \n";
const char kFsTooMany[] = "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n";
const char kNoRemap[] = "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n";
const char kNotEnough[] = "Not enough blocks on SKT %d \n";

// The order of PK_FOTA, PK_SPACE and PK_LIST matters, because PageDataGet adds a page number of 0
// to 2 to PK_FOTA to choose among them.
enum PageKind { PK_BOOT, PK_FOTA, PK_SPACE, PK_LIST, PK_BLOCK_LIST, PK_EX_HEADER, PK_PATTERN, PK_MAP_TABLE };

// Marks a logical block that has no target. Both mappers fill their arrays with it before they
// place anything, so an entry they never reached can be told from block 0.
const u32 kUnmapped = PartitionCore::MAP_UNMAPPED;

}  // namespace

// m_UImageIndex starts at -1, meaning no such partition, because 0 is a valid partition index.
BBMgr_MTK_WCT::BBMgr_MTK_WCT(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_PASS),
      m_num_partitions(0),
      m_ECCVersion(0),
      m_FMDVersion(0),
      m_Feature(0),
      m_num_code_partitions(0),
      m_num_fs_partitions(0),
      m_MapTableOffset(0),
      m_ex_header0(0),
      m_ex_header1(0),
      m_ex_addr(0),
      m_UImageIndex(-1),
      m_bFSExist(0),
      m_FS_Start_L(0),
      m_FS_Start_P(0),
      m_FS_PhysBlocks(0),
      m_region_num(0),
      m_logical_blk_num(0),
      m_header_blks(0),
      m_ReplaceCount{0, 0, 0, 0},
      m_TableCount(0),
      m_V306(false),
      m_DutFailed{false, false, false, false} {
    for (u32 i = 0; i < MtkPages::MAX_PARTITIONS; ++i) {
        m_dwPartitionStartBlock[i] = 0;
        m_dwPartitionSize[i] = 0;
        m_dwPartitionAttribute[i] = 0;
        m_dwPartitionMaxblocks[i] = 0;
    }
    std::memset(m_ExRecord, 0xFF, sizeof m_ExRecord);
    std::memset(m_ExHeader, 0xFF, sizeof m_ExHeader);
}

BBMgr_MTK_WCT::~BBMgr_MTK_WCT() { ramlog_printf("BBMgr_MTK_WCT: dtor\n"); }

// Holds back the permitted number of bad blocks: a device of 2048 blocks with a limit of 40 yields
// 2008.
u32 BBMgr_MTK_WCT::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

// Reports a wrong option setting. Callers have no return of their own after it, and the code
// behind them relies on the check having passed. Text beyond 199 characters is cut off by
// snprintf.
void BBMgr_MTK_WCT::OptionError(u16 line, const char* fmt, u32 a, u32 b, u32 c) {
    char msg[200];
    std::snprintf(msg, sizeof msg, fmt, (unsigned)a, (unsigned)b, (unsigned)c);
    BBErrorReport(ERR_ALGO_FAIL, line, kFile, msg);
}

// Differs from OptionError in its error code, which sets bad image content apart from bad
// settings.
void BBMgr_MTK_WCT::ImageError(u16 line, const char* fmt, u32 a, u32 b, u32 c) {
    char msg[200];
    std::snprintf(msg, sizeof msg, fmt, (unsigned)a, (unsigned)b, (unsigned)c);
    BBErrorReport(ERR_ALGO_UNSUPPORTED, line, kFile, msg);
}

// Gathers the partition tables for the MtkPages builders. The count handed over is that of the
// code partitions, not m_num_partitions.
MtkPages::Layout BBMgr_MTK_WCT::PageLayout() const {
    MtkPages::Layout l;
    l.start = m_dwPartitionStartBlock;
    l.size = m_dwPartitionSize;
    l.attr = m_dwPartitionAttribute;
    l.max_blks = m_dwPartitionMaxblocks;
    l.n = m_num_code_partitions;
    l.feature = Layout();
    l.v306 = m_V306;
    l.u_image = m_UImageIndex;
    l.main_bytes = m_mainarea_sz_bytes;
    return l;
}

// Chooses what the page builders use as a partition's position: the index into the image's block
// table with FMD 5, the physical block otherwise. The block count is 0 if either array is absent,
// so it bounds both.
MtkPages::Refs BBMgr_MTK_WCT::SocketRefs(u32 d) const {
    MtkPages::Refs r;
    r.phys = m_dwBlockMap[d];
    r.ref = IsFmd5() ? m_dwTableIndex[d] : m_dwBlockMap[d];
    r.blocks = r.phys && r.ref ? m_dev_blocks : 0;
    return r;
}

// An index past the table gives kUnmapped, as does any index while no table has been read, because
// the count is then 0.
u32 BBMgr_MTK_WCT::GetBlkDataInFile(u32 t) const {
    return t < m_TableCount ? static_cast<const u32*>(m_Table.get())[t] : kUnmapped;
}

// ---------------------------------------------------------------------------
// Initialize

void BBMgr_MTK_WCT::ReadOptions() {
    // Reads and checks the settings in order of dependence: the layout decides where the file
    // system is described, and the partition list then decides how many partitions hold code.
    // m_Image must be set before this runs, since the table offset is checked against its size.
    FlashProgAPI* h = m_flash_api_p;
    h->FeatureValueGet("FMD Version", &m_FMDVersion);
    h->FeatureValueGet("ECC Version", &m_ECCVersion);
    h->FeatureValueGet("Feature set", &m_Feature);
    h->FeatureValueGet("Map Table Offset", &m_MapTableOffset);
    if (Layout() == 0)
        OptionError(__LINE__, "'Feature set' %u selects no layout (its low two bits are 0)", m_Feature);

    // Layout 1 describes its file system by partition attributes, so it starts here with none. The
    // other layouts give its place by separate options.
    if (Layout() == 1) {
        u32 blocks = 0;
        if (h->FeatureValueGet("Ex-Header Block", &blocks)) {
            // Two 16-bit block numbers share one option, the first in the low half: 0x00050004
            // names blocks 4 and 5.
            m_ex_header0 = (u16)blocks;
            m_ex_header1 = (u16)(blocks >> 16);
        }
        h->FeatureValueGet("Ex-Header Addr", &m_ex_addr);
        m_bFSExist = 0;
        // The device's end serves as the upper limit of the code area for as long as there is no
        // file system.
        m_FS_Start_L = m_dev_blocks;
    } else {
        h->FeatureValueGet("FielSystem Start Block", &m_FS_Start_L);
        // A start of 0xFFFFFFFF means that the image has no file system.
        if (m_FS_Start_L == 0xFFFFFFFFu) {
            m_bFSExist = 0;
            m_FS_Start_L = m_dev_blocks;
        } else {
            m_bFSExist = 1;
            if (m_FS_Start_L >= m_dev_blocks)
                OptionError(__LINE__, "'FielSystem Start Block' %u is beyond the device (%u blocks)",
                            m_FS_Start_L, m_dev_blocks);
            h->FeatureValueGet("FielSystem Start Physical Block", &m_FS_Start_P);
            h->FeatureValueGet("FileSystem Physical number of Blocks", &m_FS_PhysBlocks);
            // The sum is taken in 64 bits, as a 32-bit one could wrap: 0xFFFFFFF0 + 0x20 would
            // become 0x10 and pass.
            if ((u64)m_FS_Start_P + m_FS_PhysBlocks > m_dev_blocks)
                OptionError(__LINE__,
                            "'FielSystem Start Physical Block' %u + 'FileSystem Physical number of "
                            "Blocks' %u pass the device (%u blocks)",
                            m_FS_Start_P, m_FS_PhysBlocks, m_dev_blocks);
            // Counts whole regions, so a remainder shorter than REGION_BLOCKS adds none. With FMD
            // 5 MakeFSData replaces this number by the regions it finds in the image.
            m_region_num = (u16)(m_FS_PhysBlocks / REGION_BLOCKS);
        }
    }

    u32 m = 0;
    h->FeatureValueGet("Max Partitions", &m);
    if (m == 0) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoPartitions);
    // The partition arrays have MAX_PARTITIONS elements, and the loop below fills one in each for
    // every partition.
    if (m > MtkPages::MAX_PARTITIONS)
        OptionError(__LINE__, "'Max Partitions' %u exceeds the %u partitions of the table", m,
                    MtkPages::MAX_PARTITIONS);
    m_num_partitions = m;
    // Layout 1 without a first file-system partition has only code partitions.
    m_num_code_partitions = m;
    bool fs_found = false;
    for (u32 i = 0; i < m; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "MTK Partition %u Start", (unsigned)i);
        h->FeatureValueGet(name, &m_dwPartitionStartBlock[i]);
        std::snprintf(name, sizeof name, "MTK Partition %u Size", (unsigned)i);
        h->FeatureValueGet(name, &m_dwPartitionSize[i]);
        std::snprintf(name, sizeof name, "MTK Partition %u Attribute", (unsigned)i);
        h->FeatureValueGet(name, &m_dwPartitionAttribute[i]);
        std::snprintf(name, sizeof name, "MTK Partition %u Max Blks", (unsigned)i);
        h->FeatureValueGet(name, &m_dwPartitionMaxblocks[i]);
        const u32 start = m_dwPartitionStartBlock[i];
        // A start equal to the device's size still passes here, and 0xFFFFFFFF is exempt; the size
        // is checked in the next loop.
        if (start > m_dev_blocks && start != 0xFFFFFFFFu)
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kStartBeyond);
        // The first partition with this attribute ends the code partitions. If that is partition
        // 5, then 0 to 4 hold code and 5 onwards are file-system disks, whatever the attributes of
        // the later ones.
        if (Layout() == 1 && !fs_found && (m_dwPartitionAttribute[i] & MtkPages::ATTR_FIRST_FS)) {
            fs_found = true;
            m_num_code_partitions = i;
            m_bFSExist = 1;
        }
    }
    const u32 n = m_num_code_partitions;
    // Every code partition lies inside the device; a file-system partition of
    // layout 1 is a disk whose regions are checked as the image gives them.
    for (u32 i = 0; i < m; ++i) {
        const u32 start = m_dwPartitionStartBlock[i];
        // On a device of 1024 blocks, a partition of 10 blocks from 1015 would end at 1025 and is
        // refused. A start of 0xFFFFFFFF is let through for a file-system partition but not for a
        // code partition.
        if ((i < n || start != 0xFFFFFFFFu) && (u64)start + m_dwPartitionSize[i] > m_dev_blocks)
            OptionError(__LINE__, "Partition %u (start %u, size %u) ends beyond the device", i, start,
                        m_dwPartitionSize[i]);
    }
    // The blocks in front of partition 0 are image header: SelectBlocks deselects them, and the
    // mappers subtract their number from logical block numbers.
    m_header_blks = m_dwPartitionStartBlock[0];
    m_num_fs_partitions = m - n;

    // The code partitions' special images.
    if (Layout() == 1) {
        // The loop below stops before the last code partition, which may therefore be of either
        // special kind. Further forward a U-image is accepted only under m_V306 with a B-image
        // last, and m_UImageIndex records it in that case alone.
        const bool b_last = n >= 1 && (m_dwPartitionAttribute[n - 1] & MtkPages::ATTR_B_IMAGE);
        for (u32 i = 0; i + 1 < n; ++i) {
            const u32 a = m_dwPartitionAttribute[i];
            if (m_V306 && (a & MtkPages::ATTR_B_IMAGE))
                BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kBImage);
            if (a & MtkPages::ATTR_U_IMAGE) {
                if (!m_V306 || !b_last) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kUImage);
                m_UImageIndex = (s32)i;
            }
        }
    }
    // Layout 1 finds its file system through region headers, which only the FMD 5 path reads.
    if (m_bFSExist && !IsFmd5() && Layout() == 1) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kFormat3);

    // The ex-header record: 128 bytes of a block's main data.
    if (Layout() == 1) {
        // Both blocks must exist in the image even if the option named none, because ReadExHeaders
        // always reads two records.
        if (m_ex_header0 >= m_img_blocks || m_ex_header1 >= m_img_blocks)
            OptionError(__LINE__, "'Ex-Header Block' names blocks %u and %u; the image has %u blocks",
                        m_ex_header0, m_ex_header1, m_img_blocks);
        // The record may cross from one page to the next but may not leave its block. With 64
        // pages of 2048 main bytes the highest address accepted is 131072 - 128 = 130944.
        if ((u64)m_ex_addr + MtkPages::EX_RECORD_BYTES > (u64)m_pages_per_block * m_mainarea_sz_bytes)
            OptionError(__LINE__, "'Ex-Header Addr' %u puts the record beyond the block's main data",
                        m_ex_addr);
    }
    // A chained partition starts from its predecessor's first physical
    // block (or table index): that predecessor needs a block in the device.
    for (u32 p = 1; p < n; ++p) {
        // An empty partition may start exactly at the device's end by the checks above. The
        // mappers read the map at the predecessor's start, which would then lie one entry past the
        // end, so such a predecessor is refused.
        const bool chained = IsFmd5() ? p >= 2 && m_dwPartitionMaxblocks[p - 1] != 0 : p >= FirstChained();
        if (chained && m_dwPartitionStartBlock[p - 1] >= m_dev_blocks)
            OptionError(__LINE__, "Partition %u starts at block %u, the device's end: partition %u chained after it "
                        "has no block to follow", p - 1, m_dwPartitionStartBlock[p - 1], p);
    }
    // The block table: FMD 5 places the code partitions by it, FMD 4 the
    // file-system blocks.
    if (IsFmd5() || m_bFSExist) {
        if ((u64)m_MapTableOffset + 4 > m_Image.Bytes())
            OptionError(__LINE__, "'Map Table Offset' %u lies outside the image", m_MapTableOffset);
        // Initialize reads the pattern page from one page size before the table, so a smaller
        // offset would fall below zero.
        if (!IsFmd5() && m_MapTableOffset < m_page_sz_bytes)
            OptionError(__LINE__, "'Map Table Offset' %u leaves no room for the pattern page before it",
                        m_MapTableOffset);
    }
}

void BBMgr_MTK_WCT::ReadBlockTable(u64 count_at, bool fmd5) {
    const u32 main = m_mainarea_sz_bytes;
    // FMD 5 reads the table as if it lay in the main data only.
    auto raw = [&](u64 a) { return fmd5 ? a + (a / main) * m_spare_sz_bytes : a; };
    // For FMD 5 each address is widened by the spare bytes of the pages before it: with 2048 main
    // and 64 spare bytes, address 5000 lies in page 2 and becomes 5128. FMD 4 offsets already
    // count spare bytes and are used unchanged.
    const u32 count = m_Image.ReadLE32(raw(count_at), "the block table's count");
    // Checked before the allocation, so that a corrupt count cannot ask for an arbitrary amount of
    // memory.
    if (count > m_dev_blocks)
        ImageError(__LINE__, "bad image content: the block table's count %u exceeds the device's %u blocks",
                   count, m_dev_blocks);
    if (count && !m_Table.Take(m_flash_api_p, count * 4))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
    u32* t = static_cast<u32*>(m_Table.get());
    for (u32 i = 0; i < count; ++i) {
        t[i] = m_Image.ReadLE32(raw(count_at + 4 + 4 * (u64)i), "the block table");
        // The entries mean different things. With FMD 5 they are physical blocks, limited by the
        // device; with FMD 4 they are positions in the joint capacity of the regions.
        const u32 limit = fmd5 ? m_dev_blocks : (u32)m_region_num * REGION_CAPACITY;
        if (t[i] >= limit)
            ImageError(__LINE__, "bad image content: block table entry %u is %u, at or beyond %u", i, t[i],
                       limit);
    }
    // Set last, so a nonzero count stands for a table whose entries have all been checked.
    m_TableCount = count;
}

// Keeps both records as the image has them. PatchedRecord later works on a copy for each socket.
void BBMgr_MTK_WCT::ReadExHeaders() {
    const u32 raw = m_page_sz_bytes, main = m_mainarea_sz_bytes;
    const MtkPages::ExPlace x = MtkPages::ExHeaderPlace(m_ex_addr, main);
    const u16 blocks[2] = {m_ex_header0, m_ex_header1};
    for (u32 w = 0; w < 2; ++w) {
        const u64 first = ((u64)blocks[w] * m_pages_per_block + x.h) * raw + x.o;
        m_Image.Read(first, x.first_part, m_ExRecord[w], "the ex-header record");
        // If the first page takes 100 of the 128 bytes, the other 28 are read from beyond that
        // page's spare area, which lies between the two pieces in the image.
        if (x.first_part < MtkPages::EX_RECORD_BYTES)
            m_Image.Read(first + x.first_part + m_spare_sz_bytes, MtkPages::EX_RECORD_BYTES - x.first_part,
                         m_ExRecord[w] + x.first_part, "the ex-header record");
    }
}

// The order is binding: the image is set before the options are checked against it, the tables are
// read with those options, and SelectBlocks may change m_region_num, by which the last buffers are
// sized.
void BBMgr_MTK_WCT::Initialize() {
    BadBlockMgr::Initialize();
    const u32 main = m_mainarea_sz_bytes;
    if (main < 512 || m_spare_sz_bytes < MtkSpare::SpareBytesNeeded(main))
        OptionError(__LINE__, "Pages of %u main and %u spare bytes cannot carry the MTK spare codes", main,
                    m_spare_sz_bytes);
    m_Image.Set(m_flash_api_p, kFile, (u64)m_img_blocks * m_pages_per_block * m_page_sz_bytes,
                m_dev_word_size == 2);
    ReadOptions();

    m_dwBlockMap.Allocate(m_flash_api_p, m_dev_blocks, kFile, PartitionCore::PerDutBlockMap::FILL_UNMAPPED,
                          kNoMemory);
    // Just FMD 5 refers to partitions by table index; for FMD 4 SocketRefs uses the block map in
    // both roles.
    if (IsFmd5())
        m_dwTableIndex.Allocate(m_flash_api_p, m_dev_blocks, kFile,
                                PartitionCore::PerDutBlockMap::FILL_UNMAPPED, kNoMemory);
    if (!m_PageBuf.Alloc(m_flash_api_p, m_page_sz_bytes, 0xFF))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);

    // In layouts 2 and 3 the table's count word is also the number of file-system blocks. It is
    // fetched ahead of the table because the fit check below needs it.
    if (m_bFSExist && Layout() != 1)
        m_logical_blk_num = m_Image.ReadLE32(m_MapTableOffset, "the block table's count");
    if (IsFmd5()) {
        ReadBlockTable(m_MapTableOffset, true);
    } else if (m_bFSExist) {
        // The pattern blocks, one per region, follow the data blocks logically. With a start of
        // 800, 200 data blocks and 1 region, 1001 blocks are needed, which fits a device of 1024.
        if ((u64)m_FS_Start_L + m_logical_blk_num + m_region_num > m_dev_blocks)
            ImageError(__LINE__,
                       "bad image content: %u file-system blocks and %u pattern blocks from block %u do "
                       "not fit the device",
                       m_logical_blk_num, m_region_num, m_FS_Start_L);
        ReadBlockTable(m_MapTableOffset, false);
        if (!m_pattern_data.Take(m_flash_api_p, m_page_sz_bytes))
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
        // Kept as a template, since the page built from it differs from region to region and from
        // socket to socket.
        m_Image.Read(m_MapTableOffset - m_page_sz_bytes, m_page_sz_bytes, m_pattern_data.bytes(),
                     "the pattern page");
    }
    if (Layout() == 1) ReadExHeaders();
    SelectBlocks();

    if (m_bFSExist) {
        if (IsFmd5()) {
            // Room for m_blk_bad_max records, the same limit at which FMD5MapBlocks stops
            // replacing. The additional byte keeps the size above 0 when that limit is 0.
            if (!m_ReplaceRecords.Alloc(m_flash_api_p, m_blk_bad_max * MtkPages::RECORD_BYTES + 1))
                BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
        } else if (!m_BadBlksInRegion.Alloc(m_flash_api_p, m_region_num + 1u)) {
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
        }
        // This comparison has to wait until here, because with FMD 5 the number of regions is
        // final only after SelectBlocks.
        if (Layout() != 1 && (s64)m_region_num * REGION_CAPACITY < (s64)m_logical_blk_num)
            OptionError(__LINE__,
                        "%u file-system blocks exceed the %u blocks that %u regions offer",
                        m_logical_blk_num, (u32)m_region_num * REGION_CAPACITY, m_region_num);
    }
}

// Marks which logical blocks are to be programmed: header blocks and the gaps between partitions
// are switched off, and blocks with generated content are switched on. Each group of changes ends
// with a commit.
void BBMgr_MTK_WCT::SelectBlocks() {
    FlashProgAPI* h = m_flash_api_p;
    for (u32 b = 0; b < m_header_blks; ++b) h->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    h->BlockEnableCommit();
    if (m_bFSExist) {
        if (IsFmd5()) {
            // Layout 1 learns its file-system start here. The gap behind the last code partition,
            // the mappers and PageDataGet depend on it. The index is valid, as m_bFSExist is set
            // in this layout only when a file-system partition was found.
            if (Layout() == 1) m_FS_Start_L = m_dwPartitionStartBlock[m_num_code_partitions];
            MakeFSData();
        } else {
            // The pattern blocks come right after the file-system data, and what lies beyond them
            // has no content to program.
            const u32 pattern = m_FS_Start_L + m_logical_blk_num;
            for (u32 r = 0; r < m_region_num; ++r) h->BlockEnableSet(BLK_LIST_PROGRAM, pattern + r, 1);
            h->BlockEnableCommit();
            for (u32 b = pattern + m_region_num; b < m_dev_blocks; ++b) h->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
            h->BlockEnableCommit();
        }
    }
    const u32 n = m_num_code_partitions;
    for (u32 i = 0; i < n; ++i) {
        const u32 start = m_dwPartitionStartBlock[i];
        h->BlockEnableSet(BLK_LIST_PROGRAM, start, 1);
        // The gap of the last code partition reaches up to the file system, or to the device's end
        // if there is none. A partition of 3 blocks from block 1 with the next at 8 leaves 4 to 7
        // deselected.
        const u32 next = i + 1 < n ? m_dwPartitionStartBlock[i + 1] : m_FS_Start_L;
        for (u32 b = start + m_dwPartitionSize[i]; b < next && b < m_dev_blocks; ++b)
            h->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
        h->BlockEnableCommit();
    }
    if (m_V306) h->BlockEnableCommit();
}

// ---------------------------------------------------------------------------
// FMD 5 regions

BBMgr_MTK_WCT::FsRegion BBMgr_MTK_WCT::ReadRegion(u32 f, u64 disk_end, u32 region) {
    // Reads the header at the start of image block f and checks its numbers before they are used
    // as sizes and indexes. The region argument serves just the messages.
    const u64 block_bytes = (u64)m_pages_per_block * m_page_sz_bytes;
    const u64 at = (u64)f * block_bytes;
    u8 hdr[REGION_HEADER_BYTES];
    m_Image.Read(at, sizeof hdr, hdr, "a region header");
    FsRegion r;
    static_cast<MtkRegionHeader&>(r) = MtkRegionHeader::Parse(f, hdr);
    // The mapper keeps one reserve position per group in an array of MAX_GROUPS and divides by the
    // number of groups, so both ends of the range matter.
    if (r.groups < 1 || r.groups > MAX_GROUPS)
        ImageError(__LINE__, "bad image content: region %u (block %u) has GroupNum %u", region, f, r.groups);
    if (r.entries > m_dev_blocks)
        ImageError(__LINE__, "bad image content: region %u has PhysicalBlkNum %u beyond the device's %u blocks",
                   region, r.entries, m_dev_blocks);
    // Both numbers index the entry table: data blocks use it from entry 0, reserves from
    // reserve_start.
    if (r.data_blks > r.entries || r.reserve_start > r.entries)
        ImageError(__LINE__, "bad image content: region %u has DataBlknum %u or RvdBlkStartAddr %u above its %u entries",
                   region, r.data_blks, r.reserve_start);
    // A region spans its header blocks, one map block and its data blocks. With 1 header block and
    // 100 data blocks from block 300 the end is 402, so 401 is its last block.
    const u64 end = (u64)f + r.header_blks + r.data_blks + 1;
    if (end > disk_end || end > m_dev_blocks)
        ImageError(__LINE__, "bad image content: region %u (block %u) runs past its disk or the device to block %u",
                   region, f, (u32)(end > 0xFFFFFFFFu ? 0xFFFFFFFFu : end));
    // The whole mapping table has to fit the main data of a single block, the region's map block.
    if (r.mapping_table_size < 16 || r.mapping_table_size > (u64)m_pages_per_block * m_mainarea_sz_bytes)
        ImageError(__LINE__, "bad image content: region %u has mapping_table_size %u", region,
                   r.mapping_table_size);
    if (!m_Image.Inside(at + REGION_HEADER_BYTES, 4 * (u64)r.entries))
        ImageError(__LINE__, "bad image content: region %u's entry table lies outside the image", region);
    // This is the map block; data block k of the region is logical block log_blk_num + 1 + k.
    r.log_blk_num = f + r.header_blks;
    return r;
}

// Needs room for r.entries words in out. An entry holds the physical block in its upper 24 bits
// and the group in its low 8: 0x00012C01 is block 300, group 1.
void BBMgr_MTK_WCT::ReadEntries(const FsRegion& r, u32* out) const {
    const u64 at = (u64)r.first * m_pages_per_block * m_page_sz_bytes + REGION_HEADER_BYTES;
    for (u32 e = 0; e < r.entries; ++e) out[e] = m_Image.ReadLE32(at + 4 * (u64)e, "a region's entry table");
}

// Goes through the regions twice: the first pass checks and counts them and selects their blocks,
// the second stores them in an array of the size found. Repeating the walk avoids guessing how
// many regions the disks hold.
void BBMgr_MTK_WCT::MakeFSData() {
    FlashProgAPI* h = m_flash_api_p;
    // The disks: layout 1's file-system partitions, else one from the
    // file-system start.
    const u32 disks = Layout() == 1 ? m_num_fs_partitions : 1;
    for (int pass = 0; pass < 2; ++pass) {
        FsRegion* out = pass ? static_cast<FsRegion*>(m_logical_remap_blk.get()) : nullptr;
        u32 count = 0;
        for (u32 k = 0; k < disks; ++k) {
            const u32 start = Layout() == 1 ? m_dwPartitionStartBlock[m_num_code_partitions + k] : m_FS_Start_L;
            const u32 size = Layout() == 1 ? m_dwPartitionSize[m_num_code_partitions + k] : m_logical_blk_num;
            const u64 disk_end = (u64)start + size;
            u64 off = 0;
            while (off < size) {
                // Regions lie back to back. ReadRegion refuses one that passes the end of the
                // disk, so the offset ends exactly at size.
                const FsRegion r = ReadRegion((u32)(start + off), disk_end, count);
                if (pass == 0) {
                    // The region's header blocks serve as input only and are not programmed,
                    // whereas the map block gets generated content.
                    for (u32 b = r.first; b < r.log_blk_num; ++b) h->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
                    h->BlockEnableCommit();
                    h->BlockEnableSet(BLK_LIST_PROGRAM, r.log_blk_num, 1);
                    h->BlockEnableCommit();
                    // The entry table: every block in the device, every group
                    // a group of the region.
                    HostMemHolder entries;
                    if (r.entries && !entries.Take(h, 4 * r.entries))
                        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
                    u32* e = static_cast<u32*>(entries.get());
                    ReadEntries(r, e);
                    // The mapper reads these entries again for each socket without another check,
                    // and uses the group number as an array index.
                    for (u32 i = 0; i < r.entries; ++i)
                        if ((e[i] >> 8) >= m_dev_blocks || (e[i] & 0xFF) >= r.groups)
                            ImageError(__LINE__, "bad image content: region %u entry %u is 0x%X (block beyond the "
                                       "device or group beyond GroupNum)", count, i, e[i]);
                } else {
                    out[count] = r;
                }
                // The additional 1 is the map block, and it also lets the walk advance past a
                // region without header or data blocks.
                off += (u64)r.header_blks + r.data_blks + 1;
                ++count;
            }
        }
        if (pass == 0) {
            // Region numbers are kept in 16 bits, in m_region_num and in the replacement records.
            if (count > 0xFFFF)
                ImageError(__LINE__, "bad image content: %u file-system regions", count);
            m_region_num = (u16)count;
            if (count && !m_logical_remap_blk.Take(h, count * (u32)sizeof(FsRegion)))
                BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
            if (count) std::memset(m_logical_remap_blk.get(), 0xFF, count * sizeof(FsRegion));
        }
    }
}

// ---------------------------------------------------------------------------
// Mapping

bool BBMgr_MTK_WCT::Fail(u32 d, const char* text) {
    // Reports a socket once per detection. A result of true tells the mappers to stop; a repeated
    // failure gives false, so it neither reports nor stops again.
    if (m_DutFailed[d]) return false;
    m_DutFailed[d] = true;
    return FailDut(d, text);
}

// Returns true only if the failure must stop the mapping. The refs are physical blocks with FMD 4
// and table indexes with FMD 5, and the comparison works for both.
bool BBMgr_MTK_WCT::CheckExtent(u32 d, u32 p, const u32* refs) {
    // A partition with a reserved extent must end inside it, or the next
    // partition, chained at the extent's end, would share its blocks.
    const u32 max = m_dwPartitionMaxblocks[p];
    // Without a reserved extent there is no limit to keep, and an empty partition has no last
    // block to look up.
    if (!max || m_dwPartitionSize[p] == 0) return false;
    const u32 first = refs[m_dwPartitionStartBlock[p]];
    const u32 last = refs[m_dwPartitionStartBlock[p] + m_dwPartitionSize[p] - 1];
    // With a first block of 100 and an extent of 20 the last block may be 119; 120 fails.
    if (first != kUnmapped && last != kUnmapped && (u64)last < (u64)first + max) return false;
    char text[64];
    std::snprintf(text, sizeof text, kNotEnough, (int)SocketNumChange(d + 1));
    return Fail(d, text);
}

// Returns whether the socket may go on to its file system, which is false for one that failed
// earlier in the same detection. FMD 5 passes 1 as first_p, because its boot partition has no
// table index.
bool BBMgr_MTK_WCT::CodeAreaPlaced(u32 d, bool short_of_blocks, u32 first_p, const u32* refs, bool& stop) {
    if (short_of_blocks) {
        char text[64];
        std::snprintf(text, sizeof text, kNotEnough, (int)SocketNumChange(d + 1));
        stop |= Fail(d, text);
        return false;
    }
    for (u32 p = first_p; p < m_num_code_partitions && !m_DutFailed[d]; ++p) stop |= CheckExtent(d, p, refs);
    return !m_DutFailed[d];
}

u32 BBMgr_MTK_WCT::FsAllowanceCount(u32 d) const {
    // The range below includes its last block, so a length of 0 would put its end before its
    // start.
    if (m_FS_PhysBlocks == 0) return 0;
    return BadBlockList::CountInRange(m_bad_blk_table[d], m_bad_blk_cnt[d], m_FS_Start_P,
                                      (u64)m_FS_Start_P + m_FS_PhysBlocks - 1);
}

// Finds the first partition placed by its predecessor's extent rather than by plain skipping. In
// layout 2 with "Max Blks" 0, 0, 0, 40, 0 that is partition 3. The result can exceed the partition
// count, as with 3 partitions in layout 1, so callers compare it with the count first.
u32 BBMgr_MTK_WCT::FirstChained() const {
    const u32 n = m_num_code_partitions;
    if (Layout() == 3) return n;
    u32 p0 = Layout() == 2 ? 2 : 4;
    while (p0 < n && m_dwPartitionMaxblocks[p0] == 0) ++p0;
    return p0;
}

// Maps each socket in three steps: plain skipping up to the first chained partition, then the
// chained partitions one after another, then the file system, provided that the code area
// succeeded.
bool BBMgr_MTK_WCT::FMD4MapBlocks() {
    bool stop = false;
    const u32 n = m_num_code_partitions;
    const u32 h = m_header_blks;
    const u32* start = m_dwPartitionStartBlock;
    const u32* size = m_dwPartitionSize;
    for (u32 d = 0; d < MAX_SOCKET_NUM && !stop; ++d) {
        u32* map = m_dwBlockMap[d];
        // Detection can run again with other devices, so nothing of the previous map may remain.
        for (u32 b = 0; b < m_dev_blocks; ++b) map[b] = kUnmapped;
        const BadBlkTable* list = m_bad_blk_table[d];
        const u32 cnt = m_bad_blk_cnt[d];
        char text[128];
        bool short_of_blocks = false;
        // The end of the code partitions: skip-mapped blocks past it are
        // deselected gaps and may fall off the device.
        u64 code_end = 0;
        for (u32 i = 0; i < n; ++i)
            if ((u64)start[i] + size[i] > code_end) code_end = (u64)start[i] + size[i];
        // Asks SkipTarget for a position counted from the end of the header: with 1 header block
        // and shift 5, logical block 4 asks for position 8. A target beyond the device counts as a
        // shortage only for blocks below code_end.
        auto skip_range = [&](u32 from, u32 to, u32 shift) {
            for (u32 l = from; l < to && l < m_dev_blocks; ++l) {
                const u64 v = BadBlockList::SkipTarget(list, cnt, l - h + shift, 0);
                if (v < m_dev_blocks)
                    map[l] = (u32)v;
                else if (l < code_end)
                    short_of_blocks = true;
            }
        };
        const u32 lay = Layout();
        const u32 p0 = FirstChained();
        if (lay == 3) {
            skip_range(h, m_FS_Start_L, 0);
        } else {
            const u32 e = p0 < n ? start[p0] : m_FS_Start_L;
            // From partition 3 on, layout 1 leaves five positions free behind the earlier
            // partitions.
            if (lay == 1 && n > 3 && start[3] < e) {
                skip_range(h, start[3], 0);
                skip_range(start[3], e, 5);
            } else {
                skip_range(h, e, 0);
            }
            // Chaining: each partition from the end of the previous one's
            // reserved extent, or right after its last block.
            for (u32 p = p0; p < n && !short_of_blocks; ++p) {
                // Each step reads what the previous one has written, so the partitions must be
                // placed in ascending order. For an empty predecessor the entry at its start
                // stands in for its last block.
                const u32 prev_first = map[start[p - 1]];
                const u32 prev_last = size[p - 1] ? map[start[p - 1] + size[p - 1] - 1] : prev_first;
                if (prev_first == kUnmapped || prev_last == kUnmapped) {
                    short_of_blocks = true;
                    break;
                }
                // A predecessor from block 100 with an extent of 20 lets this partition begin at
                // 120. Without an extent, and with 107 as its last block, it begins at 108.
                u64 v = m_dwPartitionMaxblocks[p - 1] ? (u64)prev_first + m_dwPartitionMaxblocks[p - 1]
                                                      : (u64)prev_last + 1;
                for (u32 l = start[p]; l < start[p] + size[p]; ++l, ++v) {
                    while (v < m_dev_blocks && BadBlockList::Contains(list, cnt, (u32)v)) ++v;
                    if (v >= m_dev_blocks) {
                        short_of_blocks = true;
                        break;
                    }
                    map[l] = (u32)v;
                }
            }
        }
        // A failed socket does not end the loop; the others are still mapped unless stop was set.
        if (!CodeAreaPlaced(d, short_of_blocks, 0, map, stop) || !m_bFSExist) continue;
        // The file-system area begins above every block of the code area.
        u32 c = 0;
        // Needed because block 0 is a possible highest block, so c alone cannot show that nothing
        // was found.
        bool any = false;
        for (u32 i = 0; i < n; ++i)
            for (u32 l = start[i]; l < start[i] + size[i]; ++l)
                if (map[l] != kUnmapped && (!any || map[l] > c)) {
                    c = map[l];
                    any = true;
                }
        // The highest code block must stay below the file system's first physical block, or the
        // two areas would overlap.
        if (any && c >= m_FS_Start_P) {
            std::snprintf(text, sizeof text, kFsStart, (int)m_FS_Start_P, (int)SocketNumChange(d + 1), (int)c);
            stop |= Fail(d, text);
            continue;
        }
        FsAreaPlacement(d, stop);
    }
    return stop;
}

void BBMgr_MTK_WCT::FsAreaPlacement(u32 d, bool& stop) {
    MtkFsArea::Area a;
    a.logical_start = m_FS_Start_L;
    a.physical_start = m_FS_Start_P;
    a.regions = m_region_num;
    // The block table holds one value per file-system block.
    a.logical_blocks = m_logical_blk_num < m_TableCount ? m_logical_blk_num : m_TableCount;
    a.table = static_cast<const u32*>(m_Table.get());
    if (MtkFsArea::Place(a, m_bad_blk_table[d], m_bad_blk_cnt[d], m_BadBlksInRegion[d], m_dwBlockMap[d]) &&
        a.logical_blocks == m_logical_blk_num)
        return;
    char text[128];
    std::snprintf(text, sizeof text, kFsTooMany, (int)FsAllowanceCount(d), (int)SocketNumChange(d + 1),
                  (int)(m_region_num * REGION_CAPACITY - m_logical_blk_num));
    stop |= Fail(d, text);
}

// Only the boot partition is placed by skipping. The other code partitions take their blocks in
// the order of the image's table, and the file system takes them from the entry tables of its
// regions.
bool BBMgr_MTK_WCT::FMD5MapBlocks() {
    bool stop = false;
    const u32 n = m_num_code_partitions;
    const u32 h = m_header_blks;
    const u32* start = m_dwPartitionStartBlock;
    const u32* size = m_dwPartitionSize;
    const u32* table = static_cast<const u32*>(m_Table.get());
    for (u32 d = 0; d < MAX_SOCKET_NUM && !stop; ++d) {
        u32* map = m_dwBlockMap[d];
        u32* index = m_dwTableIndex[d];
        for (u32 b = 0; b < m_dev_blocks; ++b) map[b] = index[b] = kUnmapped;
        const BadBlkTable* list = m_bad_blk_table[d];
        const u32 cnt = m_bad_blk_cnt[d];
        char text[128];
        bool short_of_blocks = false;
        for (u32 l = h; l < h + size[0]; ++l) {
            const u64 v = BadBlockList::SkipTarget(list, cnt, l - h, 0);
            if (v >= m_dev_blocks) {
                short_of_blocks = true;
                break;
            }
            map[l] = (u32)v;
        }
        // The code partitions continue in the image's table after the boot
        // partition's last block.
        u64 t = 0;  // 64-bit: an extent cannot wrap it back into the table
        if (!short_of_blocks && size[0]) {
            // Finds where the boot partition ended in the table. With a table of 0, 1, 2, 4, 5 and
            // a last boot block of 2, the search stops at index 2 and the next partition starts
            // from index 3.
            const u32 last = map[h + size[0] - 1];
            while (t < m_TableCount && table[t] != last) ++t;
            if (t >= m_TableCount)
                ImageError(__LINE__, "bad image content: the block table lacks block %u, the boot partition's end",
                           last);
            ++t;
        }
        for (u32 p = 1; p < n && !short_of_blocks; ++p) {
            // Extents are counted in table entries here: a predecessor at index 10 with an extent
            // of 30 moves this partition to index 40. Without an extent t simply runs on from the
            // last entry used.
            if (p >= 2 && m_dwPartitionMaxblocks[p - 1]) {
                const u32 first = index[start[p - 1]];
                if (first == kUnmapped) {
                    short_of_blocks = true;
                    break;
                }
                t = (u64)first + m_dwPartitionMaxblocks[p - 1];
            }
            const u64 prev_end = p == 1 ? (u64)h + size[0] : (u64)start[p - 1] + size[p - 1];
            // Leaves five table entries free where the preceding partition ends exactly at the
            // start of partition 3.
            if (m_num_partitions > 3 && prev_end == start[3]) t += 5;
            for (u32 l = start[p]; l < start[p] + size[p]; ++l) {
                while (t < m_TableCount && BadBlockList::Contains(list, cnt, table[t])) ++t;
                if (t >= m_TableCount) {
                    short_of_blocks = true;
                    break;
                }
                map[l] = table[t];
                // The index is kept beside the block, since chaining, CheckExtent and the page
                // builders work with it.
                index[l] = (u32)t;
                ++t;
            }
        }
        if (!CodeAreaPlaced(d, short_of_blocks, 1, index, stop) || !m_bFSExist) continue;

        // The file-system regions: data blocks from their entries, a bad one
        // replaced from its group's reserve, the map block from the top. A
        // socket failed here is mapped on: a data block without a reserve, or
        // a region without a map block, stays unplaced, and the next one
        // follows.
        u8* records = m_ReplaceRecords[d];
        // Bytes that no record sets stay 0xFF, among them byte 5 of each record written below.
        std::memset(records, 0xFF, m_ReplaceRecords.Count());
        m_ReplaceCount[d] = 0;
        const FsRegion* regions = Regions();
        char no_remap[128];
        std::snprintf(no_remap, sizeof no_remap, kNoRemap, (int)SocketNumChange(d + 1));
        for (u32 rn = 0; rn < m_region_num && !stop; ++rn) {
            const FsRegion& r = regions[rn];
            HostMemHolder held;
            if (r.entries && !held.Take(m_flash_api_p, 4 * r.entries))
                BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
            u32* e = static_cast<u32*>(held.get());
            ReadEntries(r, e);
            u32 idx[MAX_GROUPS];
            // Each group has its own position in the reserves. It only moves forward, so no
            // reserve entry is used twice within a region.
            for (u32 g = 0; g < r.groups; ++g) idx[g] = r.reserve_start;
            const u32 base = r.log_blk_num;
            for (u32 k = 0; k < r.data_blks && !stop; ++k) {
                u32 blk = e[k] >> 8;
                const u32 g = e[k] & 0xFF;
                bool placed = true;
                // A replacement can be bad as well, so the search repeats and writes a record for
                // each try. A bad data block whose first reserve is bad and second good leaves two
                // records with the same k.
                while (BadBlockList::Contains(list, cnt, blk)) {
                    while (idx[g] < r.entries && (e[idx[g]] & 0xFF) != g) ++idx[g];
                    // The second condition keeps the records within their buffer, which holds
                    // m_blk_bad_max of them per socket.
                    if (idx[g] >= r.entries || m_ReplaceCount[d] >= m_blk_bad_max) {
                        stop |= Fail(d, no_remap);
                        placed = false;
                        break;
                    }
                    blk = e[idx[g]] >> 8;
                    u8* rec = records + MtkPages::RECORD_BYTES * m_ReplaceCount[d]++;
                    // Reserves are numbered within their group by dividing the entry index by the
                    // number of groups. Entry 25 of 4 groups gives 6, so the record stores 7 in
                    // bytes 6 and 7 and 6 in bytes 8 and 9.
                    const u16 a = (u16)(idx[g] / r.groups);
                    PutLE16(rec, (u16)rn);
                    PutLE16(rec + 2, (u16)k);
                    rec[4] = (u8)g;
                    PutLE16(rec + 6, (u16)(a + 1));
                    PutLE16(rec + 8, a);
                    ++idx[g];
                }
                if (!placed) continue;
                // The offset of 1 leaves the first logical block to the map block.
                map[base + 1 + k] = blk;
                // Compares just the very first data block of the file system with the configured
                // physical start.
                if (rn == 0 && k == 0 && blk < m_FS_Start_P) {
                    std::snprintf(text, sizeof text, kFsStart, (int)m_FS_Start_P, (int)SocketNumChange(d + 1),
                                  (int)blk);
                    stop |= Fail(d, text);
                }
            }
            // The map block: the highest good group-0 entry above the group's
            // next free reserve.
            for (s64 x = (s64)r.entries - 1; !stop; --x) {
                // Searching from the top keeps the map block away from the reserves handed out
                // from below. The signed counter matters for a region without entries: it starts
                // at -1 and fails here before any entry is read.
                if ((s64)idx[0] >= x) {
                    stop |= Fail(d, no_remap);
                    break;
                }
                if (BadBlockList::Contains(list, cnt, e[x] >> 8)) continue;
                if ((e[x] & 0xFF) == 0) {
                    map[base] = e[x] >> 8;
                    break;
                }
            }
        }
    }
    return stop;
}

// ---------------------------------------------------------------------------
// Detection and translation

bool BBMgr_MTK_WCT::BadBlocksReadNotify() {
    // A true result ends the detection, so the base class's verdict is passed on before any
    // mapping.
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    // Cleared here and not in the mappers, so a failure from the check below still counts there:
    // such a socket is not reported twice and gets no file system.
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) m_DutFailed[d] = false;
    bool stop = false;
    if (m_bFSExist && Layout() != 1) {
        // The blocks the regions offer beyond the file system's need. If they offer 1000 and 980
        // are used, 20 bad blocks in the area pass and 21 fail.
        const s64 allowance = (s64)m_region_num * REGION_CAPACITY - m_logical_blk_num;
        for (u32 d = 0; d < MAX_SOCKET_NUM && !stop; ++d) {
            const u32 count = FsAllowanceCount(d);
            if ((s64)count <= allowance) continue;
            char text[128];
            std::snprintf(text, sizeof text, kFsTooMany, (int)count, (int)SocketNumChange(d + 1), (int)allowance);
            stop |= Fail(d, text);
        }
    }
    if (stop) return true;
    return IsFmd5() ? FMD5MapBlocks() : FMD4MapBlocks();
}

void BBMgr_MTK_WCT::BlockNumTranslate(u32 logical, u32* physical) {
    m_dwBlockMap.TranslateOrLast(m_flash_api_p, logical, physical, m_dev_blocks, kFile);
}

// The maps already cover the whole device, so the start block makes no difference.
void BBMgr_MTK_WCT::BlockNumTranslate(u32 logical, u32* physical, u32 start) {
    (void)start;
    BlockNumTranslate(logical, physical);
}

// ---------------------------------------------------------------------------
// Pages

void BBMgr_MTK_WCT::PatchedRecord(u32 d, u32 which) {
    // Patches a copy, so the image's record stays intact for the next socket. The copy is a single
    // buffer shared by the sockets, so it must be used before the next call.
    std::memcpy(m_ExHeader, m_ExRecord[which], sizeof m_ExHeader);
    MtkPages::PatchExHeader(m_ExHeader, PageLayout(), SocketRefs(d), m_ex_header0 != 0);
}

// Builds one socket's version of a page in that socket's buffer. A result of false means that
// nothing special applies, and the caller then keeps the image's page.
bool BBMgr_MTK_WCT::BuildPage(u32 d, const u8* image_page, u32 page, int kind, u32 arg) {
    u8* buf = m_PageBuf[d];
    const u32 raw = m_page_sz_bytes, main = m_mainarea_sz_bytes;
    const bool x16 = m_dev_word_size == 2;
    if (kind == PK_PATTERN) {
        // The template is held in the target's byte order already.
        std::memcpy(buf, m_pattern_data.bytes(), raw);
    } else {
        std::memcpy(buf, image_page, raw);
        // The builders and the spare codes work in the target's byte order. A 16-bit part's page
        // is therefore swapped here and swapped back at the end.
        if (x16) SwapEndianBuff(buf, raw);
    }
    const MtkPages::Layout l = PageLayout();
    const MtkPages::Refs r = SocketRefs(d);
    bool map_flag = false, spare = true;
    u32 value = 0;
    bool built = true;
    switch (kind) {
        case PK_BOOT:
            if (Layout() == 1) PatchedRecord(d, 0);
            MtkPages::BootRecords(buf, l, r, Layout() == 1 ? m_ExHeader : nullptr);
            break;
        case PK_FOTA:
            MtkPages::FotaHeader(buf);
            // The header page keeps the spare bytes that came with the image.
            spare = false;
            break;
        case PK_SPACE: MtkPages::SpacePage(buf, l, r); break;
        case PK_LIST: MtkPages::ListPage(buf, l, r); break;
        case PK_BLOCK_LIST: built = MtkPages::BlockListPage(buf, l, r, arg, page); break;
        case PK_EX_HEADER: {
            // The second record is used only under m_V306; otherwise both ex-header blocks carry
            // the first one.
            PatchedRecord(d, m_V306 ? arg : 0);
            MtkPages::ExHeaderPart(MtkPages::ExHeaderPlace(m_ex_addr, main), page, buf, m_ExHeader, true);
            break;
        }
        case PK_PATTERN: {
            // The value depends on the bad blocks that the mapping counted in this region: 3 of
            // them give 15.
            value = 12 + m_BadBlksInRegion[d][arg];
            MtkPages::PatternValue(buf, value);
            map_flag = true;
            break;
        }
        case PK_MAP_TABLE: {
            const FsRegion& reg = Regions()[arg];
            built = MtkPages::MappingTablePage(buf, main, reg.mapping_table_size, page, m_ReplaceRecords[d],
                                               m_ReplaceCount[d], arg);
            map_flag = true;
            break;
        }
        default: built = false;
    }
    if (!built) return false;
    // Runs after the main data is final, because the spare values are computed from it.
    if (spare) {
        if (m_ECCVersion == 2) {
            MtkSpare::SetSpareAreaValues_Ver2({main, m_spare_sz_bytes, m_spare_sz_words, IsFmd5()}, buf,
                                              buf + main, map_flag);
        } else {
            MtkSpare::SetSpareAreaValues({main, m_spare_sz_bytes, m_spare_sz_words, IsFmd5()}, buf,
                                         buf + main, map_flag, value);
        }
    }
    if (x16) SwapEndianBuff(buf, raw);
    return true;
}

// The base class supplies the image's page first, and this method replaces it only for recognised
// blocks and pages. An early return therefore leaves the ordinary page in place.
void BBMgr_MTK_WCT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (!m_PageBuf.Allocated()) return;
    const u32 lay = Layout();
    const u32 n = m_num_code_partitions;
    const u32* start = m_dwPartitionStartBlock;
    int kind = -1;
    u32 arg = 0;
    // Tested first, so the boot page takes precedence over any other role of the same block.
    if (block == m_header_blks && page == 0) {
        kind = PK_BOOT;
    } else if (block < m_FS_Start_L) {
        // The first partition that can have a block-list page; it differs by layout, as the
        // partitions before it have other roles.
        u32 from = 0;
        if (lay == 3) {
            // Layout 3 puts its list in the last page of partition 1's first block.
            if (n > 1 && block == start[1] && page == m_pages_per_block - 1) kind = PK_LIST;
            from = 2;
        } else if (lay == 2) {
            // Pages 0, 1 and 2 become the FOTA header, the space page and the list page.
            if (n > 1 && block == start[1] && page <= 2) kind = PK_FOTA + (int)page;
            from = 3;
        } else {
            if (block == m_ex_header0 || block == m_ex_header1) {
                const MtkPages::ExPlace x = MtkPages::ExHeaderPlace(m_ex_addr, m_mainarea_sz_bytes);
                const bool crosses = x.first_part < MtkPages::EX_RECORD_BYTES;
                // The page holding the byte right after the record. With 2048-byte pages and
                // address 4000 the record starts in page 1, and 4128 / 2048 gives page 2, so both
                // pages are rebuilt.
                const u32 g = (m_ex_addr + MtkPages::EX_RECORD_BYTES) / m_mainarea_sz_bytes;
                const bool second = m_V306 ? crosses && page == x.h + 1 : page == g;
                if (page == x.h || second) {
                    kind = PK_EX_HEADER;
                    arg = block == m_ex_header0 ? 0 : 1;
                } else {
                    // The remaining pages of an ex-header block stay as they are, even if a
                    // partition with a block list starts there.
                    return;
                }
            } else if (n > 2 && block == start[2] && page <= 2) {
                kind = PK_FOTA + (int)page;
            }
            from = 4;
        }
        // The page number is not tested here; BlockListPage receives it and can decline the page.
        for (u32 p = from; kind < 0 && p < n; ++p)
            if (block == start[p] && (m_dwPartitionAttribute[p] & MtkPages::ATTR_BLOCK_LIST)) {
                kind = PK_BLOCK_LIST;
                arg = p;
            }
    } else if (lay == 1) {
        // The block number alone decides here, and MappingTablePage can decline pages it does not
        // fill.
        if (IsFmd5() && m_bFSExist)
            for (u32 rn = 0; rn < m_region_num; ++rn)
                if (Regions()[rn].log_blk_num == block) {
                    kind = PK_MAP_TABLE;
                    arg = rn;
                    break;
                }
    } else if (!IsFmd5() && m_bFSExist && page == 0) {
        const u32 pattern0 = m_FS_Start_L + m_logical_blk_num;
        // Tests the lower bound first, as the unsigned difference would wrap for a block in front
        // of the pattern blocks.
        if (block >= pattern0 && block - pattern0 < m_region_num) {
            kind = PK_PATTERN;
            arg = block - pattern0;
        }
    }
    if (kind < 0) return;
    // Taken before the loop, because data[0] is overwritten at the end while each socket starts
    // from the same image page.
    u8* image_page = data[0];
    u8* out[MAX_SOCKET_NUM];
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        // The outputs change only after every socket's page has been built, so a refusal cannot
        // leave a mixture of image and socket pages.
        if (!BuildPage(d, image_page, page, kind, arg)) return;
        out[d] = m_PageBuf[d];
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = out[d];
}
