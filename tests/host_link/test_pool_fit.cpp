// Compile-time check that the long-lived objects fit the aligned pool on
// this build: the algorithm, its controller driver and room for the scheme.
#include "host_link/LM_Phapi.h"

#if __has_include("stdnand/StdNand.h") && __has_include("nand_api/NANDHardwareAPI.h")
#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF_21.h"
#include "bbm_schemes/tables/BBMgr_Monahans.h"
#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v41.h"
#include "bbm_schemes/vendor_fs/BBMgr_Monahans_FX41_MIX.h"
#include "bbm_schemes/vendor_fs/BBMgr_QualcommMPF_21_FX4.h"
#include "nand_api/NANDHardwareAPI.h"
#include "stdnand/StdNand.h"

namespace {
// Room kept for the scheme object built after the driver.
constexpr size_t kSchemeRoom = 8192;
static_assert(LmPoolFits({sizeof(StdNand), sizeof(NANDHardwareAPI), kSchemeRoom}),
              "StdNand, its controller driver and a scheme must fit the aligned pool");
// A composite scheme keeps its front scheme and scheme 210 beside it.
static_assert(LmPoolFits({sizeof(StdNand), sizeof(NANDHardwareAPI), sizeof(BBMgr_Monahans_FX41_MIX),
                          sizeof(BBMgr_Monahans), sizeof(BBMgrDatalight_v41)}),
              "the Monahans composite and its two schemes must fit the aligned pool");
static_assert(LmPoolFits({sizeof(StdNand), sizeof(NANDHardwareAPI), sizeof(BBMgr_QualcommMPF_21_FX4),
                          sizeof(BBMgr_QualcommMPF_21), sizeof(BBMgrDatalight_v41)}),
              "the Qualcomm composite and its two schemes must fit the aligned pool");
}  // namespace
#endif
