/*
 * Places an image described by its own header tables on the sockets, around the bad blocks of each
 * one, and rewrites the pages that tell the target where the blocks went. Initialize checks the
 * header, tables and file-system regions, then allocates the socket tables from those counts.
 * BadBlocksReadNotify builds a socket's map in a fixed order, as later steps read the used-block
 * table and end positions left by earlier ones. BlockNumTranslate answers from that map, and
 * PageDataGet supplies shared or per-socket pages. Logical block 0 is a dummy whose re-mark the
 * detection methods look for at the end of the device.
 */
#include "bbm_schemes/vendor_fs/BBMgr_MTK_WCT_V310.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm_schemes/vendor_fs/MtkPages.h"
#include "ecc/BCH.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(232, "MTK WCT/SE2/CS5 Style V310", "..\\BBMgr_MTK_WCT_V310", BBMgr_MTK_WCT_V310)

const u16 BBMgr_MTK_WCT_V310::BI_OFFSET[2] = {512, 512};
// Index 0 is the indicator of an unmarked block, index 1 the one written on the dummy block.
// Initialize copies both to m_GoodBI, where an option may replace the second.
const u16 BBMgr_MTK_WCT_V310::GOOD_BI[2] = {0xFFFF, 0x1234};
const char BBMgr_MTK_WCT_V310::REMARK_PATTERN[] = "REMARKED BLOCK";

namespace {

const char kNoMemory[] = "Malloc is not successful.";
const char kImFileError[] = "IM File Error.";
const char kBadParam[] = "Invalid parameter for GetImageData.";
const char kSizeUnmatch[] = "Size unmatch.";
const char kNotSupported[] = "IM File is not supported";
const char kUnmatch[] = "IM File is unmatch with device";
const char kBImage[] = "B-Image is not the last code image";
const char kUImage[] = "U-Image is not the last code image";
const char kDummyProgrammed[] = "DummyBlk shouldn't be programmed!";
const char kNotEnough[] = "Not enough blocks on SKT %d \n";
const char kAlgoLogic[] = "Algo logic error!.";
const char kPatternOption[] = "MTK: Rmark pattern";
const char kPatternBIOption[] = "MTK: Rmark pattern BI";

const u32 kUnmapped = PartitionCore::MAP_UNMAPPED;
// 512 data bytes and 16 spare bytes, the unit that gets its own parity. Initialize insists on main
// being 32 times spare, so a raw page divides evenly: 2048 + 64 = 2112 = 4 * 528.
const u32 kSector = 528;

// The page that BuildPage has to produce for a socket; PK_NONE leaves the image page as it is.
enum PageKind { PK_NONE, PK_BRLYT, PK_CBR, PK_LIST, PK_SPACE, PK_BLOCK_LIST, PK_MAP_TABLE };

// Rounds up in 64 bits; b must not be zero. CeilDiv(3000, 2048) is 2 and CeilDiv(0, 2048) is 0.
u64 CeilDiv(u64 a, u64 b) { return (a + b - 1) / b; }

}  // namespace

BBMgr_MTK_WCT_V310::BBMgr_MTK_WCT_V310(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_PASS),
      m_bootImageCnt(0),
      m_imageCnt(0),
      m_codeImageCnt(0),
      m_fsImageCnt(0),
      m_UImageIndex(-1),
      m_ctrlSize(0),
      m_regionCnt(0),
      m_mapBufBytes(0),
      m_BootStart{0, 0, 0, 0},
      m_BootEnd{0, 0, 0, 0},
      m_CodeStart{0, 0, 0, 0},
      m_CodeReserveEnd{0, 0, 0, 0},
      m_DetectFailed(false),
      m_PatternLen(0),
      m_GoodBI{GOOD_BI[0], GOOD_BI[1]},
      m_DutFailed{false, false, false, false} {
    std::memset(m_im, 0, sizeof m_im);
    std::memset(m_Pattern, 0, sizeof m_Pattern);
}

BBMgr_MTK_WCT_V310::~BBMgr_MTK_WCT_V310() { ramlog_printf("BBMgr_MTK_WCT_V310: dtor\n"); }

// The last m_blk_bad_max blocks are held back to make up for bad ones. ReadTables refuses an image
// that reaches past this number.
u32 BBMgr_MTK_WCT_V310::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

// The two numbers go to the log, while the host gets one fixed text. Callers have no return after
// the call, so they count on the report not coming back.
void BBMgr_MTK_WCT_V310::ImFileError(u16 line, const char* what, u32 a, u32 b) {
    ramlog_printf("IM file: %s (%u, %u)\n", what, (unsigned)a, (unsigned)b);
    BBErrorReport(ERR_ALGO_FAIL, line, kFile, kImFileError);
}

// ---------------------------------------------------------------------------
// Image reads

void BBMgr_MTK_WCT_V310::GetImageData(u64 offset, u8* dst, u32 length, bool main_only) {
    // The offset counts raw image bytes, spare areas included, in both modes; main_only decides
    // whether spare bytes are delivered or stepped over. A zero length or a null destination is an
    // error here, not an empty read.
    const u32 raw = m_page_sz_bytes, main = m_mainarea_sz_bytes;
    const u64 dev_raw = (u64)m_dev_blocks * m_pages_per_block * raw;
    // A 16-bit part's pairs begin at even offsets.
    if (offset >= dev_raw || !dst || length == 0 || (IsX16() && (offset & 1))) {
        ramlog_printf("offset %d pbuf 0x%X size %d\n", (int)offset, (unsigned)(uintptr_t)dst, (int)length);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kBadParam);
    }
    if (!main_only) {
        if (!m_Image.TryRead(offset, length, dst)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kSizeUnmatch);
        return;
    }
    // `at` runs over raw bytes and `done` over delivered ones. With 2048 main and 64 spare bytes,
    // 16 bytes from offset 2040 come as 8 from 2040, a jump over 2048 to 2111, and 8 from 2112.
    u64 at = offset;
    u32 done = 0;
    while (done < length) {
        const u32 in_page = (u32)(at % raw);
        if (in_page >= main) {  // the spare area is passed over
            at += raw - in_page;
            continue;
        }
        const u32 n = main - in_page < length - done ? main - in_page : length - done;
        if (!m_Image.TryRead(at, n, dst + done)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kSizeUnmatch);
        done += n;
        at += n;
    }
}

// Reads main-area bytes and turns them into host numbers without a second buffer. A word is loaded
// in full before it is stored over the same four bytes, so the conversion does not disturb its
// neighbours.
void BBMgr_MTK_WCT_V310::GetImageWords(u64 offset, u32* out, u32 words) {
    // The bytes land in the table's own memory, then become numbers in place.
    u8* b = reinterpret_cast<u8*>(out);
    GetImageData(offset, b, words * 4, true);
    for (u32 i = 0; i < words; ++i) {
        const u32 v = GetLE32(b + 4 * i);
        std::memcpy(b + 4 * i, &v, 4);
    }
}

// ---------------------------------------------------------------------------
// Initialize

void BBMgr_MTK_WCT_V310::ReadHeader() {
    u8 raw[IM_HEADER_BYTES];
    GetImageData(0, raw, sizeof raw, true);
    for (u32 w = 0; w < IM_HEADER_BYTES / 4; ++w) m_im[w] = GetLE32(raw + 4 * w);
    // Several header words pack two fields. A device with 64 pages of 2048 bytes per block has 128
    // KB blocks, so word 0 must read 0x00800800: 0x80 in the upper half and 0x800 in the lower.
    const u32 block_kb = m_im[0] >> 16, page_bytes = m_im[0] & 0xFFFF;
    const u32 feature = m_im[2] >> 8, io_width = m_im[2] & 0xFF;
    const u32 ecc = m_im[3] >> 16, fdm = m_im[3] & 0xFFFF, imex = m_im[4];
    // One combination of format versions is accepted. The check comes before ReadTables because
    // the table offsets and counts are taken from fixed words of this header.
    if (feature != 0 || ecc != 3 || fdm != 0x500 || imex != 1) {
        ramlog_printf("IM file: FeatureSet 0x%X ECCVer %u FDMVer 0x%X IMEXVer %u\n", (unsigned)feature,
                      (unsigned)ecc, (unsigned)fdm, (unsigned)imex);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNotSupported);
    }
    // Raw offsets are computed from the device's page and block sizes, so an image made for
    // another geometry would be read at the wrong places. Main bytes alone count towards the block
    // size.
    const u64 dev_kb = (u64)m_pages_per_block * m_mainarea_sz_bytes / 1024;
    if (block_kb != dev_kb || page_bytes != m_mainarea_sz_bytes || io_width != m_data_width) {
        ramlog_printf("IM file: blockSize %u pageSize %u ioWidth %u, device %u %u %u\n", (unsigned)block_kb,
                      (unsigned)page_bytes, (unsigned)io_width, (unsigned)dev_kb, (unsigned)m_mainarea_sz_bytes,
                      (unsigned)m_data_width);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kUnmatch);
    }
}

// Needs the header words from ReadHeader. The counts and tables loaded here decide the sizes in
// AllocSocketTables and the ranges that the mapping loops walk.
void BBMgr_MTK_WCT_V310::ReadTables() {
    FlashProgAPI* h = m_flash_api_p;
    m_bootImageCnt = m_im[11] & 0xFFFF;
    m_imageCnt = m_im[11] >> 16;
    // Bounding the counts by the device's blocks also keeps the byte sizes computed from them
    // small.
    if (m_bootImageCnt > m_dev_blocks || m_imageCnt > m_dev_blocks)
        ImFileError(__LINE__, "table entries beyond the device's blocks", m_bootImageCnt, m_imageCnt);
    struct Table {
        HostMemHolder* mem;
        u32 count;
        u32 offset;
    } const tables[2] = {{&m_BootTable, m_bootImageCnt, m_im[8]}, {&m_ImageTable, m_imageCnt, m_im[9]}};
    for (const Table& t : tables) {
        const u32 bytes = t.count ? t.count * IMAGE_ENTRY_BYTES : IMAGE_ENTRY_BYTES;
        if (!t.mem->Take(h, bytes)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
        std::memset(t.mem->get(), 0, bytes);
        GetImageWords(t.offset, static_cast<u32*>(t.mem->get()), t.count * 4);
    }

    // Every image inside the blocks the host programs.
    const tImage* sets[2] = {BootImages(), Images()};
    const u32 counts[2] = {m_bootImageCnt, m_imageCnt};
    for (u32 s = 0; s < 2; ++s)
        for (u32 i = 0; i < counts[s]; ++i) {
            // The sum is formed in 64 bits so that a huge first or count cannot wrap past the
            // check. The mapping loops later index per-block tables with first + k and do not test
            // the range again.
            const tImage& img = sets[s][i];
            if ((u64)img.first + img.count > NumBlocksProgGet() || img.max_blks > m_dev_blocks)
                ImFileError(__LINE__, "an image entry lies outside the device", img.first, img.count);
        }

    // The first entry with IMG_FIRST_FS splits the table, whatever flags the later entries have.
    // Five entries with the flag on index 3 give three code images and two file-system images;
    // without the flag they are all code images.
    m_codeImageCnt = m_imageCnt;
    for (u32 i = 0; i < m_imageCnt; ++i)
        if (Images()[i].flags & IMG_FIRST_FS) {
            m_codeImageCnt = i;
            break;
        }
    m_fsImageCnt = m_imageCnt - m_codeImageCnt;

    // The BRLYT and list pages carry one record per boot and code image.
    const u32 main = m_mainarea_sz_bytes;
    // MakeBRLYTPage writes record j up to byte 20 * j + 16, and image 0 has no record. With 2048
    // main bytes, 102 boot images fit: 20 * 101 + 16 = 2036.
    if (m_bootImageCnt > 1 && 20 * (u64)(m_bootImageCnt - 1) + 16 > main)
        ImFileError(__LINE__, "boot images beyond the BRLYT page", m_bootImageCnt, main);
    // The same limit for MakeListPage, whose record j ends at byte 16 * j + 44. With 2048 main
    // bytes the highest j is 125, as 16 * 125 + 44 = 2044.
    if (m_codeImageCnt > 1 && 16 * (u64)(m_codeImageCnt - 1) + 44 > main)
        ImFileError(__LINE__, "code images beyond the list page", m_codeImageCnt, main);

    // The control information: the target's physical block order.
    u32 size = 0;
    // The first word is the number of positions, and the physical block numbers follow it. The
    // count is checked before it is used as an allocation size.
    GetImageWords(m_im[10], &size, 1);
    if (size > m_dev_blocks) ImFileError(__LINE__, "control information size", size, m_dev_blocks);
    const u32 bytes = size ? 4 * size : 4;
    if (!m_ctrlInfo.Take(h, bytes)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
    std::memset(m_ctrlInfo.get(), 0, bytes);
    GetImageWords((u64)m_im[10] + 4, static_cast<u32*>(m_ctrlInfo.get()), size);
    // These numbers index the used-block table during mapping without another test, so a value
    // beyond the device has to be refused here.
    for (u32 x = 0; x < size; ++x)
        if (PhyBlkIdx()[x] >= m_dev_blocks) ImFileError(__LINE__, "phyBlkIdx beyond the device", x, PhyBlkIdx()[x]);
    m_ctrlSize = size;
}

// A B-image must be the last code image. A U-image may be the last one if it is not also a
// B-image, or stand earlier if the last one is a B-image. If several carry the U flag, the highest
// index is kept for MakeSpacePage.
void BBMgr_MTK_WCT_V310::InitCodeData() {
    m_UImageIndex = -1;
    const u32 n = m_codeImageCnt;
    if (n == 0) return;
    const bool b_last = (CodeImages()[n - 1].flags & IMG_B_IMAGE) != 0;
    for (u32 i = 0; i < n; ++i) {
        const u32 f = CodeImages()[i].flags;
        if (i + 1 < n && (f & IMG_B_IMAGE)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kBImage);
        if (f & IMG_U_IMAGE) {
            // The U-image sits before a B-image that closes the code images,
            // or is the last code image itself.
            if (i + 1 < n ? !b_last : (f & IMG_B_IMAGE) != 0)
                BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kUImage);
            m_UImageIndex = (s32)i;
        }
    }
}

// Reads the region header at the start of logical block f and checks it before other code uses its
// numbers. `end` is one past the last block of the image that holds the region. InitFSData fills
// in buf_offset afterwards.
BBMgr_MTK_WCT_V310::Region BBMgr_MTK_WCT_V310::ReadRegion(u32 f, u64 end) {
    const u32 main = m_mainarea_sz_bytes;
    const u64 block_main = (u64)m_pages_per_block * main;
    u8 hdr[REGION_HEADER_BYTES];
    GetImageData((u64)f * m_pages_per_block * m_page_sz_bytes, hdr, sizeof hdr, false);
    Region r;
    static_cast<MtkRegionHeader&>(r) = MtkRegionHeader::Parse(f, hdr);
    // Zero groups would make MakeFSRemapTable divide by zero, and more than MAX_GROUPS would
    // overrun its search positions.
    if (r.groups < 1 || r.groups > MAX_GROUPS) ImFileError(__LINE__, "GroupNum", f, r.groups);
    if (r.entries > m_dev_blocks) ImFileError(__LINE__, "PhysicalBlkNum", f, r.entries);
    if (r.data_blks > r.entries || r.reserve_start > r.entries)
        ImFileError(__LINE__, "DataBlknum or RvdBlkStartAddr beyond PhysicalBlkNum", r.data_blks, r.reserve_start);
    // The table holds a 16-bit value per data block and the 16-byte trailer.
    if (r.mapping_table_size < 16 || 2 * (u64)r.data_blks > r.mapping_table_size)
        ImFileError(__LINE__, "mapping_table_size", f, r.mapping_table_size);
    // With 64 pages of 2048 bytes a block holds 131072 main bytes, so a table of 200000 bytes
    // takes 2 blocks and 98 pages. The size is at least 16 here, so there is at least one map
    // block.
    const u64 map_blks = CeilDiv(r.mapping_table_size, block_main);
    const u64 span_end = (u64)f + r.header_blks + map_blks + r.data_blks;
    if (span_end > end) ImFileError(__LINE__, "a region passes its image's last block", f, (u32)(span_end - f));
    r.map_start = f + r.header_blks;
    r.map_blks = (u32)map_blks;
    r.map_pages = (u32)CeilDiv(r.mapping_table_size, main);
    r.buf_offset = 0;
    return r;
}

// `out` must have room for r.entries words. A region without entries returns first, because
// GetImageData refuses a zero length and a null destination.
void BBMgr_MTK_WCT_V310::ReadEntries(const Region& r, u32* out) {
    if (r.entries == 0) return;
    u8* b = reinterpret_cast<u8*>(out);
    GetImageData((u64)r.first * m_pages_per_block * m_page_sz_bytes + REGION_HEADER_BYTES, b, 4 * r.entries, false);
    for (u32 i = 0; i < r.entries; ++i) {
        const u32 v = GetLE32(b + 4 * i);
        std::memcpy(b + 4 * i, &v, 4);
    }
}

// Needs the image tables from ReadTables and has to run before AllocSocketTables, which takes the
// mapping buffer's size from m_mapBufBytes.
void BBMgr_MTK_WCT_V310::InitFSData() {
    FlashProgAPI* h = m_flash_api_p;
    const u32 raw = m_page_sz_bytes;
    // The first pass checks the regions and counts them, then the region array is allocated; the
    // second pass fills it and selects the blocks. Both passes walk the same chain, so the count
    // from the first fits the second.
    for (int pass = 0; pass < 2; ++pass) {
        Region* out = pass ? static_cast<Region*>(m_Regions.get()) : nullptr;
        u32 count = 0;
        u64 buf_bytes = 0;
        for (u32 i = 0; i < m_fsImageCnt; ++i) {
            const tImage& img = FsImages()[i];
            const u64 end = (u64)img.first + img.count;
            // Regions lie back to back within an image. ReadRegion guarantees that a region ends
            // at or before `end` and has a map block, so the loop advances and cannot run past the
            // image.
            for (u64 e = img.first; e < end;) {
                Region r = ReadRegion((u32)e, end);
                // The region's place in a socket's mapping buffer, in raw page bytes. The running
                // total must fit 32 bits, because the offset and the buffer size are stored as
                // u32.
                r.buf_offset = (u32)buf_bytes;
                buf_bytes += (u64)r.map_pages * raw;
                if (buf_bytes > 0xFFFFFFFFu) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
                const u64 next = (u64)r.map_start + r.map_blks + r.data_blks;
                if (pass == 0) {
                    // Every entry a block of the device in a group of the region.
                    HostMemHolder held;
                    if (r.entries && !held.Take(h, 4 * r.entries))
                        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
                    const u32* ent = static_cast<const u32*>(held.get());
                    ReadEntries(r, static_cast<u32*>(held.get()));
                    // An entry keeps the physical block above its low byte and the group in the
                    // low byte: 0x00012302 is block 0x123 in group 2. Checking both parts here
                    // allows the mapping step to index with them directly.
                    for (u32 k = 0; k < r.entries; ++k)
                        if ((ent[k] >> 8) >= m_dev_blocks || (ent[k] & 0xFF) >= r.groups)
                            ImFileError(__LINE__, "a region's entry", k, ent[k]);
                } else {
                    out[count] = r;
                    // Selection starts at the map blocks, so the region's header blocks are left
                    // out of programming.
                    EnableBlocks(r.map_start, (u32)(next - r.map_start));
                }
                ++count;
                e = next;
            }
        }
        if (pass == 0) {
            m_regionCnt = count;
            m_mapBufBytes = (u32)buf_bytes;
            if (count && !m_Regions.Take(h, count * (u32)sizeof(Region)))
                BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
        }
    }
}

// The counter is 64 bits wide so that first + count cannot wrap. Initialize commits the selection
// after its last change.
void BBMgr_MTK_WCT_V310::EnableBlocks(u32 first, u32 count) {
    for (u64 b = first; b < (u64)first + count; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, (u32)b, 1);
}

void BBMgr_MTK_WCT_V310::DisableBlocks(u32 first, u32 count) {
    for (u64 b = first; b < (u64)first + count; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, (u32)b, 0);
}

// Runs after the image and region counts are known. The old buffers are freed first so that a
// repeated Initialize gets sizes that match the new image.
void BBMgr_MTK_WCT_V310::AllocSocketTables() {
    FlashProgAPI* h = m_flash_api_p;
    const u32 raw = m_page_sz_bytes;
    m_dwBlockMap.Allocate(h, m_dev_blocks, kFile, PartitionCore::PerDutBlockMap::FILL_UNMAPPED, kNoMemory);
    m_dwTableIndex.Allocate(h, m_dev_blocks, kFile, PartitionCore::PerDutBlockMap::FILL_UNMAPPED, kNoMemory);
    m_BlockUsed.Free();
    m_BootRemap.Free();
    m_CodeRemap.Free();
    m_MapBytes.Free();
    m_MapBuf.Free();
    // The remap tables hold three page numbers per image: start, end of the reserved extent, and
    // last used page. m_MapBuf is left out when there are no regions, which is why
    // MakeMappingTablePage tests it.
    bool ok = m_BlockUsed.Alloc(h, m_dev_blocks) && m_PageBuf.Alloc(h, raw, 0xFF) &&
              m_BootRemap.Alloc(h, 3 * (m_bootImageCnt ? m_bootImageCnt : 1)) &&
              m_CodeRemap.Alloc(h, 3 * (m_codeImageCnt ? m_codeImageCnt : 1)) && m_MapBytes.Alloc(h, m_dev_blocks) &&
              (m_mapBufBytes == 0 || m_MapBuf.Alloc(h, m_mapBufBytes)) && m_Scratch.Take(h, raw) &&
              m_Common.Take(h, raw);
    if (!ok) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) ResetSocket(d);
}

// Checks what the image supplies before sockets are mapped. The order matters: m_Image has to be
// set before the first read, and each reading step uses counts or offsets loaded by the one before
// it.
void BBMgr_MTK_WCT_V310::Initialize() {
    BadBlockMgr::Initialize();
    FlashProgAPI* h = m_flash_api_p;
    const u32 main = m_mainarea_sz_bytes;
    if (main < 512 || main % 512 || m_spare_sz_bytes * 32 != main) {
        char msg[120];
        std::snprintf(msg, sizeof msg, "Pages of %u main and %u spare bytes do not form 528-byte sectors",
                      (unsigned)main, (unsigned)m_spare_sz_bytes);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, msg);
    }
    for (HostMemHolder& t : m_BIResult) {
        if (!t.Take(h, m_dev_blocks)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
        std::memset(t.get(), 0, m_dev_blocks);
    }
    m_DetectFailed = false;
    m_Image.Set(h, kFile, (u64)m_img_blocks * m_pages_per_block * m_page_sz_bytes, IsX16());

    // Start with nothing selected, so that the blocks programmed in the end are the ones that the
    // regions and images below ask for.
    DisableBlocks(0, NumBlocksProgGet());
    ReadHeader();
    ReadTables();
    InitCodeData();
    InitFSData();
    AllocSocketTables();
    for (u32 i = 0; i < m_bootImageCnt; ++i) EnableBlocks(BootImages()[i].first, BootImages()[i].count);
    for (u32 i = 0; i < m_codeImageCnt; ++i) EnableBlocks(CodeImages()[i].first, CodeImages()[i].count);
    h->BlockEnableCommit();
    // Block 0 belongs to the dummy. If it is already selected here, an image or region has claimed
    // it; otherwise it is selected as an extra block.
    if (h->BlockEnableGet(BLK_LIST_PROGRAM, 0)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kDummyProgrammed);
    h->BlockEnableSet(BLK_LIST_PROGRAM, 0, 1);
    h->BlockEnableCommit();

    // The dummy block's re-mark: at most a sector's data of text, the
    // indicator after it.
    char* text = nullptr;
    const char* pattern = h->FeatureStringGet(kPatternOption, &text) && text ? text : REMARK_PATTERN;
    // Longer text is cut at PATTERN_MAX and the terminator is not copied, so m_PatternLen must be
    // used to read m_Pattern.
    m_PatternLen = (u32)strnlen(pattern, PATTERN_MAX);
    std::memcpy(m_Pattern, pattern, m_PatternLen);
    m_GoodBI[0] = GOOD_BI[0];
    m_GoodBI[1] = GOOD_BI[1];
    u32 bi = 0;
    if (h->FeatureValueGet(kPatternBIOption, &bi)) {
        // 0xFFFF is the value of an unmarked block; as a re-mark it could not be told apart from
        // one during detection.
        if (bi >= 0xFFFF) {
            char msg[120];
            std::snprintf(msg, sizeof msg, "'%s' 0x%X is no re-mark indicator (0 to 0xFFFE)", kPatternBIOption,
                          (unsigned)bi);
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, msg);
        }
        m_GoodBI[1] = (u16)bi;
    }
}

void BBMgr_MTK_WCT_V310::NewDevicesNotify() {
    BBMgr_Qualcomm::NewDevicesNotify();
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        ResetSocket(d);
        m_PageBuf.Fill(d, 0xFF);
    }
}

// Takes a socket back to the state before mapping. It may be called before the tables exist, in
// which case the failure flag is the only thing cleared.
void BBMgr_MTK_WCT_V310::ResetSocket(u32 d) {
    m_DutFailed[d] = false;
    if (!m_dwBlockMap.Allocated() || !m_BlockUsed.Allocated()) return;
    for (u32 b = 0; b < m_dev_blocks; ++b) m_dwBlockMap[d][b] = m_dwTableIndex[d][b] = kUnmapped;
    std::memset(m_BlockUsed[d], 0, m_dev_blocks);
    // A nonzero entry makes BuildPage replace pages of that block, so counts from the previous
    // device must not survive.
    std::memset(m_MapBytes[d], 0, 4 * (size_t)m_dev_blocks);
}

// ---------------------------------------------------------------------------
// Mapping

bool BBMgr_MTK_WCT_V310::Fail(u32 d) {
    // The return value says whether the whole run should stop, not whether this socket failed.
    // That is why callers also test m_DutFailed. Further calls for a failed socket return false
    // without reporting again, until ResetSocket clears the flag.
    if (m_DutFailed[d]) return false;
    m_DutFailed[d] = true;
    char text[64];
    std::snprintf(text, sizeof text, kNotEnough, (int)SocketNumChange(d + 1));
    return FailDut(d, text);
}

// x is a position in the target's block order, not a block number. It stays put if its block is
// free and otherwise moves forward; on false it is at or past the end of the order.
bool BBMgr_MTK_WCT_V310::NextFreePosition(u32 d, u32& x) const {
    const u8* used = m_BlockUsed[d];
    while (x < m_ctrlSize && used[PhyBlkIdx()[x]]) ++x;
    return x < m_ctrlSize;
}

bool BBMgr_MTK_WCT_V310::ExtentPassed(u32 d, const tImage& img, u64 start, u64 x) {
    // Past its extent the image would run into the next image's positions.
    return img.max_blks && x > start + img.max_blks ? Fail(d) : false;
}

// Takes the highest free block for the dummy. If block 1023 of 1024 is bad, logical block 0 goes
// to 1022. Marking it used keeps the later mapping steps from handing it out, so this step has to
// run first.
bool BBMgr_MTK_WCT_V310::MakeLastGoodBlockTable(u32 d) {
    u8* used = m_BlockUsed[d];
    for (u32 b = m_dev_blocks; b-- > 0;)
        if (!used[b]) {
            used[b] = 1;
            m_dwBlockMap[d][0] = b;
            return false;
        }
    return Fail(d);
}

// Counts used blocks within the image's own block numbers, bad ones and the dummy's alike. With
// max_blks 20, 20 used blocks pass and 21 fail the socket; a limit of zero switches the check off.
bool BBMgr_MTK_WCT_V310::BadBlockOverNum(u32 d, const tImage& img) {
    if (!img.max_blks) return false;
    u32 n = 0;
    for (u64 b = img.first; b < (u64)img.first + img.count; ++b) n += m_BlockUsed[d][b];
    return n > img.max_blks ? Fail(d) : false;
}

// Places the boot images one after another. While image 0 is placed, x is a physical block number;
// for the later images it is a position in the target's block order. True means stop the run,
// while a failed socket alone returns false.
bool BBMgr_MTK_WCT_V310::MakeBootRemapTable(u32 d) {
    u32* map = m_dwBlockMap[d];
    u32* index = m_dwTableIndex[d];
    u32* remap = m_BootRemap[d];
    const u8* used = m_BlockUsed[d];
    const u32 ppb = m_pages_per_block;
    u32 x = 0;
    for (u32 i = 0; i < m_bootImageCnt; ++i) {
        const tImage& img = BootImages()[i];
        if (BadBlockOverNum(d, img)) return true;
        if (m_DutFailed[d]) return false;
        const u32 at = x;
        for (u32 k = 0; k < img.count; ++k) {
            const u32 b = img.first + k;
            if (i == 0) {
                // Boot image 0 goes to the free blocks from block 0.
                while (x < m_dev_blocks && used[x]) ++x;
                if (x >= m_dev_blocks) return Fail(d);
                map[b] = x;
            } else {
                if (!NextFreePosition(d, x)) return Fail(d);
                map[b] = PhyBlkIdx()[x];
            }
            // Keeps the position beside the physical block, because the block-list pages are built
            // from both tables.
            index[b] = x++;
        }
        const u64 start = i == 0 ? img.first : img.count ? index[img.first] : at;
        if (ExtentPassed(d, img, start, x)) return true;
        if (m_DutFailed[d]) return false;
        // Turns x from a block number into a position. If image 0 ended on physical block 5 and
        // the order lists block 5 at position 7, x becomes 8. If the block is not listed, x keeps
        // its value.
        if (i == 0 && img.count) {
            // The later images follow image 0's last block in the target's order.
            const u32 last = map[img.first + img.count - 1];
            for (u32 p = 0; p < m_ctrlSize; ++p)
                if (PhyBlkIdx()[p] == last) {
                    x = p + 1;
                    break;
                }
        }
        const u64 s = start * ppb;
        // The end is one past the extent here. With 64 pages per block, start 4 and max_blks 6,
        // the extent is pages 256 to 639, the end is 640 and the next image starts at position 10,
        // even if fewer blocks were used. With max_blks 0 the extent ends at the last used block.
        const u64 end = img.max_blks ? s + (u64)img.max_blks * ppb : (u64)x * ppb;
        remap[3 * i] = (u32)s;
        remap[3 * i + 1] = (u32)end;
        remap[3 * i + 2] = (u32)((u64)x * ppb - 1);
        x = (u32)(end / ppb);
    }
    const u32 n = m_bootImageCnt;
    // MakeCodeRemapTable starts the code area at this page number. With a single boot image there
    // is no second start to report, so start and end are equal.
    m_BootEnd[d] = n ? remap[3 * (n - 1) + 1] : 0;
    m_BootStart[d] = n > 1 ? remap[3] : m_BootEnd[d];
    return false;
}

// Needs m_BootEnd from the boot step. Start and end pages are chained from image to image, so a
// reserved extent that is not filled still moves the next image back.
bool BBMgr_MTK_WCT_V310::MakeCodeRemapTable(u32 d) {
    u32* map = m_dwBlockMap[d];
    u32* index = m_dwTableIndex[d];
    u32* remap = m_CodeRemap[d];
    const u8* used = m_BlockUsed[d];
    const u32 ppb = m_pages_per_block;
    const u32 c = m_BootEnd[d] / ppb;
    m_CodeStart[d] = c;
    m_CodeReserveEnd[d] = c;
    u64 x = c;
    u64 prev_end = 0;
    for (u32 j = 0; j < m_codeImageCnt; ++j) {
        const tImage& img = CodeImages()[j];
        if (BadBlockOverNum(d, img)) return true;
        if (m_DutFailed[d]) return false;
        // Image 0's spare blocks begin behind its own positions: with c = 10 and 4 blocks they are
        // taken from position 14 on. The index still records the nominal position, while the map
        // gets the spare block.
        u64 pool = (u64)c + img.count;
        for (u32 k = 0; k < img.count; ++k) {
            const u32 b = img.first + k;
            if (j == 0) {
                // Image 0 keeps its positions; a used block is replaced from
                // the pool behind them.
                if (x >= m_ctrlSize) return Fail(d);
                u32 blk = PhyBlkIdx()[x];
                if (used[blk]) {
                    while (pool < m_ctrlSize && used[PhyBlkIdx()[pool]]) ++pool;
                    if (pool >= m_ctrlSize) return Fail(d);
                    blk = PhyBlkIdx()[pool++];
                }
                map[b] = blk;
            } else {
                u32 p = (u32)x;
                if (!NextFreePosition(d, p)) return Fail(d);
                x = p;
                map[b] = PhyBlkIdx()[p];
            }
            index[b] = (u32)x++;
            // Swapping with the first block at every step rotates the image by one. Blocks placed
            // at positions 10, 11, 12 end up as 12, 10, 11, so the first logical block gets the
            // last position. Map and index are swapped together to stay in step.
            if (k && (img.flags & IMG_ROTATE)) {
                std::swap(map[b], map[img.first]);
                std::swap(index[b], index[img.first]);
            }
        }
        u64 start;
        if (j == 0) {
            start = (u64)c * ppb;
            // Without this the next image could be given blocks that image 0 has just taken from
            // the pool, since those are not marked as used.
            x = pool > x ? pool : x;  // on after the spare pool
        } else {
            start = prev_end + 1;
        }
        if (ExtentPassed(d, img, start / ppb, x)) return true;
        if (m_DutFailed[d]) return false;
        // Unlike the boot table, the end here is the last page itself. Start page 640 with
        // max_blks 5 and 64 pages per block gives 959, and the next image starts at position 960 /
        // 64 = 15.
        const u64 end = (img.max_blks ? start + (u64)img.max_blks * ppb : x * ppb) - 1;
        remap[3 * j] = (u32)start;
        remap[3 * j + 1] = (u32)end;
        remap[3 * j + 2] = (u32)(x * ppb - 1);
        prev_end = end;
        x = (end + 1) / ppb;
        // Kept as the last block position rather than as a page: c = 10 with max_blks 5 gives 14.
        // MakeListPage writes it.
        if (j == 0)
            m_CodeReserveEnd[d] = img.max_blks ? c + img.max_blks - 1 : (u32)(end / ppb);
    }
    return false;
}

// Maps the data and map blocks of the regions and patches the socket's copy of their mapping
// tables where a bad block is replaced.
bool BBMgr_MTK_WCT_V310::MakeFSRemapTable(u32 d) {
    FlashProgAPI* h = m_flash_api_p;
    u32* map = m_dwBlockMap[d];
    const u8* used = m_BlockUsed[d];
    const u32 main = m_mainarea_sz_bytes, raw = m_page_sz_bytes, ppb = m_pages_per_block;
    for (u32 rn = 0; rn < m_regionCnt; ++rn) {
        const Region& r = Regions()[rn];
        HostMemHolder held;
        if (r.entries && !held.Take(h, 4 * r.entries)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
        u32* e = static_cast<u32*>(held.get());
        ReadEntries(r, e);
        u8* buf = m_MapBuf[d] + r.buf_offset;
        // Takes a fresh copy from the image on every run, so replacements noted for an earlier
        // device do not remain in the table.
        GetImageData((u64)r.map_start * ppb * raw, buf, r.map_pages * raw, false);
        // A 16-bit table value at table byte t, each byte where the raw
        // pages put it.
        auto put16 = [&](u64 t, u16 v) {
            // With 2048 main bytes in raw pages of 2112, table byte 2048 lies at buffer byte 2112.
            // The two bytes are located separately because a value at byte 2047 would straddle the
            // spare area.
            buf[(t / main) * raw + t % main] = (u8)v;
            buf[((t + 1) / main) * raw + (t + 1) % main] = (u8)(v >> 8);
        };
        u32 idx[MAX_GROUPS];
        // One search position per group, starting at the reserve and moving forward, so a reserve
        // entry does not replace two data blocks of the region.
        for (u32 g = 0; g < r.groups; ++g) idx[g] = r.reserve_start;
        bool replaced = false;
        for (u32 k = 0; k < r.data_blks; ++k) {
            u32 blk = e[k] >> 8;
            const u32 g = e[k] & 0xFF;
            if (used[blk]) {
                u32 i = idx[g];
                while (i < r.entries && ((e[i] & 0xFF) != g || used[e[i] >> 8])) ++i;
                if (i >= r.entries) return Fail(d);
                blk = e[i] >> 8;
                // The table stores the reserve's row, its entry number divided by the group count.
                // With 4 groups, entry 41 gives 10: word k becomes 10 and the group's trailer word
                // 11. In a 2048-byte table, the trailer word of group 1 is at byte 2034.
                const u16 a = (u16)(i / r.groups);
                put16(2 * (u64)k, a);
                put16((u64)r.mapping_table_size - 16 + 2 * g, (u16)(a + 1));
                idx[g] = i + 1;
                replaced = true;
            }
            map[r.map_start + r.map_blks + k] = blk;
        }
        // Without a replacement the counts stay zero, and the image's own mapping pages are
        // programmed.
        if (replaced) {
            // A 200000-byte table in blocks of 131072 main bytes gives 131072 for the first map
            // block and 68928 for the last. BuildPage uses the counts to tell which pages belong
            // to the table.
            const u32 block_main = ppb * main;
            for (u32 i = 0; i < r.map_blks; ++i)
                m_MapBytes[d][r.map_start + i] =
                    i + 1 < r.map_blks ? block_main : r.mapping_table_size - (r.map_blks - 1) * block_main;
        }
        // The map area from the top of the entry table: group 0's free blocks
        // above the next reserve of group 0.
        s64 x = (s64)r.entries - 1;
        for (u32 i = 0; i < r.map_blks; ++i) {
            while (x >= (s64)idx[0] && ((e[x] & 0xFF) != 0 || used[e[x] >> 8])) --x;
            // x may not go below the next reserve of group 0, or a map block could land on a block
            // already used as a replacement. It is signed because it can reach -1.
            if (x < (s64)idx[0]) return Fail(d);
            map[r.map_start + i] = e[x] >> 8;
            --x;
        }
    }
    return false;
}

// Maps the sockets from their bad block lists. A result of true from the base or from a mapping
// step ends the run; a failed socket skips its remaining steps and the next socket is still
// mapped.
bool BBMgr_MTK_WCT_V310::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (!m_BlockUsed.Allocated()) return false;
    bool stop = false;
    for (u32 d = 0; d < MAX_SOCKET_NUM && !stop; ++d) {
        ResetSocket(d);
        const BadBlkTable* list = m_bad_blk_table[d];
        // List entries beyond the device are skipped, as they would index past the used-block
        // table.
        for (u32 i = 0; i < m_bad_blk_cnt[d]; ++i)
            if (list[i].dwBadBlk < m_dev_blocks) m_BlockUsed[d][list[i].dwBadBlk] = 1;
        stop = MakeLastGoodBlockTable(d);
        if (!stop && !m_DutFailed[d]) stop = MakeBootRemapTable(d);
        if (!stop && !m_DutFailed[d]) stop = MakeCodeRemapTable(d);
        if (!stop && !m_DutFailed[d]) stop = MakeFSRemapTable(d);
    }
    return stop;
}

void BBMgr_MTK_WCT_V310::BlockNumTranslate(u32 logical, u32* physical) {
    m_dwBlockMap.TranslateOrLast(m_flash_api_p, logical, physical, m_dev_blocks, kFile);
}

// The start block has no influence in this scheme, because the map already covers the whole
// device.
void BBMgr_MTK_WCT_V310::BlockNumTranslate(u32 logical, u32* physical, u32 start) {
    (void)start;
    BlockNumTranslate(logical, physical);
}

// ---------------------------------------------------------------------------
// Pages. Builders write 32-bit values little-endian into a page in the
// target's byte order (a 16-bit part's pairs already exchanged).

void BBMgr_MTK_WCT_V310::MakeBRLYTPage(u32 d, u8* page) const {
    // Start and end are page numbers, and the end is one past the extent. Record j starts at byte
    // 20 * j + 8, so boot image 1 has its start at byte 28 and its end at byte 32.
    PutLE32(page + 12, m_BootStart[d]);
    PutLE32(page + 16, m_BootEnd[d]);
    const u32* remap = m_BootRemap[d];
    for (u32 j = 1; j < m_bootImageCnt; ++j) {
        PutLE32(page + 20 * j + 8, remap[3 * j]);
        PutLE32(page + 20 * j + 12, remap[3 * j + 1]);
    }
}

void BBMgr_MTK_WCT_V310::MakeCBRPage(u32 d, u8* page) const { PutLE32(page + 64, m_CodeStart[d]); }

void BBMgr_MTK_WCT_V310::MakeListPage(u32 d, u8* page) const {
    // These three words are block positions: the one before the code area, its first, and the last
    // reserved for image 0. The records below hold page numbers, with the end included.
    PutLE32(page + 20, m_CodeStart[d] - 1);
    PutLE32(page + 24, m_CodeStart[d]);
    PutLE32(page + 28, m_CodeReserveEnd[d]);
    const u32 n = m_codeImageCnt;
    // A closing B-image gets no record, nor does a U-image; MakeSpacePage reports both. With four
    // code images and a B-image last, records can be written for images 1 and 2.
    const u32 listed = n && (CodeImages()[n - 1].flags & IMG_B_IMAGE) ? n - 1 : n;
    const u32* remap = m_CodeRemap[d];
    for (u32 j = 1; j < listed; ++j) {
        if (CodeImages()[j].flags & IMG_U_IMAGE) continue;
        PutLE32(page + 16 * j + 36, remap[3 * j]);
        PutLE32(page + 16 * j + 40, remap[3 * j + 1]);
    }
}

void BBMgr_MTK_WCT_V310::MakeSpacePage(u32 d, u8* page) const {
    const u32 ppb = m_pages_per_block, n = m_codeImageCnt;
    const u32* remap = m_CodeRemap[d];
    auto word = [&](u32 w, u32 v) { PutLE32(page + 4 * w, v); };
    // The U-image and the B-image: start and last block.
    const s32 u = m_UImageIndex;
    const bool b_last = n && (CodeImages()[n - 1].flags & IMG_B_IMAGE);
    // All four words are written in each case, with 0xFFFFFFFF for an image that does not exist,
    // so no values from the image page remain in them.
    word(32, u >= 0 ? remap[3 * u] / ppb : 0xFFFFFFFFu);
    word(33, u >= 0 ? remap[3 * u + 2] / ppb : 0xFFFFFFFFu);
    word(34, b_last ? remap[3 * (n - 1)] / ppb : 0xFFFFFFFFu);
    word(35, b_last ? remap[3 * (n - 1) + 2] / ppb : 0xFFFFFFFFu);
    // Twenty slots for code images 1 to 20, the eleventh after the U/B words.
    for (u32 s = 0; s < 20; ++s) {
        const u32 j = s + 1;
        // A slot without an ordinary code image keeps the words of the image page.
        if (j >= n || (CodeImages()[j].flags & (IMG_U_IMAGE | IMG_B_IMAGE))) continue;
        // Slots take three words. Slots 0 to 9 fill words 2 to 31, the U and B words follow at 32
        // to 35, and slots 10 to 19 fill words 36 to 65.
        const u32 w = s < 10 ? 2 + 3 * s : 36 + 3 * (s - 10);
        const u32 start = remap[3 * j] / ppb, last = remap[3 * j + 2] / ppb;
        const u32 max = CodeImages()[j].max_blks;
        word(w, start);
        word(w + 1, last);
        // The third word is the last reserved block: start 20, last used 25 and max_blks 8 give
        // 20, 25, 27. Without a limit it repeats the last used block.
        word(w + 2, max ? start + max - 1 : last);
    }
    u32 sum = 0;
    // The sum covers words 0 to 66 and wraps at 32 bits. It has to be formed after the last word
    // has been written, or it would not match the page.
    for (u32 w = 0; w < 67; ++w) sum += GetLE32(page + 4 * w);
    word(67, sum);
}

void BBMgr_MTK_WCT_V310::MakeBlockListPage(u32 d, u8* page, u32 j, u32 q) const {
    const tImage& img = CodeImages()[j];
    // Presents image j as a layout with a single partition, which is why index 0 is passed below.
    // The layout points at these local arrays and is valid for the duration of this call.
    const u32 start[1] = {img.first}, size[1] = {img.count}, attr[1] = {img.flags}, max_blks[1] = {img.max_blks};
    MtkPages::Layout l;
    l.start = start;
    l.size = size;
    l.attr = attr;
    l.max_blks = max_blks;
    l.n = 1;
    l.feature = 1;  // the page-1 start of IMG_LIST_PAGE1
    l.v306 = false;
    l.u_image = -1;
    l.main_bytes = m_mainarea_sz_bytes;
    MtkPages::Refs r;
    r.phys = m_dwBlockMap[d];
    r.ref = m_dwTableIndex[d];
    r.blocks = m_dev_blocks;
    MtkPages::BlockListPage(page, l, r, 0, q);
}

void BBMgr_MTK_WCT_V310::MakeMappingTablePage(u32 d, u8* page, u32 block, u32 q) {
    const u32 raw = m_page_sz_bytes;
    for (u32 rn = 0; rn < m_regionCnt && m_MapBuf.Allocated(); ++rn) {
        const Region& r = Regions()[rn];
        if (block < r.map_start || block - r.map_start >= r.map_blks) continue;
        // Page number within the region's table: with 64 pages per block, page 3 of the second map
        // block is table page 67. BuildPage asks for pages inside the table, so falling through to
        // the error means that the map and the byte counts disagree.
        const u64 at = (u64)(block - r.map_start) * m_pages_per_block + q;
        if (at >= r.map_pages) break;
        std::memcpy(page, m_MapBuf[d] + r.buf_offset + at * raw, raw);
        return;
    }
    BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kAlgoLogic);
}

// A built page (target's byte order) into DUT d's buffer in the device
// layout, every sector with its parity, in the image's byte order.
void BBMgr_MTK_WCT_V310::ToDevice(u32 d, const u8* page) {
    u8* out = m_PageBuf[d];
    const u32 raw = m_page_sz_bytes;
    // The order matters: parity is computed over finished 528-byte sectors in the target's byte
    // order, so the layout change comes first and the exchange of byte pairs last.
    ConvertFormat(out, page, m_mainarea_sz_bytes, m_spare_sz_bytes);
    for (u32 s = 0; s + kSector <= raw; s += kSector) make_ecc_512_4bit_v31(out + s);
    if (IsX16()) SwapEndianBuff(out, raw);
}

// Decides whether a socket needs its own version of a page and builds it in the socket's page
// buffer. False means that the converted image page will do.
bool BBMgr_MTK_WCT_V310::BuildPage(u32 d, u32 block, u32 page, const u8* image_page) {
    const u32 raw = m_page_sz_bytes, main = m_mainarea_sz_bytes;
    // The rules in order; a later one that applies wins.
    int kind = PK_NONE;
    u32 arg = 0, q = page;
    if (m_bootImageCnt) {
        const tImage& b0 = BootImages()[0];
        if (b0.count && block == b0.first && page == 1) kind = PK_BRLYT;
    }
    if (m_codeImageCnt) {
        const tImage& c0 = CodeImages()[0];
        if (c0.count && block == c0.first) {
            if (page == 0) kind = PK_CBR;
            if (page == 2) kind = PK_LIST;
            if (page == 3) kind = PK_SPACE;
        }
    }
    for (u32 j = 1; j < m_codeImageCnt; ++j) {
        const tImage& img = CodeImages()[j];
        if (block != img.first || !img.count || !(img.flags & (IMG_BLOCK_LIST | IMG_ROTATE))) continue;
        if ((img.flags & IMG_LIST_PAGE1) && page == 0) continue;
        // With 2048 main bytes a list page holds 512 block numbers, so an image of 600 blocks
        // needs two pages. These are pages 0 and 1 of its first block, or 1 and 2 with
        // IMG_LIST_PAGE1.
        const u32 lq = img.flags & IMG_LIST_PAGE1 ? page - 1 : page;
        if ((u64)lq * (main / 4) >= img.count) continue;  // past the list: the image page
        kind = PK_BLOCK_LIST;
        arg = j;
        q = page;
    }
    // Checked last, so a patched mapping table overrides the other kinds. With 68928 bytes in the
    // block and 2048-byte pages, pages 0 to 33 are replaced.
    const u32 bytes = m_MapBytes[d][block];
    if (bytes && page < CeilDiv(bytes, main)) kind = PK_MAP_TABLE;
    if (kind == PK_NONE) return false;

    u8* s = m_Scratch.bytes();
    if (kind == PK_MAP_TABLE) {
        MakeMappingTablePage(d, s, block, page);
    } else {
        // Patching is done on a copy because the same image page is the source for the other
        // sockets too. The copy is put into the target's byte order first, as the builders write
        // little-endian values.
        std::memcpy(s, image_page, raw);
        if (IsX16()) SwapEndianBuff(s, raw);
        switch (kind) {
            case PK_BRLYT: MakeBRLYTPage(d, s); break;
            case PK_CBR: MakeCBRPage(d, s); break;
            case PK_LIST: MakeListPage(d, s); break;
            case PK_SPACE: MakeSpacePage(d, s); break;
            default: MakeBlockListPage(d, s, arg, q); break;
        }
    }
    ToDevice(d, s);
    return true;
}

void BBMgr_MTK_WCT_V310::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    // Before Initialize has allocated the buffers, or for a block beyond the tables, the base's
    // result stands.
    if (!m_PageBuf.Allocated() || !m_Scratch || !m_Common || block >= m_dev_blocks) return;
    const u32 raw = m_page_sz_bytes;
    if (block == 0) {
        // Each socket's dummy block: erased but for the re-mark on page 0.
        u8* s = m_Scratch.bytes();
        std::memset(s, 0xFF, raw);
        if (page == 0) {
            // On a 16-bit part the bytes of a pair change places, so text byte 0 goes to page byte
            // 1 and byte 1 to page byte 0. The indicator is placed in the same way: 0x1234 puts
            // 0x34 at byte 512 on an 8-bit part and at 513 on a 16-bit one.
            const u32 flip = IsX16() ? 1 : 0;
            for (u32 i = 0; i < m_PatternLen; ++i) s[i ^ flip] = (u8)m_Pattern[i];
            s[BI_OFFSET[0] ^ flip] = (u8)m_GoodBI[1];
            s[(BI_OFFSET[0] + 1u) ^ flip] = (u8)(m_GoodBI[1] >> 8);
        }
        // The content is the same for all sockets; what differs is the physical block that the map
        // gives for logical block 0.
        mode = DATA_MODE_COMMON;
        data[0] = s;
        return;
    }
    u8* image_page = data[0];
    if (!image_page) return;
    u8* out[MAX_SOCKET_NUM];
    bool any = false, all = true;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        const bool built = BuildPage(d, block, page, image_page);
        out[d] = built ? m_PageBuf[d] : nullptr;
        any |= built;
        all &= built;
    }
    // The image page in the device layout, as it is (no new parity).
    if (!all) ConvertFormat(m_Common.bytes(), image_page, m_mainarea_sz_bytes, m_spare_sz_bytes);
    // When no socket needed its own version, one shared page is handed out.
    if (!any) {
        mode = DATA_MODE_COMMON;
        data[0] = m_Common.bytes();
        return;
    }
    mode = DATA_MODE_PER_DUT;
    // Sockets without a page of their own share the converted image page.
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = out[d] ? out[d] : m_Common.bytes();
}

// ---------------------------------------------------------------------------
// Detection: two checks of page 0's indicator per block, the good value
// and the re-mark.

int BBMgr_MTK_WCT_V310::BB_InitialHandleBBMark() {
    // Clears the results of both checks and the failure flag, so a new detection run does not mix
    // with the last one.
    for (HostMemHolder& t : m_BIResult)
        if (t) std::memset(t.get(), 0, m_dev_blocks);
    m_DetectFailed = false;
    return 1;
}

int BBMgr_MTK_WCT_V310::BB_MarkQueryPage(int index, int block, int& page, u16* data, u16* mask) {
    (void)block;
    // Indexes 0 and 1 both select page 0; the low bit picks the expected value, the good indicator
    // for 0 and the re-mark for 1.
    page = index / 2;
    const u32 k = (u32)index & 1;
    // An 8-bit part sees the indicator as two bytes, low one first: the re-mark 0x1234 is expected
    // as 0x34 at column 512 and 0x12 at 513. A 16-bit part compares one word at column 256.
    if (m_dev_word_size == 1) {
        const u32 w = BI_OFFSET[k];
        if (data) {
            data[w] = (u16)(m_GoodBI[k] & 0xFF);
            data[w + 1] = (u16)(m_GoodBI[k] >> 8);
        }
        if (mask) mask[w] = mask[w + 1] = 0xFF00;
    } else if (m_dev_word_size == 2) {
        const u32 w = BI_OFFSET[k] / 2u;
        if (data) data[w] = m_GoodBI[k];
        if (mask) mask[w] = 0;
    } else {
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Unsupported data width");
    }
    return 1;
}

int BBMgr_MTK_WCT_V310::BB_MarkAnalyzePageResult(int index, int block, u16* result) {
    if (block < 0 || (u32)block >= m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Parament Error");
    const u32 k = (u32)index & 1;
    if (!result || !m_BIResult[k]) return 0;
    const u32 w = BI_OFFSET[k] / m_dev_word_size;
    const u16 r = m_dev_word_size == 1 ? (u16)(result[w] & result[w + 1]) : result[w];
    // One byte per block with a bit per socket. BB_GetBadBlockInfo takes a set bit to mean that
    // the socket's block did not show the value of this check.
    m_BIResult[k].bytes()[block] = (u8)r;
    return r & 0xFF;
}

// Combines the two checks for the active sockets, looking for the re-marked dummy block from the
// top of the device down. It relies on the dummy having been placed on the last good block, so
// that bad blocks alone can lie above it.
int BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo(u8* info) {
    if (!info || !m_BIResult[0] || !m_BIResult[1]) return 0;
    u8* t0 = m_BIResult[0].bytes();
    const u8* t1 = m_BIResult[1].bytes();
    const u16 active = ActiveDUTMaskGet();
    for (u32 d = 0; d < MAX_SOCKET_NUM && !m_DetectFailed; ++d) {
        const u8 bit = (u8)(1u << d);
        if (!(active & bit)) {
            ramlog_printf("Socket %d is not active !\n", (int)SocketNumChange(d + 1));
            continue;
        }
        bool found = false;
        for (u32 b = m_dev_blocks; b-- > 0;) {
            if ((t0[b] & bit) && (t1[b] & bit)) continue;  // a listed bad block above the dummy
            if (t0[b] & bit) {                              // the re-marked dummy block
                // The dummy failed the good-indicator check because of its re-mark, but it is a
                // usable block. If block 1023 fails both checks and 1022 shows the re-mark, 1023
                // stays bad and 1022 is cleared.
                t0[b] &= (u8)~bit;
                found = true;
            } else {  // a good indicator above the dummy: no re-mark on this device
                m_DetectFailed = true;
            }
            break;
        }
        // The scan reached block 0 with both bits set throughout, so the socket showed neither
        // indicator on any block.
        if (!found && !m_DetectFailed) {
            char text[128];
            std::snprintf(text, sizeof text,
                          "BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n",
                          (int)SocketNumChange(d + 1));
            m_flash_api_p->EvtLogPost(text);
            m_DetectFailed = true;
        }
    }
    // A single failing socket rejects the result for all of them, and info is left unwritten.
    if (m_DetectFailed) return 0;
    std::memcpy(info, t0, m_dev_blocks);
    return 1;
}
