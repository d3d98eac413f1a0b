// Root of every device algorithm. The host holds a BrennAlgorithm pointer
// (the handshake hands it over) and calls its virtual operations, whose slot
// order is fixed: the virtuals below are declared in that order.
#pragma once

#include "DevParms.h"
#include "FlashProgAPI.h"
#include "nand_types.h"

// Algorithm types beyond the ones this module builds; AlgorithmDestruct
// knows how each family is laid out.
enum : u32 {
    ALGO_TYPE_FAMILY_3 = 3,
    ALGO_TYPE_FAMILY_4 = 4,
    ALGO_TYPE_FAMILY_6 = 6,
    ALGO_TYPE_FAMILY_8 = 8,
    ALGO_TYPE_FAMILY_9 = 9,
};
// Bit 31 of the type word: the object lives in the services pool.
constexpr u32 ALGO_TYPE_POOL_PLACED = 0x80000000u;

class BrennAlgorithm {
public:
    BrennAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    BrennAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type, PROG_API_TYPE_E apiType);

    // ---- table slots 0..7 ----
    virtual void ProgApiPtrSet(ProgAPI* p);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms();
    virtual DEVPINS* GetDevPins();
    virtual u32 AlgoTypeGet();
    virtual PROG_API_TYPE_E APITypeGet();
    virtual int PowerUp();
    virtual int PowerDown();

    // Destroys an algorithm given the pointer the host holds (see the
    // families in the .cpp); null does nothing.
    static void AlgorithmDestruct(BrennAlgorithm* alg);

    ProgAPI* m_progapi_p;
    DEVPARMS* m_devparms_p;
    DEVPINS* m_devpins_p;
    u32 m_algo_type;  // bits 0-15 type, bit 31 pool-placed
    PROG_API_TYPE_E m_api_type;
    // Host port words, filled by Initialize.
    u32 m_aux_port;
    u32 m_gang_port;
    u32 m_aux_port_2;
    u32 m_gang_port_2;
    u32 m_aux_port_3;
    u32 m_gang_port_3;
    u32 m_compare_port;
    u32 m_compare_mask_port;

protected:
    // No virtual destructor: an algorithm is destroyed through
    // AlgorithmDestruct, which knows the whole object's type.
    ~BrennAlgorithm() = default;
};
