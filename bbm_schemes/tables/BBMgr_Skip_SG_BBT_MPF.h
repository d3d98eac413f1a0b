// Scheme "Skip_SG_BBT_MPF" (id 244): the image in up to 16 partitions
// ("QMP Partition N Start" / "End" / "Length" / "Attribute"), skipping
// each socket's bad blocks inside each partition, and the SG two-bit table
// (SgBbtCore) on the two highest good blocks of each device.
#pragma once

#include "bbm_schemes/tables/SgBbtCore.h"

class BBMgr_SG_BBT_MPF : public SgBbtCore {
public:
    enum : u32 { MPF_MAX_PARTS = 16 };

    BBMgr_SG_BBT_MPF(BB_SCHEME_CTOR_ARGS);
    ~BBMgr_SG_BBT_MPF() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The base set-up, the partitions with the checks of the table
    // partition schemes, the selection of the partitions' data and the
    // table blocks, the maps and the work space.
    void Initialize() override;

    bool IsPartitionUsed(u32 p) const { return m_PartStart[p] != PartitionCore::PART_UNUSED; }

    u32 m_PartStart[MPF_MAX_PARTS];
    u32 m_PartEnd[MPF_MAX_PARTS];
    u32 m_PartLength[MPF_MAX_PARTS];
    u32 m_PartSize[MPF_MAX_PARTS];
    u32 m_PartAttribute[MPF_MAX_PARTS];  // read, not used
    u32 m_PartBadCnt[MAX_SOCKET_NUM][MPF_MAX_PARTS];

protected:
    void MapImage() override;

private:
    PartitionCore::PartitionArrays Parts();
};
