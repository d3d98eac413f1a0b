#include "bbm_schemes/tables/BBMgr_Techsonic.h"

BB_SCHEME_REGISTRATION(53, "Techsonic Mode4 style", "..\\BBMgr_MODE4", BBMgr_MODE4)

namespace {
const BBMgr_TechsonicBase::Format kMode4 = {"NAND128MMODE4", 1, 19};
}  // namespace

const char* const BBMgr_MODE4::m_spec_func_offset = "device blocks offset";

BBMgr_MODE4::BBMgr_MODE4(BB_SCHEME_CTOR_ARGS)
    : BBMgr_TechsonicBase(BB_SCHEME_CTOR_PASS, &kMode4, "BBMgr_MODE4", kFile) {}

BBMgr_MODE4::~BBMgr_MODE4() {}

