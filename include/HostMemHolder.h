// Host memory held for one scope: what HostMemAlloc gave is handed back to
// the host with HostMemFree when the holder goes, on return and when the
// host's error report unwinds through the scope, so no path can leak it.
#pragma once

#include "FlashProgAPI.h"

class HostMemHolder {
public:
    HostMemHolder() = default;
    // Takes `size` bytes from the host; empty when the host refuses.
    HostMemHolder(FlashProgAPI* host, u32 size) { Take(host, size); }
    ~HostMemHolder() { Free(); }
    HostMemHolder(const HostMemHolder&) = delete;
    HostMemHolder& operator=(const HostMemHolder&) = delete;
    HostMemHolder(HostMemHolder&& o) noexcept : m_host(o.m_host), m_p(o.m_p) { o.m_p = nullptr; }
    HostMemHolder& operator=(HostMemHolder&& o) noexcept {
        if (this != &o) {
            Free();
            m_host = o.m_host;
            m_p = o.m_p;
            o.m_p = nullptr;
        }
        return *this;
    }

    // Holds memory the host gave earlier.
    static HostMemHolder Adopt(FlashProgAPI* host, void* p) {
        HostMemHolder h;
        h.m_host = host;
        h.m_p = p;
        return h;
    }
    // Lets go of the memory without giving it back (its new owner will).
    void* Release() {
        void* p = m_p;
        m_p = nullptr;
        return p;
    }
    // Gives back what is held, then takes `size` bytes; false when refused.
    bool Take(FlashProgAPI* host, u32 size) {
        Free();
        m_host = host;
        m_p = host->HostMemAlloc(size);
        return m_p != nullptr;
    }
    // Gives the memory back now.
    void Free() {
        if (m_p) m_host->HostMemFree(m_p);
        m_p = nullptr;
    }

    void* get() const { return m_p; }
    u8* bytes() const { return static_cast<u8*>(m_p); }
    u16* words() const { return static_cast<u16*>(m_p); }
    explicit operator bool() const { return m_p != nullptr; }

private:
    FlashProgAPI* m_host = nullptr;
    void* m_p = nullptr;
};

// A HostMemHolder of an array of T, used as the array itself.
template <class T>
class HostArray : public HostMemHolder {
public:
    // Holds p, which the host gave (null: nothing); what was held before
    // goes back. Returns p.
    T* Hold(FlashProgAPI* host, T* p) {
        if (p != get()) HostMemHolder::operator=(Adopt(host, p));
        return p;
    }
    T* get() const { return static_cast<T*>(HostMemHolder::get()); }
    operator T*() const { return get(); }
};
