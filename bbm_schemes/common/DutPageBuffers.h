// Per-DUT memory from the host: four arrays (index 0 = DUT 1) of the same
// number of entries, each held by a HostMemHolder, so that they go back to
// the host when the holder goes (a scheme's destructor needs no code for
// them) or earlier by Free.
//
// Scheme objects live in pool memory that is not cleared; the holders'
// members are set by their own constructors, which the scheme's runs.
#pragma once

#include <cstring>

#include "FlashProgAPI.h"
#include "HostMemHolder.h"
#include "nand_types.h"

template <class T>
class PerDutArrays {
public:
    // Gives every array that is still empty `count` entries from the host.
    // False when the host refuses one or the size does not fit 32 bits (the
    // arrays obtained stay and are given back with the holder). A set
    // allocated before keeps its arrays: asking for another count then is
    // refused.
    bool Alloc(FlashProgAPI* host, u32 count) {
        if (Allocated()) return count == m_count;
        if (count == 0 || count > 0xFFFFFFFFu / sizeof(T)) return false;
        m_count = count;
        for (HostMemHolder& h : m_mem)
            if (!h && !h.Take(host, count * (u32)sizeof(T))) return false;
        return true;
    }
    // Gives every array back to the host.
    void Free() {
        for (HostMemHolder& h : m_mem) h.Free();
        m_count = 0;
    }
    bool Allocated() const {
        for (const HostMemHolder& h : m_mem)
            if (!h) return false;
        return true;
    }
    // Entries of each array.
    u32 Count() const { return m_count; }
    T* operator[](u32 dut) const { return static_cast<T*>(m_mem[dut].get()); }

private:
    HostMemHolder m_mem[MAX_SOCKET_NUM];
    u32 m_count = 0;
};

// Four page buffers (bytes in the device's layout), each filled on
// allocation.
class DutPageBuffers : public PerDutArrays<u8> {
public:
    // Every buffer still empty gets `bytes` bytes, each `fill`.
    bool Alloc(FlashProgAPI* host, u32 bytes, u8 fill = 0xFF) {
        const bool had = Allocated();
        if (!PerDutArrays<u8>::Alloc(host, bytes)) return false;
        if (!had)
            for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) std::memset((*this)[d], fill, bytes);
        return true;
    }
    u32 Bytes() const { return Count(); }
    void Fill(u32 dut, u8 value) {
        if ((*this)[dut]) std::memset((*this)[dut], value, Count());
    }
};
