#include "bbm_schemes/tables/BBMgr_Techsonic.h"

BB_SCHEME_REGISTRATION(72, "Techsonic Mode5 style", "..\\BBMgr_MODE5", BBMgr_MODE5)

namespace {
const BBMgr_TechsonicBase::Format kMode5 = {"NAND002GMODE5", 2, 20};
}  // namespace

const char* const BBMgr_MODE5::m_spec_func_offset = "device blocks offset";

BBMgr_MODE5::BBMgr_MODE5(BB_SCHEME_CTOR_ARGS)
    : BBMgr_TechsonicBase(BB_SCHEME_CTOR_PASS, &kMode5, "BBMgr_MODE5", kFile) {}

BBMgr_MODE5::~BBMgr_MODE5() {}

void BBMgr_MODE5::SelectTableBlock() {
    // The table block lies past the image: select it for erase and program.
    const u32 table = NumBlocksProgGet() - 1;
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, table, 1);
    m_flash_api_p->BlockEnableSet(BLK_LIST_ERASE, table, 1);
    m_flash_api_p->BlockEnableCommit();
}
