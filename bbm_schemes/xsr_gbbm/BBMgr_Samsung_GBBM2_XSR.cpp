// "Samsung GBBM2 XSR" (see BBMgr_Samsung_GBBM2_XSR.h).
#include "bbm_schemes/xsr_gbbm/BBMgr_Samsung_GBBM2_XSR.h"

#include <cstring>

#include "ecc/Hamming.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(262, "Samsung GBBM2 XSR", "..\\BBMgr_Samsung_GBBM2_XSR", BBMgr_Samsung_GBBM2_XSR)

BBMgr_Samsung_GBBM2_XSR::BBMgr_Samsung_GBBM2_XSR(BB_SCHEME_CTOR_ARGS)
    : BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_PASS, "BBMgr_Samsung_GBBM2_XSR", true, 2, 1) {
    m_markedFill = true;
}

const char* BBMgr_Samsung_GBBM2_XSR::ReportFile() const { return kFile; }

void BBMgr_Samsung_GBBM2_XSR::ReadPartitions() {
    ramlog_printf("OK1\n");
    InitializePartInfo(true);
    ramlog_printf("OK1\n");
    m_partition_num = (u8)PartitionsWithStart();
    ramlog_printf("m_partition_num = %d\n", (int)m_partition_num);
}

// The pages are built for 512- and 1024-word pages only.
XsrScheme::GeometryRule BBMgr_Samsung_GBBM2_XSR::Geometry() const { return {false, 22}; }

u32 BBMgr_Samsung_GBBM2_XSR::NumBlocksReadGet() { return m_ImgUserBlks; }

BBMgr_GBBM2_PIA_RFS121::Role BBMgr_Samsung_GBBM2_XSR::SpecialRole(u32 i) const {
    return i == kUpcb1 ? kUpcbPages : i == kLpcb ? kLpcbPages : kErasedPerDut;
}

void BBMgr_Samsung_GBBM2_XSR::SetSpareAreaValuesLargeDW(u8* /*page*/, u8* spare, u32 special_block) {
    if (special_block > 4) {
        ramlog_printf("special_block = %d\n", (int)special_block);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Not a special block.");
    }
    Xsr::SetSpareLargePageMarks(spare);
}

void BBMgr_Samsung_GBBM2_XSR::BuildSocket(int d) {
    static const u8 kSignature[8] = {'P', 'A', 'R', 'T', 'I', 0, 0, 0};
    BuildSocketPages(d, kSignature, 0x00011000, 0x00, m_special[kLpcb][d], 0, Xsr::kMapHeaderLocked);
}

void BBMgr_Samsung_GBBM2_XSR::SectorECC(const u8* sector, u8 keep, u8* out) {
    // The code of the sector with the two 16-bit halves of every 32-bit
    // word exchanged.
    u8 copy[Xsr::kSectorBytes];
    for (u32 j = 0; j < Xsr::kSectorBytes; j += 4) {
        copy[j] = sector[j + 2];
        copy[j + 1] = sector[j + 3];
        copy[j + 2] = sector[j];
        copy[j + 3] = sector[j + 1];
    }
    u8 e[3];
    ECC_GenM(e, copy, 0);
    out[0] = e[1];
    out[1] = e[0];
    out[2] = keep;
    out[3] = e[2];
}

void BBMgr_Samsung_GBBM2_XSR::AfterSpecialDelivery(u8** data) {
    if (m_page_size != 1024) return;
    for (int d = 0; d < MAX_SOCKET_NUM; d++)
        for (u32 k = 0; k < 4; k++) {
            u8* code = data[d] + Xsr::kFourSectorMainBytes + k * Xsr::kChunkBytes + 8;
            SectorECC(data[d] + k * Xsr::kSectorBytes, code[2], code);
        }
}
