#include "bbm_schemes/skip_partition/BBMgr_Skip_BBMark.h"

#include "bbm_schemes/common/PartitionCore.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(60, "Skip with Specail Bad Block Mark", "..\\BBMgr_Skip_BBMark",
                       BBMgr_Skip_BBMark)

using namespace PartitionCore;

BBMgr_Skip_BBMark::BBMgr_Skip_BBMark(BB_SCHEME_CTOR_ARGS)
    : SkipCore(BB_SCHEME_CTOR_PASS) {}

BBMgr_Skip_BBMark::~BBMgr_Skip_BBMark() {
    ramlog_printf("BBMgr_Skip_BBMark: dtor\n");
}

void BBMgr_Skip_BBMark::Initialize() {
    BadBlockMgr::Initialize();
    // The array of the first set-up stays, whatever the options say now.
    if (m_bb_mark_array) return;
    FlashProgAPI* host = m_flash_api_p;
    u32 offset = 0;
    SFValueGetPrivate("Bad Block Marker Offset", &offset, __LINE__, kFile);
    u32 masks = 0;
    if (!host->FeatureValueGet("Bad Block Mark Masks", &masks)) masks = 0;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    // The offset names a spare unit before the end code.
    CheckMarkIndex(host, MARK_CODES, m_spare_sz_words, offset, "Bad Block Marker Offset", kFile);

    u16* a = NewMarkArray(host, MARK_CODES, kFile);
    m_bb_mark_array.Hold(host, a);
    if (m_dev_word_size == 1) {
        // The low byte of spare bytes 0, 5 and the offset's.
        a[0] = 3;
        a[5] = 3;
        a[offset] = 3;
        return;
    }
    // A 16-bit bus: the whole word, or the byte the mask option names; an
    // offset among units 1 to 4 tests nothing there.
    const u16 code = masks == 0 ? 1 : masks == 1 ? 3 : masks == 2 ? 5 : 0;
    if (code) {
        a[0] = code;
        a[5] = code;
        a[offset] = code;
    }
    for (u32 i = 1; i <= 4; ++i) a[i] = 0;
}
