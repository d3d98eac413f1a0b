// The device definition's one entry: builds the algorithm for the part it
// describes (in the services pool) and returns its BrennAlgorithm part, or
// null when it could not be built.
#pragma once

#include "DevParms.h"
#include "stdnand/StdNandParams.h"

class BrennAlgorithm;

BrennAlgorithm* AlgoCreate();

// The tables of the module's part, for tools and tests that look at them.
namespace HYN_H9TH4GH_MPRR_FBGA240 {
DEVPARMS* Parms();
StdNandParamsPins* Params();
DEVPINS* Pins();
DEVSECTORS* Sectors();
}  // namespace HYN_H9TH4GH_MPRR_FBGA240
