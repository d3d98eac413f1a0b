#include "bbm_schemes/vendor_fs/BBMgr_Voicemate2.h"

#include <cstdio>

BB_SCHEME_REGISTRATION(51, "Voicemate2", "..\\BBMgr_Voicemate2", BBMgr_Voicemate2)

namespace {
const u32 kAreaBlocks = 1524;  // regions and tail area at the device end
const u32 kTail = 330;
const u32 kSet79 = 0;  // image blocks 79 and 80
}  // namespace

BBMgr_Voicemate2::BBMgr_Voicemate2(BB_SCHEME_CTOR_ARGS)
    : Voicemate2Core(BB_SCHEME_CTOR_PASS, "BBMgr_Voicemate2", kFile) {}

BBMgr_Voicemate2::~BBMgr_Voicemate2() {}

void BBMgr_Voicemate2::SetLayout() {
    const u32 D = m_dev_blocks;
    // The fixed areas need blocks 0 to 512 below the regions.
    if (D < kAreaBlocks + 513) {
        char line[100];
        std::snprintf(line, sizeof line, "Voicemate2 layout needs %u blocks, the device has %u",
                      (unsigned)(kAreaBlocks + 513), (unsigned)D);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, line);
    }
    m_RegionStart = D - kAreaBlocks;
    m_Regions = 3;
    m_Sets[kSet79] = {90, 2, {79, 80}};
    for (u32 m = 0; m < 3; ++m) {
        const u32 b = m_RegionStart + kRegionBlocks * m;
        m_Sets[1 + m] = {30 * m, 6, {b, b + 1, b + 2, b + 3, b + 68, b + 69}};
    }
    m_SetCount = 4;
    m_Slots = 100;
}

void BBMgr_Voicemate2::FixedSlots(int d) {
    StoreAddress(d, 1, 65);
    StoreAddress(d, 19, 193);
    StoreAddress(d, 21, 449);
    StoreAddress(d, 23, 513);
    StoreAddress(d, 24, m_dev_blocks - kTail);
    StoreAddress(d, 25, m_dev_blocks);
}

void BBMgr_Voicemate2::DynamicSlots(int d) {
    u32* A = m_DynRegion[d];
    StoreAddress(d, 0, Search_Valid_Block(d, 1));
    for (u32 k = 0; k < 7; ++k) {
        A[k] = Assign_Dynamic_Region(d, k == 0 ? 65 : A[k - 1] + 2, 2);
        StoreAddress(d, 2 + 2 * k, A[k]);
        StoreAddress(d, 3 + 2 * k, A[k] + 2);
    }
    A[7] = Assign_Dynamic_Region(d, A[6] + 2, 3);
    StoreAddress(d, 16, A[7]);
    StoreAddress(d, 17, A[7] + 3);
    StoreAddress(d, 18, A[7] + 3);
    StoreAddress(d, 20, Search_Valid_Block(d, 193));
    StoreAddress(d, 22, Search_Valid_Block(d, 449));
}

void BBMgr_Voicemate2::FixedTranslate(u32 L, u32* physical) {
    if (L == 0) {
        SkipTranslate(0, physical, 0);
        return;
    }
    const u32 D = m_dev_blocks, S = m_RegionStart;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const u32* A = m_DynRegion[d];
        u32& p = physical[d];
        if (L <= 64)
            p = SkipClamped(d, L, 1, 64);
        else if (L <= 78)
            p = A[(L - 65) / 2] + (L - 65) % 2;
        else if (L <= 81)
            p = A[7] + (L - 79);
        else if (L <= 192)
            p = 192;
        else if (L <= 448)
            p = SkipClamped(d, L, 193, 448);
        else if (L <= 512)
            p = SkipClamped(d, L, 449, 512);
        else if (L < S)
            p = SkipClamped(d, L, 513, S - 1);
        else
            p = SkipClamped(d, L, D - kTail, D - 1);
    }
}

void BBMgr_Voicemate2::RetargetFixed() {
    u32 target[MAX_SOCKET_NUM];
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) target[d] = m_DynRegion[d][7] + 2;
    Retarget(kSet79, 0, 1, target);
}
