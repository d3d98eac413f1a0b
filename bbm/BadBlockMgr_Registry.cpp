// The scheme registry: every scheme source adds its query function from a
// static initialiser; schemes are listed, found by unique id and built from
// a BB_SCHEME_PARAMS record in the services facade's aligned pool.
#include <cstdio>
#include <cstring>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

namespace {
const char kFile[] = "bbm/BadBlockMgr.cpp";
const char ErrMsgQueryBBScheme[] = "Error querying BadBlocking Scheme";
const char ErrMsgConBBScheme[] = "Error constructing BadBlocking Scheme";

// The order in which the schemes are listed, by unique id. Registration runs
// in whatever order the linker arranged the static initialisers; each entry
// is placed by its id's rank here, so the listing and the "first registered
// wins" rule do not depend on the link order. Ids not in this table follow
// in the order they registered.
const int kSchemeOrder[] = {
    0,   1,   53,  72,  11,  33,  28,  39,  51,  60,  16,  21,  54,  65,  66,  6,   26,  9,   88,
    84,  93,  94,  116, 114, 115, 98,  95,  107, 108, 112, 120, 111, 76,  105, 99,  127, 129, 134,
    23,  56,  138, 176, 186, 140, 141, 142, 149, 150, 43,  152, 136, 153, 139, 156, 157, 160, 77,
    166, 173, 174, 146, 181, 86,  177, 197, 184, 183, 190, 192, 201, 206, 203, 208, 209, 172, 178,
    148, 210, 212, 213, 214, 215, 217, 169, 220, 219, 182, 222, 221, 225, 227, 230, 233, 185, 232,
    236, 237, 231, 238, 240, 242, 243, 118, 244, 218, 247, 248, 251, 249, 234, 254, 257, 252, 250,
    259, 261, 262, 263, 266, 267, 270, 275, 163, 278, 277, 279, 280, 281,
};
const int kSchemeOrderCount = sizeof kSchemeOrder / sizeof kSchemeOrder[0];

bool QueryId(BadBlockMgr::BB_QUERY_FP q, int* id) {
    void* slot = nullptr;
    if (!q || !q(BBQ_UNIQUE_ID, &slot)) return false;
    *id = (int)(intptr_t)slot;
    return true;
}

int RankOf(BadBlockMgr::BB_QUERY_FP q) {
    int id;
    if (QueryId(q, &id))
        for (int i = 0; i < kSchemeOrderCount; ++i)
            if (kSchemeOrder[i] == id) return i;
    return kSchemeOrderCount;
}
}  // namespace

// Zero-initialised before any static initialiser runs.
BadBlockMgr::BB_QUERY_FP BadBlockMgr::BBQ_Ptrs[BadBlockMgr::MAX_BB_SCHEMES];
int BadBlockMgr::iNumBBQEntries;

int BadBlockMgr::AddBBScheme(BB_QUERY_FP query) {
    if (iNumBBQEntries > MAX_BB_SCHEMES - 1) {
        ramlog_printf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n",
                      iNumBBQEntries);
        return -1;
    }
    const int rank = RankOf(query);
    int pos = iNumBBQEntries;
    while (pos > 0 && RankOf(BBQ_Ptrs[pos - 1]) > rank) {
        BBQ_Ptrs[pos] = BBQ_Ptrs[pos - 1];
        --pos;
    }
    BBQ_Ptrs[pos] = query;
    return ++iNumBBQEntries;
}

int BadBlockMgr::NumBBSchemes() { return iNumBBQEntries; }

bool BadBlockMgr::BBSchemeAt(int index, int* id, const char** name, const char** file_name) {
    if (index < 0 || index >= iNumBBQEntries || !BBQ_Ptrs[index]) return false;
    BB_QUERY_FP q = BBQ_Ptrs[index];
    void* n = nullptr;
    void* f = nullptr;
    int i = 0;
    if (!QueryId(q, &i) || !q(BBQ_SCHEME_NAME, &n)) return false;
    if (!q(BBQ_FILE_NAME, &f)) f = nullptr;
    if (id) *id = i;
    if (name) *name = static_cast<const char*>(n);
    if (file_name) *file_name = static_cast<const char*>(f);
    return true;
}

int BadBlockMgr::GetAllBBSchemes() {
    // The listing goes out in pieces of about 1 KB.
    std::string text = "Registered Bad Blocking schemes are:\n";
    for (int i = 0; i < iNumBBQEntries; ++i) {
        BB_QUERY_FP q = BBQ_Ptrs[i];
        if (!q) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: fpQuery!=NULL");
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctr = nullptr;
        const bool okName = q(BBQ_SCHEME_NAME, &name);
        const bool okId = q(BBQ_UNIQUE_ID, &id);
        const bool okFile = q(BBQ_FILE_NAME, &file);
        const bool okCtr = q(BBQ_SCHEME_CTR, &ctr);
        char line[256];
        if (okName && okId && okFile && okCtr) {
            std::snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                          name ? static_cast<const char*>(name) : "", (unsigned)(uintptr_t)id,
                          file ? static_cast<const char*>(file) : "");
        } else {
            std::snprintf(line, sizeof line, "%s\n", ErrMsgQueryBBScheme);
        }
        text += line;
        if (text.size() >= 1024) {
            ramlog_puts(text.c_str());
            text.clear();
        }
    }
    if (!text.empty()) ramlog_puts(text.c_str());
    return iNumBBQEntries;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* option_name) {
    // A local, bounded copy of the option name: the default stays intact for
    // every later call.
    char name[100];
    std::snprintf(name, sizeof name, "%s", option_name ? option_name : m_spec_func_BB_type);
    FlashProgAPI* host = params ? params->flash_api_p : nullptr;
    char msg[200];
    if (!host) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, ErrMsgConBBScheme);

    u32 id = 0;
    if (!host->FeatureValueGet(name, &id)) {
        std::snprintf(msg, sizeof msg, "Missing parameter: %s", name);
        host->ErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, msg);
        ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, msg);
    }
    BB_QUERY_FP q = nullptr;
    if (!GetBBSchemeCallBack((int)id, &q)) {
        std::snprintf(msg, sizeof msg, "Unsupported %s ID=0x%2X", name, (unsigned)id);
        host->ErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, msg);
        ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, msg);
    }
    const char* display = nullptr;
    if (!BBSchemeGetName(q, &display)) {
        host->ErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, ErrMsgQueryBBScheme);
        ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, ErrMsgQueryBBScheme);
    }
    std::snprintf(msg, sizeof msg, "Bad blocking scheme = %s", display);
    host->EvtLogPost(msg);

    void* ctr = nullptr;
    if (q(BBQ_SCHEME_CTR, &ctr) && ctr)
        return reinterpret_cast<BB_SCHEME_CTR_FP>(ctr)(params);
    host->ErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, ErrMsgConBBScheme);
    ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, ErrMsgConBBScheme);
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, BB_QUERY_FP* out) {
    *out = nullptr;
    for (int i = 0; i < iNumBBQEntries; ++i) {
        int entryId;
        if (QueryId(BBQ_Ptrs[i], &entryId) && entryId == id) {
            *out = BBQ_Ptrs[i];
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(BB_QUERY_FP query, const char** name) {
    *name = nullptr;
    void* slot = nullptr;
    if (!query) return false;
    const bool answer = query(BBQ_SCHEME_NAME, &slot);
    *name = static_cast<const char*>(slot);
    return *name ? answer : false;
}

bool BadBlockMgr::BBSchemeContruct(BB_QUERY_FP query, BB_SCHEME_PARAMS* params, BadBlockMgr** out) {
    if (!query) return false;
    void* slot = nullptr;
    const bool answer = query(BBQ_SCHEME_CTR, &slot);
    if (!answer) return answer;
    if (!slot) return false;
    *out = reinterpret_cast<BB_SCHEME_CTR_FP>(slot)(params);
    return true;
}

void* BadBlockMgr::operator new(size_t size, ALIGNED_BUF_E tag) {
    (void)tag;
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    void* p = theLM_Phapi.AlignedBufGet((u32)size);
    // The pool reports its own failures; should it hand back nothing, the
    // object is never built.
    if (!p) ExcErrorMsg(ERR_BUF_POOL, __LINE__, kFile, "unable to alloc scheme object");
    return p;
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E tag) {
    // Only reached when a constructor raised: the block it took goes back.
    (void)tag;
    if (p) theLM_Phapi.AlignedBufFree(p);
}

void BadBlockMgr::operator delete(void* p) {
    if (p) theLM_Phapi.AlignedBufFree(p);
}

void BadBlockMgr::DeleteObj() {
    this->~BadBlockMgr();
    theLM_Phapi.AlignedBufFree(this);
}
