// What the tests read back from the simulated host's event log.
#pragma once

#include <algorithm>
#include <string>

#include "sim/SimHost.h"

// True when the host's event log holds this line exactly.
inline bool LogHas(const SimHost& host, const std::string& line) {
    return std::find(host.eventLog.begin(), host.eventLog.end(), line) != host.eventLog.end();
}
