#include "bbm_schemes/skip_partition/BBMgr_Skip_RGB.h"

#include "bbm_schemes/common/PartitionCore.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(94, "Skip with Required Good Blocks", "..\\BBMgr_Skip_RGB", BBMgr_Skip_RGB)

namespace {
const char kLargePageOnly[] = "Only Large page devices supportted by this BBM now";
}  // namespace

RequiredGoodSkip::RequiredGoodSkip(BB_SCHEME_CTOR_ARGS, const char* file, const char* report_name)
    : SkipCore(BB_SCHEME_CTOR_PASS),
      m_rgb_start(0),
      m_rgb_count(0),
      m_file(file),
      m_report_name(report_name) {}

void RequiredGoodSkip::Initialize() {
    ramlog_printf("BBMgr_PalmMP::Initialize ()\n");
    BadBlockMgr::Initialize();
    if (m_spare_sz_words != 64) BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file, kLargePageOnly);
    ReadArea();
    if (m_bb_mark_array) return;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file, "device data width specified niether 16 nor 8!?");
    // All codes 0 and the end code last (entry 63).
    m_bb_mark_array.Hold(m_flash_api_p, PartitionCore::NewMarkArray(m_flash_api_p, m_spare_sz_words, m_file));
    if (m_dev_word_size == 1)
        ByteMarks(m_bb_mark_array);
    else
        m_bb_mark_array[0] = 1;  // the whole of spare word 0
}

int RequiredGoodSkip::ReportBadBlock(u16 dut_mask, u32 block) {
    if (!m_init_flag) BBErrorReport(ERR_ASSERT, __LINE__, m_file, "not intialized");
    // The base Initialize refused an area past the device end, so the
    // compare by subtraction is exact.
    if (block < m_rgb_start || block - m_rgb_start >= m_rgb_count)
        return BadBlockMgr::ReportBadBlock(dut_mask, block);
    // Inside the area: each DUT fails at once and the block is not listed.
    int stop = 0;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!(dut_mask & (1u << d))) continue;
        ramlog_printf("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n",
                      m_report_name, (int)block, (int)m_rgb_start, (int)(m_rgb_start + m_rgb_count - 1));
        // Reported at page 2048 of the block (block x 4096 + 2048), value 0.
        if (FailDut((u32)d, nullptr, 0, block * 4096u + 2048u)) stop = 1;
    }
    return stop;
}

BBMgr_Skip_RGB::BBMgr_Skip_RGB(BB_SCHEME_CTOR_ARGS)
    : RequiredGoodSkip(BB_SCHEME_CTOR_PASS, kFile, "BBMgr_Skip_RGB") {}

BBMgr_Skip_RGB::~BBMgr_Skip_RGB() { ramlog_printf("BBMgr_Skip_RGB: dtor\n"); }

void BBMgr_Skip_RGB::ReadArea() {
    FlashProgAPI* host = m_flash_api_p;
    if (!host->FeatureValueGet(m_spec_func_needed_good_blk_start, &m_rgb_start))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "Missed Special Feature 'Required good block area: Start block'");
    if (!host->FeatureValueGet(m_spec_func_needed_good_blk_size, &m_rgb_count))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "Missed Special Feature 'Required good block area: Number of blocks'");
    ramlog_printf("RequiredGood Block start=#%d, Number of Required good block=#%d\n", (int)m_rgb_start,
                  (int)m_rgb_count);
}

void BBMgr_Skip_RGB::ByteMarks(u16* array) { array[5] = 3; }
