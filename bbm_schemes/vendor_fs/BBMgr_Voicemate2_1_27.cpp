#include "bbm_schemes/vendor_fs/BBMgr_Voicemate2_1.h"

#include <cstdio>

BB_SCHEME_REGISTRATION(65, "Voicemate2", "..\\BBMgr_Voicemate2_1_27", BBMgr_Voicemate2_1)

namespace {
const char* const kLanguageCnt = "Voicemate2 - language cnt";
const u32 kSet80 = 0, kSet84 = 1;  // image blocks 80, 81 and 84, 85
}  // namespace

BBMgr_Voicemate2_1::BBMgr_Voicemate2_1(BB_SCHEME_CTOR_ARGS)
    : Voicemate2Core(BB_SCHEME_CTOR_PASS, "BBMgr_Voicemate2_1", kFile), m_LanguageCnt(0) {}

BBMgr_Voicemate2_1::~BBMgr_Voicemate2_1() {}

void BBMgr_Voicemate2_1::SetLayout() {
    SFValueGetPrivate(kLanguageCnt, &m_LanguageCnt, __LINE__, kFile);
    if (m_LanguageCnt != 4 && m_LanguageCnt != 5)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Parameter out of range: Voicemate2 - language cnt ");
    const u32 D = m_dev_blocks, area = kRegionBlocks * m_LanguageCnt;
    // The fixed areas need blocks 0 to 448 below the regions.
    if (D < area + 449) {
        char line[100];
        std::snprintf(line, sizeof line, "Voicemate2 layout of %u regions needs %u blocks, the device has %u",
                      (unsigned)m_LanguageCnt, (unsigned)(area + 449), (unsigned)D);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, line);
    }
    m_RegionStart = D - area;
    m_Regions = m_LanguageCnt;
    m_Sets[kSet80] = {0, 2, {80, 81}};
    m_Sets[kSet84] = {10, 2, {84, 85}};
    for (u32 m = 0; m < m_Regions; ++m) {
        const u32 b = m_RegionStart + kRegionBlocks * m;
        m_Sets[2 + m] = {20 + 30 * m, 6, {b, b + 1, b + 2, b + 3, b + 68, b + 69}};
    }
    m_SetCount = 2 + m_Regions;
    m_Slots = 20 + 30 * m_Regions;
}

void BBMgr_Voicemate2_1::FixedSlots(int d) {
    StoreAddress(d, 1, 65);
    StoreAddress(d, 22, 129);
    StoreAddress(d, 24, 385);
    StoreAddress(d, 26, 449);
}

void BBMgr_Voicemate2_1::DynamicSlots(int d) {
    u32* A = m_DynRegion[d];
    StoreAddress(d, 0, Search_Valid_Block(d, 1));
    A[0] = Search_Valid_Block(d, 65);
    StoreAddress(d, 2, A[0]);
    for (u32 k = 1; k < 8; ++k) {
        A[k] = Assign_Dynamic_Region(d, k == 1 ? A[0] + 1 : A[k - 1] + 2, 2);
        StoreAddress(d, 1 + 2 * k, A[k]);
        StoreAddress(d, 2 + 2 * k, A[k] + 2);
    }
    A[8] = Assign_Dynamic_Region(d, A[7] + 2, 4);
    StoreAddress(d, 17, A[8]);
    StoreAddress(d, 18, A[8] + 4);
    A[9] = Assign_Dynamic_Region(d, A[8] + 4, 4);
    StoreAddress(d, 19, A[9]);
    StoreAddress(d, 20, A[9] + 4);
    StoreAddress(d, 21, A[9] + 4);
    StoreAddress(d, 23, Search_Valid_Block(d, 129));
    StoreAddress(d, 25, Search_Valid_Block(d, 385));
}

void BBMgr_Voicemate2_1::FixedTranslate(u32 L, u32* physical) {
    if (L == 0) {
        SkipTranslate(0, physical, 0);
        return;
    }
    const u32 S = m_RegionStart;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const u32* A = m_DynRegion[d];
        u32& p = physical[d];
        if (L <= 64)
            p = SkipClamped(d, L, 1, 64);
        else if (L == 65)
            p = A[0];
        else if (L <= 79)
            p = A[(L - 64) / 2] + (L - 64) % 2;
        else if (L <= 83)
            p = A[8] + (L - 80);
        else if (L <= 87)
            p = A[9] + (L - 84);
        else if (L <= 128)
            p = 128;
        else if (L <= 384)
            p = SkipClamped(d, L, 129, 384);
        else if (L <= 448)
            p = SkipClamped(d, L, 385, 448);
        else
            p = SkipClamped(d, L, 449, S - 1);
    }
}

void BBMgr_Voicemate2_1::RetargetFixed() {
    u32 t8[MAX_SOCKET_NUM], t9[MAX_SOCKET_NUM];
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        t8[d] = m_DynRegion[d][8] + 2;
        t9[d] = m_DynRegion[d][9] + 2;
    }
    Retarget(kSet80, 0, 1, t8);
    Retarget(kSet84, 0, 1, t9);
}
