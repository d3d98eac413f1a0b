// Compile-time check that the long-lived objects fit the aligned pool on
// this build: the algorithm, its controller driver and room for the scheme.
#include "host_link/LM_Phapi.h"

#if __has_include("stdnand/StdNand.h") && __has_include("nand_api/NANDHardwareAPI.h")
#include "nand_api/NANDHardwareAPI.h"
#include "stdnand/StdNand.h"

namespace {
// Room kept for the scheme object built after the driver.
constexpr size_t kSchemeRoom = 8192;
static_assert(LmPoolFits({sizeof(StdNand), sizeof(NANDHardwareAPI), kSchemeRoom}),
              "StdNand, its controller driver and a scheme must fit the aligned pool");
}  // namespace
#endif
