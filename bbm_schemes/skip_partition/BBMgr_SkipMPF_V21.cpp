#include "bbm_schemes/skip_partition/BBMgr_SkipMPF_V21.h"

#include "bbm/BadBlockList.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(215, "Skip with Partition V21 style", "..\\BBMgr_Skip_Partition_V21",
                       BBMgr_SkipMPF_V21)

using namespace PartitionCore;

namespace {

constexpr u32 kSpecialStartDefault = 509;
constexpr u32 kSpecialEndDefault = 3708;

// Partition j of one DUT: inside the special range (when the partition
// holds all of it) logical blocks k, k + 1 go to the first pair of
// unlisted neighbouring blocks m, m + 1 at or after the candidate; elsewhere
// each logical block goes to the next unlisted block.
void PlacePairs(u32* map, u32 j, u32 start, u32 end, const BadBlockMgr::BadBlkTable* list,
                u32 listed, void* ctx) {
    (void)j;
    const BBMgr_SkipMPF_V21* s = static_cast<const BBMgr_SkipMPF_V21*>(ctx);
    const u32 dev = s->m_dev_blocks;
    const bool pairs = start <= s->m_special_start && s->m_special_end <= end;
    auto bad = [&](u64 b) { return b <= 0xFFFFFFFFu && BadBlockList::Contains(list, listed, (u32)b); };
    u64 m = start;
    for (u64 k = start; k <= end;) {
        if (pairs && s->m_special_start <= k && k <= s->m_special_end) {
            while (bad(m) || bad(m + 1)) m += 2;
            map[k] = (u32)m;
            if (k + 1 < dev) map[k + 1] = (u32)(m + 1);
            k += 2;
            m += 2;
        } else {
            while (bad(m)) ++m;
            map[k] = (u32)m;
            ++k;
            ++m;
        }
    }
}

}  // namespace

BBMgr_SkipMPF_V21::BBMgr_SkipMPF_V21(BB_SCHEME_CTOR_ARGS)
    : SmpMapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n"),
      m_special_start(kSpecialStartDefault),
      m_special_end(kSpecialEndDefault) {}

BBMgr_SkipMPF_V21::~BBMgr_SkipMPF_V21() {
    ramlog_printf("BBMgr_SkipMPF_V21: dtor\n");
}

void BBMgr_SkipMPF_V21::Initialize() {
    BadBlockMgr::Initialize();
    m_special_start = kSpecialStartDefault;
    m_special_end = kSpecialEndDefault;
    u32 v = 0;
    if (m_flash_api_p->FeatureValueGet("SWP: Special Range Start Block", &v)) m_special_start = v;
    if (m_flash_api_p->FeatureValueGet("SWP: Special Range End Block", &v)) m_special_end = v;
    if (((m_special_end - m_special_start + 1) & 1) != 0)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "The special Range must have even number of blocks!");
    ReadSmpLayout();
    CheckSmpLayout();
    SelectDataAndBuildMarks();
}

void BBMgr_SkipMPF_V21::MapBlocks() {
    MapRules rules;
    rules.mapper = PlacePairs;
    rules.ctx = this;
    rules.fail_spill = true;
    MapPartitions(*this, m_block_map, Partitions(), &m_part_bad_cnt[0][0], NUM_PARTITIONS,
                  m_shortage_fmt, m_file, rules);
}
