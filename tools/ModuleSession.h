// The module as the host sees it: loaded through the loader, handed the
// host's services object by the signal 3 handshake, destroyed by signal 4.
#pragma once

#include <string>

#include "FlashProgAPI.h"
#include "host_link/LmModule.h"
#include "stdnand/StdNand.h"

class ModuleSession {
public:
    ~ModuleSession() { Unload(); }
    // Loads the module and does the handshake. False with Error() set.
    bool Load(FlashProgAPI* host);
    // Signal 4 (destroy), then the module's processes end.
    void Unload();
    const std::string& Error() const { return m_error; }

    // The part the host holds, and the interface parts the host reaches
    // from it.
    BrennAlgorithm* Host() const { return m_alg; }
    FlashAlg* Flash() const { return static_cast<FlashAlg*>(m_alg); }
    AlgImagePaging* Paging() const { return static_cast<AlgImagePaging*>(Algorithm()); }
    StdNand* Algorithm() const { return static_cast<StdNand*>(Flash()); }

private:
    LmModule m_mod;
    bool m_loaded = false;
    BrennAlgorithm* m_alg = nullptr;
    std::string m_error;
};
