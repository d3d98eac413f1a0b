// 64-bit device-description part: sector groups and the 64-bit parameters.
#pragma once

#include "DevParms.h"

class Alg64 {
public:
    Alg64(DEVSECTORGROUPS* groups, DEVPARMS_64* parms64) : m_devsectorgroups_p(groups), m_devparms64_p(parms64) {}

    // ---- table slots: GetDevSectorGroups, GetDevParms64, destructor ----
    virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_devsectorgroups_p; }
    virtual DEVPARMS_64* GetDevParms64() { return m_devparms64_p; }
    virtual ~Alg64() noexcept(false) {}

    DEVSECTORGROUPS* m_devsectorgroups_p;
    DEVPARMS_64* m_devparms64_p;
};
