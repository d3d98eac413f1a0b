/*
 * Answers each programming-services call from values a test has stored beforehand and keeps what
 * the module asked for. Most calls go through Record, which appends name, arguments and text to
 * one ordered log; simple queries such as ports, register addresses, job type and abort polls
 * leave no entry there. Lookups that find nothing return a neutral value (0 or null) instead of
 * raising. The one call that never returns is the error report, which throws after storing its
 * record.
 */
#include "SimHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// 0x40000 bytes (256 KiB) of zeroed work space unless a test sets another size.
SimHost::SimHost() { SetWorkSpace(0x40000); }

SimHost::~SimHost() {
    // Frees what the module never gave back; until then those blocks show in HostMemOutstanding.
    for (void* p : m_hostMem) std::free(p);
}

void SimHost::Record(const char* name, std::vector<long long> args, std::string text) {
    calls.push_back({name, std::move(args), std::move(text)});
}

size_t SimHost::CallCount(const std::string& name) const {
    size_t n = 0;
    for (const Call& c : calls) n += (c.name == name);
    return n;
}

std::vector<std::string> SimHost::UnreadOptions() const {
    // Numeric and text options are checked apart, so a name set in both forms but asked for in
    // only one is still listed. The set merges duplicates and gives the name order.
    std::set<std::string> unread;
    for (const auto& o : m_options)
        if (!m_valuesAsked.count(o.first)) unread.insert(o.first);
    for (const auto& o : m_textOptions)
        if (!m_textsAsked.count(o.first)) unread.insert(o.first);
    return {unread.begin(), unread.end()};
}

void SimHost::SetPorts(BusAddr gang, BusAddr single, BusAddr cmp, BusAddr mask, u32 aux) {
    m_gang = gang;
    m_single = single;
    m_cmp = cmp;
    m_mask = mask;
    m_aux = aux;
}

void SimHost::SetBlockCount(u32 blocks) {
    // Resets both lists to enabled, so earlier SetBlockEnabled choices are lost; set the count
    // first.
    for (auto& l : m_lists) l.assign(blocks, 1);
}

void SimHost::SetBlockEnabled(int list, u32 block, bool on) {
    if (list < 0 || list > 1) return;
    // Growing fills the gap with enabled blocks: disabling block 10 on an empty list leaves 0 to 9
    // enabled.
    if (block >= m_lists[list].size()) m_lists[list].resize(block + 1, 1);
    m_lists[list][block] = on;
}

bool SimHost::BlockEnabled(int list, u32 block) const {
    if (list < 0 || list > 1) return false;
    // A block past the list's end counts as enabled, while an unknown list number above answers
    // disabled.
    return block >= m_lists[list].size() ? true : m_lists[list][block] != 0;
}

void SimHost::SetWorkSpace(u32 size) { m_workSpace.assign(size, 0); }

int SimHost::Supply1Set(u16 level, int flag) {
    Record("Supply1Set", {level, flag});
    supplies[0] = level;
    return 1;
}
int SimHost::Supply2Set(u16 level, int flag) {
    Record("Supply2Set", {level, flag});
    supplies[1] = level;
    return 1;
}
int SimHost::Supply3Set(u16 level, int flag) {
    Record("Supply3Set", {level, flag});
    supplies[2] = level;
    return 1;
}
int SimHost::PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) {
    Record("PinLevelSet", {pin, level, a, b});
    pinLevels[pin] = level;
    return 1;
}
int SimHost::SysEventPoll() {
    // The count rises before the callback and the comparison. With an abort set at 3, polls 1 and
    // 2 answer 0 and poll 3 and later answer 1; a limit set inside the callback already counts for
    // this poll.
    ++polls;
    if (onPoll) onPoll(polls);
    return (m_abortAfter != 0 && polls >= m_abortAfter) ? 1 : 0;
}
int SimHost::PinDriverSet(PIN_NAME_E pin, int mode, PIN_LEVEL_E idle) {
    Record("PinDriverSet", {pin, mode, idle});
    return 1;
}
void SimHost::OtpSetupWait(u32 n) { Record("OtpSetupWait", {n}); }
void SimHost::OtpStepWait(u32 n) { Record("OtpStepWait", {n}); }
u32 SimHost::AuxPortGet() { return m_aux; }
BusAddr SimHost::GangDataPortGet() { return m_gang; }
BusAddr SimHost::ComparePortGet() { return m_cmp; }
BusAddr SimHost::CompareMaskPortGet() { return m_mask; }
BusAddr SimHost::SingleDataPortGet() { return m_single; }

const char* SimHost::HostParamStringGet(int index) {
    Record("HostParamStringGet", {index});
    auto it = m_params.find(index);
    // The pointer refers to the stored string, so it holds only until that parameter is set again.
    return it == m_params.end() ? nullptr : it->second.c_str();
}

int SimHost::HostFlagGet(int selector) {
    Record("HostFlagGet", {selector});
    auto it = m_flags.find(selector);
    return it == m_flags.end() ? 0 : it->second;
}

void SimHost::PinSetupBegin(int n) { Record("PinSetupBegin", {n}); }

int SimHost::DutFail(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 expected) {
    Record("DutFail", {op, dutMask, address, expected});
    // The failure is stored before the callback runs, so the callback sees it as the last entry.
    failures.push_back({op, dutMask, address, expected});
    if (onDutFail) onDutFail(failures.back());
    return m_dutFailAnswer;
}

int SimHost::BlockEnableGet(int list, u32 block) { return BlockEnabled(list, block) ? 1 : 0; }

void SimHost::BlockEnableSet(int list, u32 block, int enable) {
    Record("BlockEnableSet", {list, block, enable});
    SetBlockEnabled(list, block, enable != 0);
}

void SimHost::AccessTimingSet(int t) { Record("AccessTimingSet", {t}); }

void* SimHost::HostMemAlloc(u32 size) {
    Record("HostMemAlloc", {size});
    // Failed attempts count too: with a limit of 3, two requests succeed and the third and later
    // ones return null.
    ++m_memAllocs;
    if (m_memFailAfter != 0 && m_memAllocs >= m_memFailAfter) return nullptr;
    // A zero size still asks for one byte, so null here means failure and not an empty request.
    void* p = std::malloc(size ? size : 1);
    if (p) m_hostMem.push_back(p);
    return p;
}

void SimHost::HostMemFree(void* p) {
    Record("HostMemFree");
    // Only blocks handed out by HostMemAlloc and still outstanding are freed; null, a foreign
    // pointer or a second free is just recorded.
    for (size_t i = 0; i < m_hostMem.size(); ++i) {
        if (m_hostMem[i] == p) {
            std::free(p);
            m_hostMem.erase(m_hostMem.begin() + (long)i);
            return;
        }
    }
}

int SimHost::FeatureValueGet(const char* name, u32* value) {
    Record("FeatureValueGet", {}, name ? name : "");
    if (!name) return 0;
    // Noted before the lookup, because UnreadOptions asks whether the name was requested and not
    // whether it was found. When the option is not set, the caller's value stays untouched.
    m_valuesAsked.insert(name);
    auto it = m_options.find(name);
    if (it == m_options.end()) return 0;
    if (value) *value = it->second;
    return 1;
}

int SimHost::FeatureStringGet(const char* name, char** text) {
    Record("FeatureStringGet", {}, name ? name : "");
    if (!name) return 0;
    m_textsAsked.insert(name);
    auto it = m_textOptions.find(name);
    if (it == m_textOptions.end()) return 0;
    // The caller gets a writable, terminated copy, one buffer per name. Asking for the same name
    // again rewrites that buffer; pointers for other names stay valid.
    std::vector<char>& store = m_textStore[name];
    store.assign(it->second.begin(), it->second.end());
    store.push_back('\0');
    if (text) *text = store.data();
    return 1;
}

void SimHost::EvtLogPost(const char* line) {
    Record("EvtLogPost", {}, line ? line : "");
    eventLog.push_back(line ? line : "");
}

int SimHost::PinValidQuery(PIN_NAME_E pin) {
    Record("PinValidQuery", {pin});
    return 1;
}

void SimHost::ErrorReport(u32 errClass, u16 line, const char* file, const char* msg) {
    Record("ErrorReport", {errClass, line}, msg ? msg : "");
    // Both records are made before the throw, so they survive the unwinding. A null message
    // becomes empty text, and the last field keeps the two cases apart.
    errors.push_back({errClass, line, file ? file : "", msg ? msg : "", msg != nullptr});
    throw HostError(errClass, line, file ? file : "", msg ? msg : "", msg != nullptr);
}

void SimHost::SocketStateSet(int state, u16 socket) {
    Record("SocketStateSet", {state, socket});
    // Sockets are numbered from 1, so entry 0 of the array is never written here.
    if (socket >= 1 && socket <= 4) socketState[socket] = state;
}

const int* SimHost::CurrentOpGet() { return &m_currentOp; }

int SimHost::SocketStateGet(u16 socket) {
    return (socket >= 1 && socket <= 4) ? socketState[socket] : 0;
}

u32 SimHost::WorkSpaceGet(void** base) {
    // The address holds until SetWorkSpace replaces the buffer.
    if (base) *base = m_workSpace.data();
    return (u32)m_workSpace.size();
}

u32 SimHost::ImageBufGet(u32 imageOffset, u8** dst, u32 length) {
    Record("ImageBufGet", {imageOffset, length});
    if (!dst || !*dst || imageOffset >= m_image.size()) return 0;
    // The copy is cut at the image's end: 200 bytes asked at offset 900 of a 1000-byte image give
    // 100. The caller supplies the buffer through *dst, and the return value is the length copied.
    u32 n = (u32)std::min<u64>(length, m_image.size() - imageOffset);
    std::memcpy(*dst, m_image.data() + imageOffset, n);
    return n;
}

void SimHost::ReadPhaseMark(int phase) { Record("ReadPhaseMark", {phase}); }

BusAddr SimHost::HWRegAddrGet(int id) {
    auto it = m_regs.find(id);
    return it == m_regs.end() ? 0 : it->second;
}

void SimHost::BadBlockScanMark(int phase) { Record("BadBlockScanMark", {phase}); }
void SimHost::DevicePowerNotify(int powered) { Record("DevicePowerNotify", {powered}); }

void SimHost::BlockEnableCommit() {
    Record("BlockEnableCommit");
    ++commits;
}

int SimHost::JobTypeGet() { return m_jobType; }

int SimHost::StreamControl(int mode, u64* a, u64* b, u64* c) {
    // Logs the position passed in, before the switch changes anything; -1 stands for a null
    // pointer.
    Record("StreamControl", {mode, b ? (long long)*b : -1});
    switch (mode) {
        case 1:  // query: state 1 (streaming), current position
            if (a) *a = 1;
            if (b) *b = streamPos;
            if (c) *c = 0;
            return 1;
        case 2:  // advance to the given position
            if (b) streamPos = *b;
            return 1;
        case 3:  // seek
            // A refused seek leaves the position as it was.
            if (m_seekRefused) return 0;
            if (b) streamPos = *b;
            return 1;
        default:
            return 0;
    }
}
