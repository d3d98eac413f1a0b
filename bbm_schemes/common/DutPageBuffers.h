// Per-DUT memory from the host: four arrays (index 0 = DUT 1) of the same
// number of entries, given back to the host when the holder goes (a
// scheme's destructor needs no code for them) or earlier by Free.
//
// Scheme objects live in pool memory that is not cleared; the holder's
// members are set by its own constructor, which the scheme's runs.
#pragma once

#include <cstring>

#include "FlashProgAPI.h"
#include "nand_types.h"

template <class T>
class PerDutArrays {
public:
    PerDutArrays() = default;
    ~PerDutArrays() { Free(); }
    PerDutArrays(const PerDutArrays&) = delete;
    PerDutArrays& operator=(const PerDutArrays&) = delete;

    // Gives every array that is still null `count` entries from the host.
    // False when the host refuses one or the size does not fit 32 bits (the
    // arrays obtained stay and are given back with the holder). A set
    // allocated before keeps its arrays: asking for another count then is
    // refused.
    bool Alloc(FlashProgAPI* host, u32 count) {
        if (Allocated()) return count == m_count;
        if (count == 0 || count > 0xFFFFFFFFu / sizeof(T)) return false;
        m_host = host;
        m_count = count;
        for (T*& p : m_p) {
            if (p) continue;
            p = static_cast<T*>(host->HostMemAlloc(count * (u32)sizeof(T)));
            if (!p) return false;
        }
        return true;
    }
    // Gives every array back to the host.
    void Free() {
        for (T*& p : m_p) {
            if (p && m_host) m_host->HostMemFree(p);
            p = nullptr;
        }
        m_count = 0;
    }
    bool Allocated() const {
        for (T* p : m_p)
            if (!p) return false;
        return true;
    }
    // Entries of each array.
    u32 Count() const { return m_count; }
    T* operator[](u32 dut) const { return m_p[dut]; }

protected:
    FlashProgAPI* m_host = nullptr;
    T* m_p[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    u32 m_count = 0;
};

// Four page buffers (bytes in the device's layout), each filled on
// allocation.
class DutPageBuffers : public PerDutArrays<u8> {
public:
    // Every buffer still null gets `bytes` bytes, each `fill`.
    bool Alloc(FlashProgAPI* host, u32 bytes, u8 fill = 0xFF) {
        const bool had = Allocated();
        if (!PerDutArrays<u8>::Alloc(host, bytes)) return false;
        if (!had)
            for (u8* p : m_p) std::memset(p, fill, bytes);
        return true;
    }
    u32 Bytes() const { return m_count; }
    void Fill(u32 dut, u8 value) {
        if (m_p[dut]) std::memset(m_p[dut], value, m_count);
    }
};
