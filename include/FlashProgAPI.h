// The host firmware's programming-services object as the module calls it.
// The module only ever calls these virtual operations, in this table order;
// the host owns the object. Ports and registers are bus addresses (see
// platform/bus.h), never dereferenced pointers.
#pragma once

#include "nand_types.h"

class FlashProgAPI {
public:
    // Supplies: level 0 = off.
    virtual int Supply1Set(u16 level, int flag) = 0;
    virtual int Supply2Set(u16 level, int flag) = 0;
    virtual int Supply3Set(u16 level, int flag) = 0;
    virtual int PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) = 0;
    // Nonzero: the user asked to stop the operation.
    virtual int SysEventPoll() = 0;
    virtual int PinDriverSet(PIN_NAME_E pin, int mode, PIN_LEVEL_E idle) = 0;
    virtual void OtpSetupWait(u32 n) = 0;
    virtual void OtpStepWait(u32 n) = 0;
    virtual u32 AuxPortGet() = 0;
    virtual BusAddr GangDataPortGet() = 0;
    virtual BusAddr ComparePortGet() = 0;
    virtual BusAddr CompareMaskPortGet() = 0;
    // Job parameter strings by number (18 = user-data size, decimal).
    virtual const char* HostParamStringGet(int index) = 0;
    // Host settings; 8 = image words byte-swapped.
    virtual int HostFlagGet(int selector) = 0;
    virtual BusAddr SingleDataPortGet() = 0;
    virtual void PinSetupBegin(int n) = 0;
    // Nonzero answer: the other DUTs go on.
    virtual int DutFail(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 expected) = 0;
    // list 0 erase, 1 program (program, verify and blank check).
    virtual int BlockEnableGet(int list, u32 block) = 0;
    virtual void BlockEnableSet(int list, u32 block, int enable) = 0;
    virtual void AccessTimingSet(int t) = 0;
    virtual void* HostMemAlloc(u32 size) = 0;
    virtual void HostMemFree(void* p) = 0;
    // Nonzero when the host knows the option; the value is set only then.
    virtual int FeatureValueGet(const char* name, u32* value) = 0;
    virtual int FeatureStringGet(const char* name, char** text) = 0;
    virtual void EvtLogPost(const char* line) = 0;
    virtual int PinValidQuery(PIN_NAME_E pin) = 0;
    // Reports a fatal error; raises and does not return normally.
    virtual void ErrorReport(u32 errClass, u16 line, const char* file, const char* msg) = 0;
    virtual void SocketStateSet(int state, u16 socket) = 0;
    // 3 program, 10 verify of a program job, 13 verify of a read.
    virtual const int* CurrentOpGet() = 0;
    virtual int SocketStateGet(u16 socket) = 0;
    virtual u32 WorkSpaceGet(void** base) = 0;
    virtual u32 ImageBufGet(u32 imageOffset, u8** dst, u32 length) = 0;
    virtual void ReadPhaseMark(int phase) = 0;
    virtual BusAddr HWRegAddrGet(int id) = 0;
    virtual void BadBlockScanMark(int phase) = 0;
    virtual void DevicePowerNotify(int powered) = 0;
    virtual void BlockEnableCommit() = 0;
    // 1 = program job.
    virtual int JobTypeGet() = 0;
    // mode 1 query, 2 advance, 3 seek; nonzero = ok.
    virtual int StreamControl(int mode, u64* a, u64* b, u64* c) = 0;

protected:
    ~FlashProgAPI() = default;
};

// The host's object as the handshake hands it over.
typedef FlashProgAPI ProgAPI;
