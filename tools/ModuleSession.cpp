#include "tools/ModuleSession.h"

bool ModuleSession::Load(FlashProgAPI* host) {
    std::string err;
    if (!LmModuleStart(m_mod, err)) {
        m_error = "the loader did not start the module: " + err;
        return false;
    }
    m_loaded = true;
    m_alg = LmHostHandshake(m_mod, host);
    if (!m_alg) {
        m_error = "no answer to the handshake: the module could not create its algorithm";
        return false;
    }
    return true;
}

void ModuleSession::Unload() {
    if (!m_loaded) return;
    if (m_alg) LmHostDestroy(m_mod);
    m_alg = nullptr;
    LmModuleStop(m_mod);
    m_loaded = false;
}
