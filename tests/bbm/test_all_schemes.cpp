// Every scheme linked into this binary (the base schemes and, when built,
// the scheme libraries): a known unique id, its display name verbatim, a
// file name text, a factory, and the listing order of the full system.
#include <cstring>
#include <map>

#include "BbmTestUtil.h"

namespace {

struct Known {
    int id;
    const char* name;
};
// The full system's registrations, in listing order.
const Known kKnown[] = {
    {0, "None"},
    {1, "Skip Bad Blocks"},
    {53, "Techsonic Mode4 style"},
    {72, "Techsonic Mode5 style"},
    {11, "File System style"},
    {33, "Samsung GBBM2"},
    {28, "Samsung GBBM2_UPCB"},
    {39, "Skip PalmOne"},
    {51, "Voicemate2"},
    {60, "Skip with Specail Bad Block Mark"},
    {16, "Samsung Windows CE style"},
    {21, "1000 Logical Block Skip"},
    {54, "1000 Logical Block Skip 2.0"},
    {65, "Voicemate2"},
    {66, "Skip with Partition style"},
    {6, "Qualcomm MSM6100 style"},
    {26, "Qualcomm Multiple Partition style"},
    {9, "Qualcomm MSM6100 EFS style"},
    {88, "Skip_Inventec"},
    {84, "Skip with DPS"},
    {93, "Palm MultiPartition"},
    {94, "Skip with Required Good Blocks"},
    {116, "Generic Multiple Partition"},
    {114, "X-Loader Skip"},
    {115, "Qualcomm Multiple Partition v2.1"},
    {98, "Skip Bad Blocks for MLC"},
    {95, "GBBM v2.2 for SMD Image Format"},
    {107, "Skip Bad Blocks within PrivateArea"},
    {108, "Monahans BBM"},
    {112, "AMAX GBBM v2.2"},
    {120, "Skip with Partition style"},
    {111, "Samsung PocketMory Filesystem"},
    {76, "Datalight FlashFX Pro 3.0"},
    {105, "Marvell File System"},
    {99, "MTK File Trans format"},
    {127, "PAN No Map style"},
    {129, "NFC MPF"},
    {134, "Skip_MX31"},
    {23, "Thales Navigation Skip"},
    {56, "Qualcomm MSM6280 EFS style"},
    {138, "Skip bad blocks MLC2"},
    {176, "Skip bad blocks MLC4"},
    {186, "Skip bad blocks MLC5"},
    {140, "BBM_ReadBack"},
    {141, "TI X-Loader and FFX3.0"},
    {142, "FlashFX Pro 3.0 with MarvelECC"},
    {149, "Skip with Partition style"},
    {150, "Magellan Navigation large blocks"},
    {43, "Qualcomm MSM EFS Skip"},
    {152, "BBM ICERA"},
    {136, "Infinion Multiple Partitions style"},
    {153, "Multiple Parition Skip for MLC"},
    {139, "Skip bad blocks MLC3"},
    {156, "Mixed style Multiple Partition"},
    {157, "MTK NAND FDM 4.5"},
    {160, "Multi-Partition w NFC an BBT"},
    {77, "Samsung GBBM2.2 For PIA File"},
    {166, "Skip HCC EFFS"},
    {173, "Generic MPF NFC_IMX_ECC & BBT"},
    {174, "Motorola NAND"},
    {146, "EMP File System for SDKR2A"},
    {181, "Skip with Atmel BBM Largepage"},
    {86, "BroadCom XOR Remapping"},
    {177, "Skip_MX51"},
    {197, "Skip_iMX51_2Kpage"},
    {184, "Multiple Partition Uboot"},
    {183, "Skip in Partitions with Table"},
    {190, "Harman Multiple Partition style"},
    {192, "Skip With Monahans ECC"},
    {201, "Monahans with AtmelECC"},
    {206, "Datalight FlashFX Pro 3.3"},
    {203, "Mixed style Multiple Partition"},
    {208, "FlashFX Pro 3.3 with BCM5892"},
    {209, "Block 0 Only"},
    {172, "XSR with ADI solution"},
    {178, "MTK WCT/SE2/CS5 Style"},
    {148, "WSP NAND Training"},
    {210, "Datalight FlashFX Pro 4.1"},
    {212, "FlashFX Pro 4.1 with OMAP"},
    {213, "MTK_MTD_MP"},
    {214, "MTK_MTD_MP"},
    {215, "Skip with Partition V21 style"},
    {217, "Qualcomm Multiple Partition style"},
    {169, "PAN No Map Config style"},
    {220, "Generic MPF NFC BBT ECC"},
    {219, "QMP with Special BB Mark"},
    {182, "NComputing L300 0.4"},
    {222, "Lexmark RBA style"},
    {221, "Harman Multiple Partition V2 style"},
    {225, "Boot Rom"},
    {227, "Skip_SG_BBT"},
    {230, "Monahans with InternalECC"},
    {233, "Monahans with InternalECC V2"},
    {185, "MTK WCT/SE2/CS5 Style V306"},
    {232, "MTK WCT/SE2/CS5 Style V310"},
    {236, "Monahans_FX41_MIX"},
    {237, "Skip MPF BTSS"},
    {231, "QMP with BRCM ECC"},
    {238, "MTK Android Nand Writer 6516"},
    {240, "BBM ICERA 4bit ECC"},
    {242, "Skip With ReedSolomonECC"},
    {243, "Multi bad block scheme multi partition style"},
    {118, "Pantech Bad Block Management"},
    {244, "Skip_SG_BBT_MPF"},
    {218, "HYUNDAI"},
    {247, "Skip BBT"},
    {248, "Monahans with BCH ECC"},
    {251, "Skip BCH24-EC"},
    {249, "Multi bad block scheme multi partition style"},
    {234, "MPF MECC"},
    {254, "Skip with Check image ECC"},
    {257, "MPF IECC"},
    {252, "Generic MPF NFC IMX25 BBT"},
    {250, "HUMAX UBI Style"},
    {259, "Skip with mixed ECC"},
    {261, "Skip ECC BL"},
    {262, "Samsung GBBM2 XSR"},
    {263, "Datalight FlashFX Tera"},
    {266, "QMP v2.1 Enhance"},
    {267, "Skip Avaya"},
    {270, "Generic MPF IMX27 BBT"},
    {275, "RBALGE25"},
    {163, "ADI With HiFFS System"},
    {278, "Skip With 3 ByteECC"},
    {277, "RBALGE14"},
    {279, "Qualcomm V2.1 FlashFXPro 4"},
    {280, "RBALGE22"},
    {281, "Generic MPF NFC IMX28 BBT"},
};

class AllSchemes : public BbmTest {};

TEST_F(AllSchemes, EveryRegistrationIsKnownAndInListingOrder) {
    std::map<int, int> rank;
    for (int i = 0; i < (int)(sizeof kKnown / sizeof kKnown[0]); ++i) rank[kKnown[i].id] = i;
    ASSERT_EQ(128u, rank.size());

    int last = -1;
    std::map<int, int> seen;
    for (int i = 0; i < BadBlockMgr::NumBBSchemes(); ++i) {
        int id = -1;
        const char* name = nullptr;
        const char* file = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBSchemeAt(i, &id, &name, &file)) << i;
        SCOPED_TRACE(testing::Message() << "id " << id);
        ASSERT_EQ(1u, rank.count(id)) << "unknown id";
        EXPECT_EQ(0u, seen.count(id)) << "registered twice";
        seen[id] = i;
        EXPECT_STREQ(kKnown[rank[id]].name, name);
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(0, std::strncmp(file, "..\\", 3)) << file;
        EXPECT_GT(rank[id], last);
        last = rank[id];
        BadBlockMgr::BB_QUERY_FP q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(id, &q));
        void* ctr = nullptr;
        EXPECT_TRUE(q(BBQ_SCHEME_CTR, &ctr));
        EXPECT_NE(nullptr, ctr);
    }
    for (int id : {0, 1, 6, 181, 278}) EXPECT_EQ(1u, seen.count(id)) << id;
}

}  // namespace
