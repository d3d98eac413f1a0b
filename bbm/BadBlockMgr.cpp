// Scheme base: geometry, the per-DUT bad-block lists, the base bad-block
// checks and summary, page delivery from the host's image slice, the skip
// translation over the lists, buffer conversion and option helpers.
#include "bbm/BadBlockMgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "host_link/LM_Phapi.h"
#include "platform/heap.h"
#include "platform/ose.h"

namespace {
// Passed with each error report raised here, so that a report names this source and not the
// scheme's own kFile.
const char kFile[] = "bbm/BadBlockMgr.cpp";
// Longest event-log line the summary posts.
const int kLogLineMax = 85;
}  // namespace

// Lookup keys, not display text: Initialize passes the last three to FeatureValueGet, where a
// changed letter would make the option look absent and its default apply.
const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* const BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_start =
    "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size =
    "Required good block area: Number of blocks";

void* BBHeapAlloc(size_t n, size_t size) { return heap_alloc_zeroed(n, size); }

void BBHeapFree(void* p) { heap_free(p); }

// page_size and spare_size count device words, and the byte sizes follow from data_width: 2048 +
// 64 words on a 16-bit device give m_page_sz_bytes = 2 * 2112 = 4224. No list is allocated here;
// that waits for Initialize.
BadBlockMgr::BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_block, u32 blk_bad_max,
                         u32 page_size, u32 spare_size, FlashProgAPI* flash_api_p, u8 data_width,
                         u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                         u32 user_data_max, u32 mark_offset)
    : m_dev_blocks(dev_blocks),
      m_img_blocks(img_blocks),
      m_die_start(die_start),
      m_die_img_start(die_img_start),
      m_user_data_max(user_data_max),
      m_die_end(die_end),
      m_die_img_end(die_img_end),
      m_pages_per_block(pages_per_block),
      m_page_size(page_size),
      m_mainarea_sz_words(page_size),
      m_spare_sz_words(spare_size),
      m_page_sz_words(page_size + spare_size),
      m_mainarea_sz_bytes(page_size * data_width / 8),
      m_spare_sz_bytes(spare_size * data_width / 8),
      m_page_bytes((data_width / 8) * (page_size + spare_size)),
      m_page_sz_bytes((data_width / 8) * (page_size + spare_size)),
      m_dev_word_size(data_width / 8),
      m_data_width(data_width),
      m_prog_spare(0),
      m_blk_bad_max(blk_bad_max),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_init_flag(0),
      m_flash_api_p(flash_api_p),
      m_bad_blk_table{nullptr, nullptr, nullptr, nullptr},
      m_bad_blk_scratch(nullptr),
      m_bad_blk_cnt{0, 0, 0, 0},
      m_bad_blk_found{0, 0, 0, 0},
      m_bb_mark_offset(mark_offset),
      m_post_info_cnt(0),
      m_bad_blk_records(0) {
    // The lists hold blk_bad_max + 1 records and the skip schemes leave
    // blk_bad_max blocks spare: the device must have more blocks than that.
    if (blk_bad_max >= dev_blocks) {
        char msg[120];
        std::snprintf(msg, sizeof msg,
                      "Max bad blocks (%u) must be below the device blocks (%u)",
                      (unsigned)blk_bad_max, (unsigned)dev_blocks);
        // The error unwinds out of the constructor, so the destructor does not run; the list
        // pointers are still null, so no heap block is left behind.
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, msg);
    }
}

// The object owns the four lists and the scratch table, so a table pointer obtained from
// GetBadBlockTable must not be used after this.
BadBlockMgr::~BadBlockMgr() {
    ramlog_printf("BadBlockMgr: dtor\n");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (m_bad_blk_table[d]) {
            BBHeapFree(m_bad_blk_table[d]);
            m_bad_blk_table[d] = nullptr;
        }
    }
    BBHeapFree(m_bad_blk_scratch);
    m_bad_blk_scratch = nullptr;
}

void BadBlockMgr::BBErrorReport(FlashProgAPI* host, u32 err_class, u16 line, const char* file,
                                const char* msg) {
    if (host) host->ErrorReport(err_class, line, file, msg);
    // The host's report does not return; without a host the facade reports.
    ExcErrorMsg(err_class, line, file, msg);
}

bool BadBlockMgr::FailDut(u32 dut, const char* text, u16 expected, u32 address,
                          AlgorithmTypes::DEV_OP_E op) {
    if (text) m_flash_api_p->EvtLogPost(text);
    // The host takes a bit mask, not an index: dut 2 becomes 0x04.
    return m_flash_api_p->DutFail(op, (u8)(1u << dut), address, expected) == 0;
}

// Never returns null, because a refused allocation ends in BBErrorReport. Callers therefore use
// the result unchecked and must free it with BBHeapFree.
void* BadBlockMgr::BBAlloc(size_t n, size_t size, const char* what, u16 line, const char* file) {
    void* p = BBHeapAlloc(n, size);
    if (!p) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "No enough memory for %s", what);
        BBErrorReport(ERR_ALGO_FAIL, line, file, msg);
    }
    return p;
}

// ---------------------------------------------------------------------------
// Default bad-block bookkeeping

void BadBlockMgr::Initialize() {
    u32 start = 0, size = 0;
    // An absent option counts as 0. With size 0 the required-good area is empty and
    // BaseBadBlockChecks matches no block against it, whatever the start.
    if (!m_flash_api_p->FeatureValueGet(m_spec_func_needed_good_blk_start, &start)) start = 0;
    if (!m_flash_api_p->FeatureValueGet(m_spec_func_needed_good_blk_size, &size)) size = 0;
    m_needed_good_blk_start = start;
    m_needed_good_blk_size = size;
    // start + size may not pass the device end; compared by subtraction so
    // the sum cannot wrap.
    if (size > m_dev_blocks || start > m_dev_blocks - size)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "NeededGoodBlock area exceeds device size.");

    // From here on NumWordsProgPerPageGet includes the spare words. The spare-area option read
    // next is only logged and does not change this flag.
    m_prog_spare = 1;

    u32 spare = 0;
    if (m_flash_api_p->FeatureValueGet(m_spec_func_spare_area_type, &spare)) {
        static const char* const kNames[] = {"unused",           "enabled", "ecc", "ecc linux",
                                             "update ecc field", "ecc imx31"};
        char line[80];
        // Values 0 to 5 index kNames; the test keeps a larger option value from reading past the
        // array.
        std::snprintf(line, sizeof line, "Spare Area settings = %s",
                      spare < 6 ? kNames[spare] : "unkonw option");
        m_flash_api_p->EvtLogPost(line);
        ramlog_printf(
            "Please note spare area will normally programmed even set as DISABLED unless BBM "
            "has other handling\n");
    }
    ramlog_printf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // A list never needs more records than the device has blocks, whatever
    // limit a scheme derived from its options.
    if (m_dev_blocks != 0 && m_blk_bad_max >= m_dev_blocks) m_blk_bad_max = m_dev_blocks - 1;
    // A limit of 20 gives 21 records, the last being the slot in which ReportBadBlock shows that
    // the limit was passed.
    const size_t records = (size_t)m_blk_bad_max + 1;
    // Lists of an earlier set-up with another limit are given back first.
    if (m_bad_blk_records != records) {
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            BBHeapFree(m_bad_blk_table[d]);
            m_bad_blk_table[d] = nullptr;
            m_bad_blk_cnt[d] = 0;
            m_bad_blk_found[d] = 0;
        }
        BBHeapFree(m_bad_blk_scratch);
        m_bad_blk_scratch = nullptr;
        // 0 marks the set as incomplete until every allocation below has succeeded. If one raises,
        // the next Initialize sees a mismatch, frees the partial set and starts again.
        m_bad_blk_records = 0;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!m_bad_blk_table[d])
            m_bad_blk_table[d] = static_cast<BadBlkTable*>(
                BBAlloc(records, sizeof(BadBlkTable), "bad block list", __LINE__, kFile));
        std::memset(m_bad_blk_table[d], 0, records * sizeof(BadBlkTable));
    }
    if (!m_bad_blk_scratch)
        m_bad_blk_scratch =
            static_cast<u32*>(BBAlloc(records, sizeof(u32), "bad block table", __LINE__, kFile));
    std::memset(m_bad_blk_scratch, 0, records * sizeof(u32));
    m_bad_blk_records = (u32)records;

    m_post_info_cnt = 0;
    // Opens ReportBadBlock and NewDevicesNotify, which write to the lists without a null check and
    // raise ERR_ASSERT while this is 0.
    m_init_flag = 1;
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
}

// Empties the lists for the next devices but keeps the allocations. The clear uses the allocated
// record count rather than m_blk_bad_max, so a limit changed after Initialize cannot push it past
// the buffers.
void BadBlockMgr::NewDevicesNotify() {
    if (!m_init_flag) BBErrorReport(ERR_ASSERT, __LINE__, kFile, "not intialized");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        std::memset(m_bad_blk_table[d], 0, (size_t)m_bad_blk_records * sizeof(BadBlkTable));
        m_bad_blk_cnt[d] = 0;
        m_bad_blk_found[d] = 0;
    }
}

// Bit d of dut_mask selects index d, so 0x05 records the block for indexes 0 and 2. Records are
// appended in the order reported, without a search for duplicates: a block reported twice takes
// two records, and the skip walk, which counts records, moves on by two for it.
int BadBlockMgr::ReportBadBlock(u16 dut_mask, u32 block) {
    if (!m_init_flag) BBErrorReport(ERR_ASSERT, __LINE__, kFile, "not intialized");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!(dut_mask & (1u << d))) continue;
        // One record more than the limit is kept, so the checks can tell
        // that the limit was passed.
        if (m_bad_blk_cnt[d] <= m_blk_bad_max) {
            m_bad_blk_table[d][m_bad_blk_cnt[d]].dwBadBlk = block;
            ++m_bad_blk_cnt[d];
        }
        // Counts on after the list is full: with a limit of 20 and 25 reports, the list holds 21
        // records and this reaches 25. PostBadBlockInfo shows the difference.
        ++m_bad_blk_found[d];
    }
    return 0;
}

bool BadBlockMgr::BadBlocksReadNotify() { return BaseBadBlockChecks(true); }

bool BadBlockMgr::BaseBadBlockChecks(bool block0_rule, u16* failed) {
    bool stop = false;
    if (failed) *failed = 0;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        // Printed socket numbers run against the index: index 0 is Skt4 and index 3 is Skt1.
        const u32 skt = SocketNumChange(d + 1);
        char text[100];
        text[0] = '\0';
        if (m_bad_blk_cnt[d] > m_blk_bad_max) {
            std::snprintf(text, sizeof text, "To many bad blocks on Skt%u, need:%u blocks",
                          (unsigned)skt, (unsigned)(m_bad_blk_cnt[d] + 1));
            // Cutting the count drops the extra record, so 21 records under a limit of 20 become
            // 20. A second run of these checks no longer sees the excess; m_bad_blk_found still
            // holds the full number.
            m_bad_blk_cnt[d] = m_blk_bad_max;
        } else {
            for (u32 i = 0; i < m_bad_blk_cnt[d]; ++i) {
                const u32 b = m_bad_blk_table[d][i].dwBadBlk;
                if (b == 0) {
                    // Block 0 is settled before the area test, so without block0_rule it passes
                    // even when the required-good area starts at 0.
                    if (!block0_rule) continue;
                    std::snprintf(text, sizeof text, "Block 0 is bad on Skt%u", (unsigned)skt);
                    break;
                }
                // The lower bound comes first so that the subtraction cannot wrap. Start 10 with
                // size 4 rejects blocks 10 to 13.
                if (b >= m_needed_good_blk_start && b - m_needed_good_blk_start < m_needed_good_blk_size) {
                    std::snprintf(text, sizeof text,
                                  "Bad block in Required good block area on Skt%u", (unsigned)skt);
                    break;
                }
            }
        }
        // The text doubles as the failure flag: empty means the DUT passed. Only the first fault
        // found for a DUT is reported.
        if (text[0] == '\0') continue;
        if (failed) *failed = (u16)(*failed | (1u << d));
        // A stop answer does not end the loop, so the remaining DUTs are still checked and failed
        // with their own text.
        if (FailDut(d, text)) stop = true;
    }
    return stop;
}

void BadBlockMgr::PostBadBlockInfo() {
    ++m_post_info_cnt;
    u32 most = 0;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        if (m_bad_blk_cnt[d] > most) most = m_bad_blk_cnt[d];
    // One buffer serves all sockets, so the longest list sets its size. Eight bytes hold a space,
    // up to six digits and a comma, and 60 are for the heading: 20 records give 220 bytes.
    const size_t bufLen = (size_t)most * 8 + 60;
    char* msg = static_cast<char*>(BBAlloc(bufLen, 1, "bad block summary", __LINE__, kFile));
    const u16 active = ActiveDUTMaskGet();

    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        std::memset(msg, 0, bufLen);
        size_t len = (size_t)std::snprintf(msg, bufLen, "Skt%u bad blocks= ",
                                           (unsigned)SocketNumChange(d + 1));
        char piece[48];
        if (!(active & (1u << d))) {
            std::snprintf(piece, sizeof piece, "<disabled> ");
        } else if (m_bad_blk_found[d] > m_bad_blk_cnt[d]) {
            std::snprintf(piece, sizeof piece, "<%2u> found(only %2u listed)",
                          (unsigned)m_bad_blk_found[d], (unsigned)m_bad_blk_cnt[d]);
        } else {
            std::snprintf(piece, sizeof piece, "<%2u>", (unsigned)m_bad_blk_found[d]);
        }
        std::snprintf(msg + len, bufLen - len, "%s", piece);
        len = std::strlen(msg);
        for (u32 i = 0; i < m_bad_blk_cnt[d]; ++i) {
            const int n = std::snprintf(piece, sizeof piece, " %u,",
                                        (unsigned)m_bad_blk_table[d][i].dwBadBlk);
            // The entry must fit as a whole (block numbers of any width).
            if (len + 6 >= bufLen || len + (size_t)n >= bufLen) {
                // Freed before the report, because the error unwinds past the free at the end of
                // the method.
                BBHeapFree(msg);
                ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: strlen(msg)+6 < buf_len");
            }
            // The extra byte copies the terminator, so msg is a complete string after each entry.
            std::memcpy(msg + len, piece, (size_t)n + 1);
            len += (size_t)n;
        }
        // This tests the buffer size, not the text length. Three records give 84 bytes and a
        // direct post; four give 92 and go through MgrLogMsg, which still posts a short text as
        // one line.
        if (bufLen > (size_t)kLogLineMax)
            MgrLogMsg(msg, (int)bufLen);
        else
            m_flash_api_p->EvtLogPost(msg);
    }
    BBHeapFree(msg);
}

void BadBlockMgr::MgrLogMsg(const char* text, int size) {
    if (!text) return;
    // A positive size bounds the search for the terminator. With size 0 or below the text must be
    // terminated, and it is posted whole, however long it is.
    const size_t n = size > 0 ? strnlen(text, (size_t)size) : std::strlen(text);
    char line[kLogLineMax + 1];
    if (size <= 0 || n <= (size_t)kLogLineMax) {
        if (n == 0 || text[n] == '\0') {
            m_flash_api_p->EvtLogPost(text);
        } else {
            // Not terminated within size: post the first n characters.
            char* copy = static_cast<char*>(BBAlloc(n + 1, 1, "log text", __LINE__, kFile));
            std::memcpy(copy, text, n);
            m_flash_api_p->EvtLogPost(copy);
            BBHeapFree(copy);
        }
        return;
    }
    size_t start = 0;
    for (;;) {
        if (n - start <= (size_t)kLogLineMax) {
            std::memcpy(line, text + start, n - start);
            line[n - start] = '\0';
            m_flash_api_p->EvtLogPost(line);
            return;
        }
        // Cut right after the last comma of the window, so no block number
        // is split; without one, the line is the single character at start.
        size_t end = start;
        // The search covers start + 1 to start + 84, so a line has at most 85 characters and fits
        // the buffer with its terminator. If the last comma of the first window is at index 82,
        // the first line takes 83 characters and the next starts at 83. Each round uses up at
        // least one character, so the loop ends.
        for (size_t i = start + kLogLineMax - 1; i > start; --i) {
            if (text[i] == ',') {
                end = i;
                break;
            }
        }
        const size_t len = end - start + 1;
        std::memcpy(line, text + start, len);
        line[len] = '\0';
        m_flash_api_p->EvtLogPost(line);
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------
// Page delivery, translation and conversion

u32 BadBlockMgr::NumWordsProgPerPageGet(u32 block, u32 page) {
    (void)block;
    (void)page;
    // The result is in device words, not bytes: 2048 + 64 = 2112 once Initialize has set
    // m_prog_spare, 2048 before that.
    return m_prog_spare ? m_page_size + m_spare_sz_words : m_page_size;
}

u32 BadBlockMgr::NumWordsReadPerPageGet(u32 block, u32 page) {
    // A virtual call, so a scheme that overrides only the programming count changes the read count
    // with it.
    return NumWordsProgPerPageGet(block, page);
}

void BadBlockMgr::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                              ImagePageInfo& info) {
    mode = DATA_MODE_COMMON;
    // A block equal to the larger count and a page equal to the pages per
    // block pass these tests; the image-size test still applies to them.
    if ((block > NumBlocksProgGet() && block > NumBlocksReadGet()) || page > m_pages_per_block)
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    const u64 pageIndex = (u64)block * m_pages_per_block + page;
    if (pageIndex >= (u64)m_img_blocks * m_pages_per_block)
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    // The image is laid out with spare bytes after every page, whatever m_prog_spare says. With 64
    // pages per block and 2112-byte pages, block 2 page 3 is page 131 at offset 276672.
    const u64 offset = pageIndex * m_page_sz_bytes;

    // The page must lie wholly inside the slice buffer, on both sides; the
    // offsets are 64-bit so both builds agree for any image size.
    const u64 bufAddr = ImagePageInfoBegAddr(info);
    if (!info.beg_data_p || !info.end_data_p || info.end_data_p < info.beg_data_p ||
        offset < bufAddr)
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    const u64 rel = offset - bufAddr;
    // end_data_p points at the last valid byte, hence the + 1.
    const u64 valid = (u64)(info.end_data_p - info.beg_data_p) + 1;
    // rel is compared first so that valid - rel cannot wrap. With 4096 valid bytes and rel 2048, a
    // 2112-byte page is refused because only 2048 bytes remain.
    if (rel >= valid || valid - rel < m_page_sz_bytes)
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);

    u8* p = info.beg_data_p + (size_t)rel;
    // All sockets share one pointer into the caller's slice. Nothing is copied, so the pointer is
    // good only while that buffer is, and a write through it changes the image data.
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = p;
}

void BadBlockMgr::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) {
    DATA_MODE_E mode;
    u8* pointers[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    // The qualified call bypasses overrides: a scheme that builds its own pages for programming
    // still gets the plain image page here unless it overrides this method as well. The mode is
    // dropped, since the base delivers the same page to every socket.
    BadBlockMgr::PageDataGet(block, page, mode, pointers, info);
    data = pointers[0];
}

void BadBlockMgr::MarkerOffsetOption(u32 offset, u16 line, const char* file) {
    u32 value = 0;
    if (m_flash_api_p->FeatureValueGet("Bad Block Marker Offset", &value) && value == 1) {
        if (m_page_size == 2048)
            m_bb_mark_offset = offset;
        else
            BBErrorReport(ERR_ALGO_FAIL, line, file, "Invalid setting for \"BB Marker Offset\"");
    }
}

u64 BadBlockMgr::SkipPhysical(int dut, u32 logical, u32 start) const {
    return BadBlockList::SkipTarget(m_bad_blk_table[dut], m_bad_blk_cnt[dut], logical, start);
}

void BadBlockMgr::BlockNumTranslate_Skip(u32 logical, u32* physical, u32 start) {
    u16 active = 0;
    bool activeRead = false;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        // Each DUT has its own list, so one logical block may land on different physical blocks.
        // With start 0 and bad blocks 3 and 5, logical 4 moves to 5 for block 3, then to 6 because
        // 5 is bad too.
        const u64 phys = SkipPhysical(d, logical, start);
        if (phys >= m_dev_blocks) {
            // The mask is fetched at most once per call, and only after some DUT has run past the
            // device end.
            if (!activeRead) {
                active = ActiveDUTMaskGet();
                activeRead = true;
            }
            // Running out of good blocks is fatal only for an active DUT; an inactive one just
            // receives a number outside the device.
            if (active & (1u << d)) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
        }
        // Saturating keeps the result out of range, where plain truncation would turn 0x100000002
        // into block 2.
        physical[d] = phys > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)phys;
    }
}

void BadBlockMgr::BBMgr_SwapEndian(u8* src, u32 len, u8* dst, u8 width) {
    // A null dst converts in place, width 0 means the device width and len 0 a whole page with its
    // spare bytes.
    if (!dst) dst = src;
    if (!src) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "wrong parameters 1\n");
    if (width == 0) width = (u8)(m_dev_word_size * 8);
    if (len == 0) len = m_page_sz_bytes;
    switch (width) {
        case 8:
            if (dst != src) std::memmove(dst, src, len);
            break;
        case 16:
            if (len % 2) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "wrong parameters A\n");
            for (u32 i = 0; i < len; i += 2) {
                // Both bytes are read before either is written, which is what makes the in-place
                // form work; the 32-bit case does the same with four.
                const u8 a = src[i], b = src[i + 1];
                dst[i] = b;
                dst[i + 1] = a;
            }
            break;
        case 32:
            if (len % 4) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "wrong parameters A\n");
            for (u32 i = 0; i < len; i += 4) {
                const u8 a = src[i], b = src[i + 1], c = src[i + 2], e = src[i + 3];
                // Reverses the whole unit: 11 22 33 44 becomes 44 33 22 11.
                dst[i] = e;
                dst[i + 1] = c;
                dst[i + 2] = b;
                dst[i + 3] = a;
            }
            break;
        default:
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "wrong parameters 2\n");
    }
}

void BadBlockMgr::SwapEndianBuff(u8* buf, u32 len) {
    for (u32 i = 0; i + 1 < len; i += 2) {
        const u8 t = buf[i];
        buf[i] = buf[i + 1];
        buf[i + 1] = t;
    }
}

void BadBlockMgr::BBTable_Flexmemcpy(u8* dst, u8* src, u32 words, u8 width) {
    if (width == 0) width = (u8)(m_dev_word_size * 8);
    if (words == 0) words = m_page_size + m_spare_sz_words;
    if (width == 16) {
        // words counts 16-bit units, so twice as many bytes are moved; memmove allows the two
        // buffers to overlap.
        std::memmove(dst, src, (size_t)words * 2);
    } else if (width == 8) {
        // Keeps the low byte of each big-endian unit: 00 A5 00 3C becomes A5 3C. The read index
        // stays ahead of the write index, so dst may equal src.
        for (u32 i = 0; i < words; ++i) dst[i] = src[2 * (size_t)i + 1];
    } else {
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "BBTable_Flexmemcpy Error\n");
    }
}

void BadBlockMgr::BBTable_Flexmemcpy(u8* dst, const u16* src, u32 words, u8 width) {
    CopyUnitsToDeviceBytes(dst, src, words, width, __LINE__, "BBTable_Flexmemcpy Error\n");
}

void BadBlockMgr::Flexmemcpy(u8* dst, const u16* src, u32 words, u8 width) {
    CopyUnitsToDeviceBytes(dst, src, words, width, __LINE__, "Flexmemcpy Error\n");
}

// line and err come from the public wrapper, so a report names the entry point that was called and
// not this shared body.
void BadBlockMgr::CopyUnitsToDeviceBytes(u8* dst, const u16* src, u32 words, u8 width, u16 line,
                                         const char* err) {
    if (width == 0) width = (u8)(m_dev_word_size * 8);
    if (words == 0) words = m_page_size + m_spare_sz_words;
    if (width == 16) {
        for (u32 i = 0; i < words; ++i) PutBE16(dst + 2 * (size_t)i, src[i]);
    } else if (width == 8) {
        // Only the low half survives on an 8-bit device: 0x12A5 is stored as A5.
        for (u32 i = 0; i < words; ++i) dst[i] = (u8)src[i];
    } else {
        BBErrorReport(ERR_ALGO_FAIL, line, kFile, err);
    }
}

// ---------------------------------------------------------------------------
// Option and host helpers

u32 BadBlockMgr::UserDataSizeCheck(u32 max_bytes) {
    const char* text = m_flash_api_p->HostParamStringGet(18);
    // A missing or non-numeric parameter gives 0, which neither test of the provided size rejects.
    const u32 provided = text ? (u32)std::strtoul(text, nullptr, 10) : 0;
    const char* what = nullptr;
    u32 a = 0, b = 0;
    if (m_user_data_max == 0) {
        if (provided > max_bytes) {
            what = "User data image size exceeds maximum available size";
            a = provided;
            b = max_bytes;
        }
    } else {
        // Both sizes are end minus start, so the end addresses count as exclusive. The tests form
        // a chain and only the first failure is reported: a window of 400 bytes with an image part
        // of 300 passes the second test, then fails the third if max_bytes is 350.
        const u32 w = m_die_end - m_die_start;
        const u32 img = m_die_img_end - m_die_img_start;
        if (provided > m_user_data_max) {
            what = "Whole user data image size exceeds whole maximum available size on the devic";
            a = provided;
            b = m_user_data_max;
        } else if (img > w) {
            what = "User data image size for the Die exceeds maximum available size on the Die";
            a = img;
            b = w;
        } else if (w > max_bytes) {
            what =
                "User data image size exceeds maximum available size on the Die for the "
                "requirement of the BadBlockScheme";
            a = w;
            b = max_bytes;
        }
    }
    // Still null when every test passed; otherwise a and b hold the two sizes that were compared,
    // for the message.
    if (what) {
        char msg[200];
        std::snprintf(msg, sizeof msg, "%s (%u bytes provided, %u bytes max)", what, (unsigned)a,
                      (unsigned)b);
        BBErrorReport(ERR_USER_DATA_SIZE, __LINE__, kFile, msg);
    }
    return provided;
}

int BadBlockMgr::SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file) {
    const int found = m_flash_api_p->FeatureValueGet(name, value);
    // Returns only when the option exists. A missing one is fatal here, so callers need no
    // default, unlike the optional lookups in Initialize.
    if (found) return found;
    char msg[160];
    std::snprintf(msg, sizeof msg, "Missing parameter: %s", name ? name : "");
    BBErrorReport(ERR_ALGO_FAIL, line, file, msg);
}

u32 BadBlockMgr::GetBadBlockTable(u32 dut, u32** table) {
    if (!table) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: pBBTable != NULL");
    if (dut > 3) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT < MAX_SOCKET_NUM");
    // Before Initialize there is nothing to copy: the count is 0 and the returned pointer may be
    // null.
    if (!m_bad_blk_scratch || !m_bad_blk_table[dut]) {
        *table = m_bad_blk_scratch;
        return 0;
    }
    // One scratch table serves all four DUTs, so each call overwrites the previous result and the
    // caller must neither keep nor free it. Entries past the returned count are 0, which is also a
    // valid block number, so the count alone tells where the list ends.
    std::memset(m_bad_blk_scratch, 0, (size_t)m_bad_blk_records * sizeof(u32));
    for (u32 i = 0; i < m_bad_blk_cnt[dut]; ++i) m_bad_blk_scratch[i] = m_bad_blk_table[dut][i].dwBadBlk;
    *table = m_bad_blk_scratch;
    return m_bad_blk_cnt[dut];
}
