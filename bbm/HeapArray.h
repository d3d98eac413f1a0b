// An array in the module's heap held by its owner: what BBAlloc (or
// BBHeapAlloc) gave goes back with BBHeapFree when the holder goes, on
// return and when the host's error report unwinds through it, so a scheme's
// destructor needs no code for it. Per DUT, a scheme keeps one holder per
// socket (HeapArray<T> m_x[MAX_SOCKET_NUM]).
//
// Scheme objects live in pool memory that is not cleared; the holder's
// member is set by its own constructor, which the scheme's runs.
#pragma once

#include "bbm/BadBlockMgr.h"

template <class T>
class HeapArray {
public:
    HeapArray() = default;
    ~HeapArray() { Free(); }
    HeapArray(const HeapArray&) = delete;
    HeapArray& operator=(const HeapArray&) = delete;

    // Holds p, a heap block (null: nothing); what was held before goes back.
    // Returns p.
    T* Hold(void* p) {
        if (p != m_p) {
            Free();
            m_p = static_cast<T*>(p);
        }
        return m_p;
    }
    // Gives the block back now.
    void Free() {
        if (m_p) BBHeapFree(m_p);
        m_p = nullptr;
    }

    T* get() const { return m_p; }
    operator T*() const { return m_p; }

private:
    T* m_p = nullptr;
};
