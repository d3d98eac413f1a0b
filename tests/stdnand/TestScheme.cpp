/*
 * Provides a bad-block scheme whose answers are set by a test and whose calls are recorded for it.
 * Everything passes through one configuration object: the test fills it through TestScheme(), the
 * scheme reads it at each call, and notices, table pages and check results are written back into
 * it. Overrides that need normal behaviour as well forward to the base class. The object lives as
 * long as the program and nothing here clears it, so settings and records carry over until a test
 * resets them.
 */
#include "tests/stdnand/TestScheme.h"

#include <cstring>

#include "FlashProgAPI.h"

namespace {

TestSchemeConfig g_cfg;

class BBMgr_Test : public BBMgr_Skip {
public:
    explicit BBMgr_Test(BB_SCHEME_CTOR_ARGS) : BBMgr_Skip(BB_SCHEME_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The call is counted before the error is raised, so a failed set-up counts as well.
    void Initialize() override {
        g_cfg.initializeCalls++;
        if (g_cfg.throwInInitialize) m_flash_api_p->ErrorReport(ERR_ALGO_FAIL, __LINE__, "test scheme", "scheme set-up");
        BBMgr_Skip::Initialize();
    }
    // A block listed in the map gets its four physical numbers from there, one per socket; any
    // other block follows the base class.
    void BlockNumTranslate(u32 logical, u32* physical) override {
        auto it = g_cfg.translate.find(logical);
        if (it != g_cfg.translate.end()) {
            for (int k = 0; k < 4; k++) physical[k] = it->second[k];
            return;
        }
        BBMgr_Skip::BlockNumTranslate(logical, physical);
    }
    u32 GetBadBlockMarkOffset() override { return g_cfg.markOffset; }
    bool HasSpecialBBmark() override { return g_cfg.hasSpecialMark; }
    SpecialBBmarkArray GetSpecialBBmark() override { return g_cfg.specialMark; }
    u32 QueryExpOnChipECCState(int) override { return g_cfg.onChipEccMask; }
    bool EraseBadBlockBeforeFillWithZeros() override { return g_cfg.eraseBeforeFill; }
    int FillBadBlocksWithZeros() override { return g_cfg.fillWithZeros; }
    bool NeedBBMStyleErase() override { return g_cfg.bbmErase; }
    bool BBMDisturbBlankCheck() override { return g_cfg.disturbBlankCheck; }
    u32 GetNumBlocksPreProg() override { return (u32)g_cfg.preProg.size(); }
    // An index past the list returns -1 and leaves physical untouched. Otherwise the first half of
    // the entry is the return value and the second gives the four block numbers.
    int GetPreProgBlock(u32 index, u32* physical) override {
        if (index >= g_cfg.preProg.size()) return -1;
        for (int k = 0; k < 4; k++) physical[k] = g_cfg.preProg[index].second;
        return (int)g_cfg.preProg[index].first;
    }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        if (!g_cfg.perDut) return;
        // A negative perDutOnlyPage applies the per-socket data to every page.
        if (g_cfg.perDutOnlyPage >= 0 && page != (u32)g_cfg.perDutOnlyPage) return;
        // Per-DUT copies of the image page, or the scheme's own page per DUT.
        mode = DATA_MODE_PER_DUT;
        // Kept because data[0] is replaced in the first pass of the loop and is null when nullDut
        // is 0; the later sockets still copy from the image.
        u8* const image = data[0];
        for (int k = 0; k < 4; k++) {
            if (g_cfg.perDutOwnData) {
                m_pages[k].resize(m_page_sz_bytes);
                // The sum is cut to a byte. Block 1, page 2, socket 1 starts at 7 + 6 + 64 = 77,
                // and each socket is offset by 0x40 from the one before.
                for (u32 i = 0; i < m_page_sz_bytes; i++) m_pages[k][i] = (u8)(block * 7 + page * 3 + k * 0x40 + i);
                // Built in place: the first socket's page over the slice's page.
                if (k == 0) std::memcpy(data[0], m_pages[0].data(), m_page_sz_bytes);
            } else {
                m_pages[k].assign(image, image + m_page_sz_bytes);
            }
            // The pointers lead into m_pages, so they hold this page's data only until the next
            // per-DUT call refills the buffers.
            data[k] = (k == g_cfg.nullDut) ? nullptr : m_pages[k].data();
        }
    }

    void NewDevicesNotify() override {
        g_cfg.notices.push_back("NewDevicesNotify");
        BBMgr_Skip::NewDevicesNotify();
    }
    // Recorded before forwarding, as in the other notices, so the list follows the order of the
    // calls. Sockets 3 and block 17 give "ReportBadBlock 3 17".
    int ReportBadBlock(u16 duts, u32 block) override {
        g_cfg.notices.push_back("ReportBadBlock " + std::to_string(duts) + " " + std::to_string(block));
        return BBMgr_Skip::ReportBadBlock(duts, block);
    }
    int ReportBackBadBlock(u8* table) override {
        g_cfg.notices.push_back("ReportBackBadBlock");
        return BBMgr_Skip::ReportBackBadBlock(table);
    }
    void PostBadBlockInfo() override {
        g_cfg.notices.push_back("PostBadBlockInfo");
        BBMgr_Skip::PostBadBlockInfo();
    }
    bool BadBlocksReadNotify() override {
        g_cfg.notices.push_back("BadBlocksReadNotify");
        return BBMgr_Skip::BadBlocksReadNotify();
    }
    int GetBlocksToMarkBad(int* count, u32** blocks, u8* page, int* pages) override {
        g_cfg.notices.push_back("GetBlocksToMarkBad");
        // Result 2 returns before any output is written, so the caller's counts and pointers keep
        // their old values.
        if (g_cfg.markBadResult == 2) return 2;
        for (int k = 0; k < 4; k++) {
            // The caller gets pointers into this copy, which stay valid until the clean-up call or
            // the next request. An empty list gives count 0 and a null pointer.
            m_markBad[k] = g_cfg.markBad[k];
            count[k] = (int)m_markBad[k].size();
            blocks[k] = m_markBad[k].empty() ? nullptr : m_markBad[k].data();
        }
        std::memset(page, g_cfg.markFill, m_page_sz_bytes);
        *pages = g_cfg.markPages;
        return g_cfg.markBadResult;
    }
    void CleanUpGetBlocksToMarkBad(int* count, u32** blocks) override {
        for (int k = 0; k < 4; k++) {
            count[k] = 0;
            blocks[k] = nullptr;
            m_markBad[k].clear();
        }
    }

    int BB_QueryStyle() override { return g_cfg.style; }
    int BB_TableGetNumPages() override { return g_cfg.tablePages; }
    // The table is taken to lie in block 0, with index n at page n.
    int BB_TableQueryPage(int index, int& block, int& page) override {
        block = 0;
        page = index;
        return 1;
    }
    int BB_TableAnalyzeResult(int, u16** data) override {
        // Copies the words, as the record must outlast the caller's buffers. Each call appends one
        // page per socket.
        for (int k = 0; k < 4; k++) g_cfg.tableRead[k].emplace_back(data[k], data[k] + m_page_sz_words);
        return 1;
    }
    int BB_MarkGetNumPages(int) override { return g_cfg.checkPages; }
    int BB_MarkQueryPage(int index, int, int& page, u16* data, u16* mask) override {
        page = index;
        for (u32 w = 0; w < m_page_sz_words; w++) {
            data[w] = 0xFFFF;
            mask[w] = 0;
        }
        return 1;
    }
    int BB_MarkAnalyzePageResult(int, int block, u16* result) override {
        // Keyed by block, so a later result for the same block replaces the earlier one.
        g_cfg.checkResults[block].assign(result, result + m_page_sz_words);
        return 0;
    }
    int BB_GetBadBlockInfo(u8* table) override {
        if (!g_cfg.tableInfoOk) return 0;
        // Page-check style: a block whose checked page is not erased is bad.
        for (const auto& r : g_cfg.checkResults) {
            u8 m = 0;
            // Gathers the bits set in any word of the page and keeps the low four: words 0x0001
            // and 0x0002 give 3. Table entries of blocks without a check result are not touched.
            for (u16 v : r.second) m |= (u8)v;
            table[r.first] = m & 0x0F;
        }
        return 1;
    }

private:
    std::vector<u8> m_pages[4];
    std::vector<u32> m_markBad[4];
};

}  // namespace

TestSchemeConfig& TestScheme() { return g_cfg; }

// The class is in an unnamed namespace, so it has to be registered from this source file.
BB_SCHEME_REGISTRATION(kTestSchemeId, "Test scheme", "..\\BBMgr_Test", BBMgr_Test)
