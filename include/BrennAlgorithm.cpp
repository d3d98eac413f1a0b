/*
 * Holds the device description and the host's interface pointer, switches the three supplies
 * through that pointer, and destroys an algorithm according to its type number. The host pointer
 * arrives only after construction, through ProgApiPtrSet, and Initialize copies the host's ports,
 * so it has to run after that call. AlgorithmDestruct has to release the storage the same way it
 * was obtained, from the pool or from the heap.
 */
#include "BrennAlgorithm.h"

#include "FlashAlg.h"
#include "FlashAlg64.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BrennAlgorithm::BrennAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : BrennAlgorithm(parms, pins, AlgorithmTypes::ALGO_TYPE_BASE, API_TYPE_PROGAPI) {}

BrennAlgorithm::BrennAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type,
                               PROG_API_TYPE_E apiType)
    : m_progapi_p(nullptr),
      m_devparms_p(parms),
      m_devpins_p(pins),
      m_algo_type(type),
      m_api_type(apiType),
      m_aux_port(0),
      m_gang_port(0),
      m_aux_port_2(0),
      m_gang_port_2(0),
      m_aux_port_3(0),
      m_gang_port_3(0),
      m_compare_port(0),
      m_compare_mask_port(0) {
    ramlog_printf("BrennAlgorithm Constructed\n");
}

void BrennAlgorithm::ProgApiPtrSet(ProgAPI* p) {
    // Stored before the registration below, so the pointer is kept even if that call throws;
    // LmAlgInit catches the exception and still answers the host.
    m_progapi_p = p;
    // The host's object is the FlashProgAPI: the services facade uses it.
    if (APITypeGet() == API_TYPE_FLASHPROGAPI) theLM_Phapi.LMRegisterAPI(p);
}

void BrennAlgorithm::Initialize() {
    // Without a host the ports keep the 0 set by the constructor.
    if (!m_progapi_p) return;
    m_aux_port = m_progapi_p->AuxPortGet();
    m_gang_port = m_progapi_p->GangDataPortGet();
    // The second and third sets copy the values just read, so the host is asked once per port and
    // all three sets start out equal.
    m_aux_port_2 = m_aux_port;
    m_gang_port_2 = m_gang_port;
    m_aux_port_3 = m_aux_port;
    m_gang_port_3 = m_gang_port;
    m_compare_port = m_progapi_p->ComparePortGet();
    m_compare_mask_port = m_progapi_p->CompareMaskPortGet();
    ramlog_printf("BrennAlgorithm Initialized\n");
}

DEVPARMS* BrennAlgorithm::GetDevParms() { return m_devparms_p; }
DEVPINS* BrennAlgorithm::GetDevPins() { return m_devpins_p; }
u32 BrennAlgorithm::AlgoTypeGet() { return m_algo_type; }
PROG_API_TYPE_E BrennAlgorithm::APITypeGet() { return m_api_type; }

int BrennAlgorithm::PowerUp() {
    if (!m_progapi_p || !m_devparms_p) return 0;
    m_progapi_p->Supply1Set(m_devparms_p->Supply1Level, 1);
    m_progapi_p->Supply2Set(m_devparms_p->Supply2Level, 1);
    // The caller gets the result of the supply 3 call alone.
    return m_progapi_p->Supply3Set(m_devparms_p->Supply3Level, 1);
}

int BrennAlgorithm::PowerDown() {
    if (!m_progapi_p) return 0;
    m_progapi_p->Supply1Set(0, 1);
    m_progapi_p->Supply2Set(0, 1);
    return m_progapi_p->Supply3Set(0, 1);
}

void BrennAlgorithm::AlgorithmDestruct(BrennAlgorithm* alg) {
    if (!alg) return;
    // The low 16 bits pick the case: 0x00010005 and 0x5 take the same path. The pool flag is
    // therefore tested on the unmasked field.
    const u32 type = alg->AlgoTypeGet() & 0xFFFFu;
    switch (type) {
        case AlgorithmTypes::ALGO_TYPE_FLASH64:
        case ALGO_TYPE_FAMILY_8:
        case ALGO_TYPE_FAMILY_9: {
            // The host's pointer is the FlashAlg part; the whole object
            // begins with its AlgImagePaging part.
            FlashAlg64* whole = static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg));
            // Pool storage did not come from new, so the destructor is run by hand and the block
            // goes back to the pool; delete would pass it to the heap.
            if (alg->m_algo_type & ALGO_TYPE_POOL_PLACED) {
                ramlog_printf("BrennAlg Destruct: manual delete from LM_Phapi buffer\n");
                try {
                    whole->~FlashAlg64();
                } catch (...) {
                    // The block goes back even when a destructor reports.
                    theLM_Phapi.AlignedBufFree(whole);
                    // Passed on to the caller; LmAlgInit logs it and then frees pool elements
                    // above its starting count.
                    throw;
                }
                theLM_Phapi.AlignedBufFree(whole);
            } else {
                delete whole;
            }
            break;
        }
        case ALGO_TYPE_FAMILY_6:
            delete static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg));
            break;
        case ALGO_TYPE_FAMILY_3:
        case ALGO_TYPE_FAMILY_4:
            // These families place their virtual destructor right after
            // ProtectBlock in the table of the part the host holds.
            delete static_cast<FlashAlg*>(alg);
            break;
        default:
            break;  // nothing is destroyed
    }
}
