// Load-module entry: the main process, the algorithm process and the host
// handshake.
#include <chrono>
#include <exception>

#include "LmModule.h"
#include "LM_Phapi.h"
#include "platform/loader.h"

namespace {

// The handshake's debug variants carry no source information.
const char kFileInfo[] = "file_info_unavailable";

const SIGSELECT kSelectAlgPtr[] = {1, ALG_PTR_SIG};
const SIGSELECT kSelectAny[] = {0};

// Process id of "lm_alg_main", kept for the main process.
PROCESS lm_alg_pid = 0;

void PrintCaught(const char* where) {
    try {
        throw;
    } catch (const std::exception& e) {
        ramlog_printf("LmAlgInit(): error report during %s: %s\n", where, e.what());
    } catch (...) {
        ramlog_printf("LmAlgInit(): error report during %s\n", where);
    }
}

}  // namespace

OS_PROCESS(lm_main) {
    lm_alg_pid = create_process(OS_PRI_PROC, "lm_alg_main", lm_alg_main, 4000, 13, 0, 0, nullptr, 0, 0);
    attach(nullptr, lm_alg_pid);
    // The heap is the C++ runtime's and the static initialisers (the
    // services singleton first, then the scheme registrations) have run
    // when the program was loaded; nothing is left to do for either here.
    start(lm_alg_pid);
    for (;;) {
        union SIGNAL* sig = receive(kSelectAny);
        if (sig->sigNo == OS_ATTACH_SIG) {
            // The algorithm process has ended: remove the whole module.
            free_buf(&sig);
            kill_proc(get_bid(current_process()));
        }
        free_buf(&sig);
    }
}

OS_PROCESS(lm_alg_main) {
    LmAlgInit();
    stop(current_process());
}

void LmAlgInit() {
    // Pool elements outstanding before the algorithm exists: destroying the
    // algorithm gives back everything above this count.
    const int poolBase = theLM_Phapi.AlignedBufCount();
    BrennAlgorithm* alg = nullptr;
    try {
        alg = AlgoCreate();
    } catch (...) {
        PrintCaught("algorithm creation");
        alg = nullptr;
    }

    if (!alg) {
        ramlog_printf("LmAlgInit():  Unable to create algorithm.\n");
    } else {
        union SIGNAL* sig = receive_dbg(kSelectAlgPtr, kFileInfo, 0);
        ramlog_printf("LmAlgInit():  Received ptr to ProgAPI\n");
        try {
            alg->ProgApiPtrSet(static_cast<ProgAPI*>(reinterpret_cast<AlgPtrSig*>(sig)->ptr));
        } catch (...) {
            // The host's report cannot unwind past this process; the host
            // still gets its answer.
            PrintCaught("host registration");
        }
        union SIGNAL* reply = alloc_dbg(sizeof(AlgPtrSig), ALG_PTR_SIG, kFileInfo, 0);
        reinterpret_cast<AlgPtrSig*>(reply)->ptr = alg;
        send_dbg(&reply, sender_dbg(&sig, kFileInfo, 0), kFileInfo, 0);
        ramlog_printf("LmAlgInit():  Sent ptr to BrennAlgorithm.\n");
        free_buf_dbg(&sig, kFileInfo, 0);
    }

    for (;;) {
        union SIGNAL* sig = receive_dbg(kSelectAny, kFileInfo, 0);
        if (sig->sigNo == ALG_DESTRUCT_SIG) {
            if (alg) {
                BrennAlgorithm* a = alg;
                alg = nullptr;
                try {
                    BrennAlgorithm::AlgorithmDestruct(a);
                } catch (...) {
                    PrintCaught("algorithm destruction");
                }
                // Whatever a reporting destructor left behind goes back too.
                while (theLM_Phapi.AlignedBufCount() > poolBase) theLM_Phapi.AlignedBufFree(nullptr);
            }
            union SIGNAL* reply = alloc_dbg(sizeof(SIGSELECT), ALG_DESTRUCT_SIG, kFileInfo, 0);
            send_dbg(&reply, sender_dbg(&sig, kFileInfo, 0), kFileInfo, 0);
        } else {
            ramlog_printf("LmAlgInit(): Received unknown signal\n");
        }
        free_buf_dbg(&sig, kFileInfo, 0);
    }
}

// ---- host side ----

bool LmModuleStart(LmModule& mod, std::string& err, u32 timeoutMs) {
    mod = LmModule();
    LmLoadedModule loaded;
    if (!LmLoad(reinterpret_cast<u8*>(&lm_configuration), sizeof lm_configuration, lm_main, loaded, err))
        return false;
    mod.block = loaded.block;
    mod.mainPid = loaded.mainPid;
    mod.algPid = OseWaitProcess(loaded.block, "lm_alg_main", timeoutMs);
    if (!mod.algPid) {
        err = "the module's main process did not create \"lm_alg_main\"";
        kill_proc(mod.block);
        OseWaitEnded(mod.mainPid, timeoutMs);
        return false;
    }
    return true;
}

BrennAlgorithm* LmHostHandshake(const LmModule& mod, FlashProgAPI* host, u32 timeoutMs) {
    union SIGNAL* sig = alloc(sizeof(AlgPtrSig), ALG_PTR_SIG);
    reinterpret_cast<AlgPtrSig*>(sig)->ptr = host;
    send(&sig, mod.algPid);
    static const SIGSELECT sel[] = {1, ALG_PTR_SIG};
    union SIGNAL* reply = receive_w_tmo(timeoutMs, sel);
    if (!reply) return nullptr;
    BrennAlgorithm* alg = static_cast<BrennAlgorithm*>(reinterpret_cast<AlgPtrSig*>(reply)->ptr);
    free_buf(&reply);
    return alg;
}

bool LmHostDestroy(const LmModule& mod, u32 timeoutMs) {
    union SIGNAL* sig = alloc(sizeof(SIGSELECT), ALG_DESTRUCT_SIG);
    send(&sig, mod.algPid);
    static const SIGSELECT sel[] = {1, ALG_DESTRUCT_SIG};
    union SIGNAL* reply = receive_w_tmo(timeoutMs, sel);
    if (!reply) return false;
    free_buf(&reply);
    return true;
}

bool LmModuleStop(LmModule& mod, u32 timeoutMs) {
    if (!mod.mainPid) return true;
    kill_proc(mod.algPid);
    bool algEnded = OseWaitEnded(mod.algPid, timeoutMs);
    bool mainEnded = OseWaitEnded(mod.mainPid, timeoutMs);
    if (!mainEnded) {
        kill_proc(mod.block);
        mainEnded = OseWaitEnded(mod.mainPid, timeoutMs);
    }
    mod = LmModule();
    return algEnded && mainEnded;
}
