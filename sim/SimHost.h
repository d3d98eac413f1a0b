// The simulated host firmware's programming-services object. Every slot of
// FlashProgAPI is implemented and every call is recorded, so a test can set
// the host up (options, parameters, settings, selections, image, memory,
// abort, failure policy) and assert on what the module asked of it.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "FlashProgAPI.h"

// What the host's error report raises. It unwinds through the module like
// the host's own exception; tests catch it and assert on its fields.
struct HostError : std::runtime_error {
    HostError(u32 c, u16 l, const std::string& f, const std::string& m, bool hasMsg)
        : std::runtime_error(m), errClass(c), line(l), file(f), msg(m), hasMessage(hasMsg) {}
    u32 errClass;
    u16 line;
    std::string file;
    std::string msg;
    bool hasMessage;
};

class SimHost : public FlashProgAPI {
public:
    struct Call {
        std::string name;
        std::vector<long long> args;
        std::string text;
    };
    struct Failure {
        AlgorithmTypes::DEV_OP_E op;
        u8 dutMask;
        u32 address;
        u16 expected;
    };
    struct ErrorRecord {
        u32 errClass;
        u16 line;
        std::string file;
        std::string msg;
        bool hasMessage;
    };

    SimHost();
    virtual ~SimHost();

    // ---- configuration used by tests and the runner ----
    void SetOption(const std::string& name, u32 value) { m_options[name] = value; }
    void SetTextOption(const std::string& name, const std::string& text) { m_textOptions[name] = text; }
    void ClearOption(const std::string& name) { m_options.erase(name); m_textOptions.erase(name); }
    void SetParam(int index, const std::string& text) { m_params[index] = text; }
    void SetHostFlag(int selector, int value) { m_flags[selector] = value; }
    void SetCurrentOp(int op) { m_currentOp = op; }
    void SetJobType(int type) { m_jobType = type; }
    void SetRegAddr(int id, BusAddr addr) { m_regs[id] = addr; }
    void SetPorts(BusAddr gang, BusAddr single, BusAddr cmp, BusAddr mask, u32 aux);
    // Every register id and port at its place in the simulated board's
    // address map (sim/SimBoardMap.h).
    void ConfigureBoardAddresses();
    // Block selection lists 0 (erase) and 1 (program): blocks enabled by default.
    void SetBlockCount(u32 blocks);
    void SetBlockEnabled(int list, u32 block, bool on);
    bool BlockEnabled(int list, u32 block) const;
    // The device image as the host holds it (every page main then spare).
    void SetImage(std::vector<u8> image) { m_image = std::move(image); }
    const std::vector<u8>& Image() const { return m_image; }
    // Abort: SysEventPoll answers "stop" from the n-th poll on (0 = never).
    void AbortAfterPolls(u64 n) { m_abortAfter = n; }
    // DutFail answers this value (nonzero: the others go on).
    void SetDutFailAnswer(int answer) { m_dutFailAnswer = answer; }
    // Host memory: fail every allocation from the n-th one on (0 = never).
    void FailHostMemAfter(u64 n) { m_memFailAfter = n; }
    void SetWorkSpace(u32 size);
    // Stream: refuse seeks when set.
    void SetStreamSeekRefused(bool refused) { m_seekRefused = refused; }
    void SetStreamLength(u64 bytes) { m_streamLength = bytes; }

    // ---- records ----
    std::vector<Call> calls;
    std::vector<Failure> failures;
    std::vector<ErrorRecord> errors;
    std::vector<std::string> eventLog;
    int commits = 0;
    u64 polls = 0;
    int supplies[3] = {0, 0, 0};
    std::map<PIN_NAME_E, int> pinLevels;
    int socketState[5] = {0, SKT_STATE_ACTIVE, SKT_STATE_ACTIVE, SKT_STATE_ACTIVE, SKT_STATE_ACTIVE};
    u64 streamPos = 0;
    // Called at every abort poll with the poll count (progress display).
    std::function<void(u64 polls)> onPoll;
    // Called with each socket failure as it is recorded, before the answer.
    std::function<void(const Failure&)> onDutFail;
    // Host memory blocks outstanding.
    size_t HostMemOutstanding() const { return m_hostMem.size(); }
    size_t CallCount(const std::string& name) const;
    // The options set (by number or as text) that the module never asked for
    // in that form, in name order: a misspelt or mistyped option shows here.
    std::vector<std::string> UnreadOptions() const;

    // ---- FlashProgAPI ----
    int Supply1Set(u16 level, int flag) override;
    int Supply2Set(u16 level, int flag) override;
    int Supply3Set(u16 level, int flag) override;
    int PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) override;
    int SysEventPoll() override;
    int PinDriverSet(PIN_NAME_E pin, int mode, PIN_LEVEL_E idle) override;
    void OtpSetupWait(u32 n) override;
    void OtpStepWait(u32 n) override;
    u32 AuxPortGet() override;
    BusAddr GangDataPortGet() override;
    BusAddr ComparePortGet() override;
    BusAddr CompareMaskPortGet() override;
    const char* HostParamStringGet(int index) override;
    int HostFlagGet(int selector) override;
    BusAddr SingleDataPortGet() override;
    void PinSetupBegin(int n) override;
    int DutFail(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 expected) override;
    int BlockEnableGet(int list, u32 block) override;
    void BlockEnableSet(int list, u32 block, int enable) override;
    void AccessTimingSet(int t) override;
    void* HostMemAlloc(u32 size) override;
    void HostMemFree(void* p) override;
    int FeatureValueGet(const char* name, u32* value) override;
    int FeatureStringGet(const char* name, char** text) override;
    void EvtLogPost(const char* line) override;
    int PinValidQuery(PIN_NAME_E pin) override;
    void ErrorReport(u32 errClass, u16 line, const char* file, const char* msg) override;
    void SocketStateSet(int state, u16 socket) override;
    const int* CurrentOpGet() override;
    int SocketStateGet(u16 socket) override;
    u32 WorkSpaceGet(void** base) override;
    u32 ImageBufGet(u32 imageOffset, u8** dst, u32 length) override;
    void ReadPhaseMark(int phase) override;
    BusAddr HWRegAddrGet(int id) override;
    void BadBlockScanMark(int phase) override;
    void DevicePowerNotify(int powered) override;
    void BlockEnableCommit() override;
    int JobTypeGet() override;
    int StreamControl(int mode, u64* a, u64* b, u64* c) override;

private:
    void Record(const char* name, std::vector<long long> args = {}, std::string text = {});

    std::map<std::string, u32> m_options;
    std::map<std::string, std::string> m_textOptions;
    std::map<std::string, std::vector<char>> m_textStore;
    std::set<std::string> m_valuesAsked, m_textsAsked;  // option names the module asked for
    std::map<int, std::string> m_params;
    std::map<int, int> m_flags;
    std::map<int, BusAddr> m_regs;
    BusAddr m_gang = 0, m_single = 0, m_cmp = 0, m_mask = 0;
    u32 m_aux = 0;
    int m_currentOp = 3;
    int m_jobType = 1;
    std::vector<u8> m_lists[2];
    std::vector<u8> m_image;
    u64 m_abortAfter = 0;
    int m_dutFailAnswer = 1;
    u64 m_memFailAfter = 0;
    u64 m_memAllocs = 0;
    std::vector<void*> m_hostMem;
    std::vector<u8> m_workSpace;
    bool m_seekRefused = false;
    u64 m_streamLength = 0;
};
