// Skip schemes for large-page devices (64 spare words per page) with an
// area of blocks that must be good: a bad block reported inside it fails
// its DUT at once and is not listed. "Skip_Inventec" keeps blocks 0 to 9,
// "Skip with Required Good Blocks" the area its options give. Both place
// the image by plain skipping from block 0 and build a mark array that
// they hand out but do not claim (HasSpecialBBmark stays false).
#pragma once

#include "bbm/SkipCore.h"
#include "bbm_schemes/common/PartitionCore.h"

// What schemes 88 and 94 share.
class RequiredGoodSkip : public SkipCore {
public:
    void Initialize() override;
    // The area check, then the base listing.
    int ReportBadBlock(u16 dut_mask, u32 block) override;
    SpecialBBmarkArray GetSpecialBBmark() override { return m_bb_mark_array; }

    u32 m_rgb_start;
    u32 m_rgb_count;
    // m_spare_sz_words codes in host memory, built by the first Initialize.
    PartitionCore::MarkArray m_bb_mark_array;

protected:
    // file: the scheme's file name in error reports; report_name: the class
    // named in the debug line of a bad block inside the area.
    RequiredGoodSkip(BB_SCHEME_CTOR_ARGS, const char* file, const char* report_name);
    // Sets m_rgb_start and m_rgb_count.
    virtual void ReadArea() = 0;
    // The mark codes of an 8-bit device.
    virtual void ByteMarks(u16* array) = 0;

    const char* m_file;
    const char* m_report_name;
};

class BBMgr_Skip_Inventec : public RequiredGoodSkip {
public:
    BBMgr_Skip_Inventec(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_Inventec() override;

protected:
    void ReadArea() override;
    void ByteMarks(u16* array) override;
};

class BBMgr_Skip_RGB : public RequiredGoodSkip {
public:
    BBMgr_Skip_RGB(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_RGB() override;

protected:
    void ReadArea() override;
    void ByteMarks(u16* array) override;
};
