#include "bbm_schemes/skip_partition/BBMgr_NC_L300_04.h"

#include <cstdio>

#include "bbm/BadBlockList.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(182, "NComputing L300 0.4", "..\\BBMgr_NC_L300_04", BBMgr_NC_L300_04)

using namespace PartitionCore;

BBMgr_NC_L300_04::BBMgr_NC_L300_04(BB_SCHEME_CTOR_ARGS)
    : QmpV21MapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n",
                      false) {}

BBMgr_NC_L300_04::~BBMgr_NC_L300_04() { ramlog_printf("BBMgr_NC_L300_04: dtor\n"); }

// "BB Mark position" is a word index on a 16-bit bus.
void BBMgr_NC_L300_04::Initialize() { InitializeV21(true); }

void BBMgr_NC_L300_04::CheckBlock7(u32 dut, u32 partition, void* self) {
    (void)partition;
    BBMgr_NC_L300_04* s = static_cast<BBMgr_NC_L300_04*>(self);
    if (!BadBlockList::Contains(s->m_bad_blk_table[dut], s->m_bad_blk_cnt[dut], 7)) return;
    char text[64];
    std::snprintf(text, sizeof text, "Block#7 is bad on DUT%d \n", (int)SocketNumChange(dut + 1));
    // The target cannot start without block 7; the other sockets go on
    // whatever the host answers.
    s->FailDut(dut, text);
}

void BBMgr_NC_L300_04::MapBlocks() {
    // Partitions 1 on: skipped inside each, candidates from the start less
    // the data offset; the block-7 check for each used one.
    MapRules rules;
    rules.first = 1;
    rules.offset_blks = m_data_offset_blks;
    rules.check = CheckBlock7;
    rules.ctx = this;
    MapPartitions(*this, m_block_map, Partitions(), m_part_bad_cnt[0], m_part_cnt, m_shortage_fmt,
                  kFile, rules);
    if (!IsPartitionUsed(0)) return;
    // Partition 0, block for block: logical block i on device block i less
    // the offset, a bad one left out; its last block keeps no block. Only
    // blocks of the device are named (the options are signed numbers).
    const s64 first = (s32)m_part_start[0] < 0 ? 0 : (s32)m_part_start[0];
    const s64 stop = (s32)m_part_end[0] < (s64)m_dev_blocks ? (s32)m_part_end[0] : (s64)m_dev_blocks;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        for (s64 i = first; i < stop; ++i) {
            const s64 phys = i - m_data_offset_blks;
            const bool bad = phys >= 0 && BadBlockList::Contains(m_bad_blk_table[d], m_bad_blk_cnt[d],
                                                                 (u32)phys);
            m_block_map[d][i] = phys < 0 || bad ? MAP_UNMAPPED : (u32)phys;
        }
    }
}
