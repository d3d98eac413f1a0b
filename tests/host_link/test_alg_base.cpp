// The algorithm base classes: table slot order as the host relies on it, the
// part layout of FlashAlg64, the class-33 defaults with their return values
// through the pointers the host holds, IsSupported, ProgApiPtrSet,
// Initialize's port words and AlgorithmDestruct per type.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "include/FlashAlg64.h"
#include "platform/loader.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/LmTestEnv.h"

namespace {

// Slot index of a virtual member function in its class's table (the generic
// C++ ABI: a pointer to a virtual member holds 1 + the byte offset of its
// slot).
template <class PMF>
long Slot(PMF f) {
    // Mirrors how the ABI stores a pointer to member: the function word first, then the this
    // adjustment. With 8-byte pointers a virtual in slot 3 has ptr = 1 + 3 * 8 = 25, and (25 - 1)
    // / 8 gives 3 again.
    struct {
        uintptr_t ptr;
        ptrdiff_t adj;
    } rep;
    // Stops the build on an ABI whose member pointers have another size, where the copy below
    // would read the wrong bytes.
    static_assert(sizeof(PMF) == sizeof(rep), "pointer-to-member layout");
    std::memcpy(&rep, &f, sizeof rep);
    // -1 matches no expected slot, so a method that stops being virtual fails its row.
    if ((rep.ptr & 1) == 0) return -1;  // not virtual
    return (long)((rep.ptr - 1) / sizeof(void*));
}

TEST(AlgBaseSlots, TablesAreInTheFixedOrder) {
    struct Row {
        const char* name;
        long slot;
        long expected;
    };
    // Casting to one of these types selects the overload by signature, since a name such as
    // Program exists both without arguments and with an ImagePageInfo.
    typedef int (FlashAlg::*FlashOp)();
    typedef int (FlashAlg64::*PagedOp)(ImagePageInfo&);
    // The expected numbers are written out by hand, so inserting, removing or reordering a virtual
    // shows up here. FlashAlg carries on at 8 after BrennAlgorithm's 0 to 7, and its PowerUp
    // override stays in slot 6. FlashAlg64::ReadSecProt gets 7, the next slot after
    // AlgImagePaging's last, because that base comes first in the object.
    const Row rows[] = {
        {"ProgApiPtrSet", Slot(&BrennAlgorithm::ProgApiPtrSet), 0},
        {"Initialize", Slot(&BrennAlgorithm::Initialize), 1},
        {"GetDevParms", Slot(&BrennAlgorithm::GetDevParms), 2},
        {"GetDevPins", Slot(&BrennAlgorithm::GetDevPins), 3},
        {"AlgoTypeGet", Slot(&BrennAlgorithm::AlgoTypeGet), 4},
        {"APITypeGet", Slot(&BrennAlgorithm::APITypeGet), 5},
        {"PowerUp", Slot(&BrennAlgorithm::PowerUp), 6},
        {"PowerDown", Slot(&BrennAlgorithm::PowerDown), 7},
        {"FlashAlg::PowerUp", Slot(&FlashAlg::PowerUp), 6},
        {"IDCheck", Slot(&FlashAlg::IDCheck), 8},
        {"BlankCheck", Slot(&FlashAlg::BlankCheck), 9},
        {"Erase", Slot(&FlashAlg::Erase), 10},
        {"Program", Slot(static_cast<FlashOp>(&FlashAlg::Program)), 11},
        {"Protect", Slot(&FlashAlg::Protect), 12},
        {"Verify", Slot(static_cast<FlashOp>(&FlashAlg::Verify)), 13},
        {"GetDevSectors", Slot(&FlashAlg::GetDevSectors), 14},
        {"GetNumSectors", Slot(&FlashAlg::GetNumSectors), 15},
        {"Read", Slot(static_cast<FlashOp>(&FlashAlg::Read)), 16},
        {"Function1", Slot(&FlashAlg::Function1), 17},
        {"Function2", Slot(&FlashAlg::Function2), 18},
        {"Function3", Slot(&FlashAlg::Function3), 19},
        {"Op1", Slot(&FlashAlg::Op1), 20},
        {"Op2", Slot(&FlashAlg::Op2), 21},
        {"Op3", Slot(&FlashAlg::Op3), 22},
        {"EraseBlock", Slot(&FlashAlg::EraseBlock), 23},
        {"ProgramBlock", Slot(&FlashAlg::ProgramBlock), 24},
        {"ProtectBlock", Slot(&FlashAlg::ProtectBlock), 25},
        // AlgImagePaging: the destructor takes slots 0 and 1.
        {"AIP::Program", Slot(&AlgImagePaging::Program), 2},
        {"AIP::Verify", Slot(&AlgImagePaging::Verify), 3},
        {"AIP::VerifySecProt", Slot(&AlgImagePaging::VerifySecProt), 4},
        {"AIP::Read", Slot(&AlgImagePaging::Read), 5},
        {"AIP::IsSupported", Slot(&AlgImagePaging::IsSupported), 6},
        {"FlashAlg64::Program(info)", Slot(static_cast<PagedOp>(&FlashAlg64::Program)), 2},
        {"FlashAlg64::ReadSecProt", Slot(&FlashAlg64::ReadSecProt), 7},
        {"Alg64::GetDevSectorGroups", Slot(&Alg64::GetDevSectorGroups), 0},
        {"Alg64::GetDevParms64", Slot(&Alg64::GetDevParms64), 1},
    };
    // EXPECT rather than ASSERT, so one run lists every slot that moved.
    for (const Row& r : rows) EXPECT_EQ(r.slot, r.expected) << r.name;
}

// Clears the whole structure first so that fields not set here read as zero. Later tests compare
// against the sector count and the three supply levels, so a change here must be carried over to
// them.
DEVPARMS MakeParms() {
    DEVPARMS p;
    std::memset(&p, 0, sizeof p);
    p.NumSectors = 4096;
    p.Supply1Level = 185;
    p.Supply2Level = 800;
    p.Supply3Level = 170;
    p.DataWidth = 16;
    return p;
}

// A host whose error report records and returns, so the defaults' return
// values can be seen.
class ReturningHost : public SimHost {
public:
    void ErrorReport(u32 errClass, u16 line, const char* file, const char* msg) override {
        // A std::string must not be built from a null pointer, so null becomes an empty string.
        // The last field keeps the difference between no message and an empty one.
        errors.push_back({errClass, line, file ? file : "", msg ? msg : "", msg != nullptr});
    }
};

// Overrides nothing, so whatever it answers is FlashAlg's own behaviour; Base1 does the same for
// BrennAlgorithm.
struct Flash2 : FlashAlg {
    using FlashAlg::FlashAlg;
};
struct Base1 : BrennAlgorithm {
    using BrennAlgorithm::BrennAlgorithm;
};

// The algorithms keep pointers to these members, as GetDevParms and GetDevPins show, so they live
// in the fixture and outlast any algorithm local to a test.
class AlgBaseTest : public LmTestEnv {
protected:
    DEVPARMS parms = MakeParms();
    DEVPINS pins[2] = {{0x20, PIN_TYPE_DATA}, {8, PIN_TYPE_CONTROL}};
    DEVSECTORS sects[1] = {{0, 0x107FF}};
};

TEST_F(AlgBaseTest, FlashAlg64PartsAreLaidOutAsTheHostExpects) {
    FlashAlg64 a(&parms, pins, sects);
    const char* whole = reinterpret_cast<const char*>(&a);
    EXPECT_EQ(reinterpret_cast<const char*>(static_cast<AlgImagePaging*>(&a)), whole);
    // The FlashAlg part begins right behind AlgImagePaging, so a FlashAlg pointer differs from the
    // object's own address. Going from one to the other needs static_cast; reinterpreting the
    // address would land on the wrong table.
    EXPECT_EQ(reinterpret_cast<const char*>(static_cast<FlashAlg*>(&a)) - whole, (long)sizeof(AlgImagePaging));
    // The pointer refers to the inner part, yet its calls must still reach FlashAlg64's overrides:
    // type 5, not FlashAlg's 2.
    BrennAlgorithm* held = static_cast<FlashAlg*>(&a);
    EXPECT_EQ(held->AlgoTypeGet(), 5u);
    EXPECT_EQ(held->APITypeGet(), API_TYPE_FLASHPROGAPI);
    EXPECT_EQ(held->GetDevParms(), &parms);
    EXPECT_EQ(held->GetDevPins(), pins);
    EXPECT_EQ(static_cast<FlashAlg*>(&a)->GetDevSectors(), sects);
    EXPECT_EQ(static_cast<FlashAlg*>(&a)->GetNumSectors(), 4096u);
    EXPECT_TRUE(RamlogText().find("BrennAlgorithm Constructed\n") != std::string::npos);
}

struct DefaultCase {
    const char* name;
    std::function<int(FlashAlg64&)> call;
    int result;
    const char* file;
};

TEST_F(AlgBaseTest, EveryDefaultReportsClass33AndReturnsItsValue) {
    ReturningHost rh;
    ImagePageInfo info{};
    const char* f64 = "include/FlashAlg64";
    const char* f = "include/FlashAlg";
    // B, F and P choose which base's table a call goes through, so Program() and Program(info) are
    // both reached without ambiguity.
    auto B = [](FlashAlg64& a) -> BrennAlgorithm* { return static_cast<FlashAlg*>(&a); };
    auto F = [](FlashAlg64& a) -> FlashAlg* { return &a; };
    auto P = [](FlashAlg64& a) -> AlgImagePaging* { return &a; };
    // The last column tells whose body ran. Program(), Verify() and Read() without arguments name
    // FlashAlg's file, so those defaults come from the base; the other rows name FlashAlg64's.
    const DefaultCase cases[] = {
        {"PowerUp", [&](FlashAlg64& a) { return B(a)->PowerUp(); }, 0, f64},
        {"PowerDown", [&](FlashAlg64& a) { return B(a)->PowerDown(); }, 0, f64},
        {"IDCheck", [&](FlashAlg64& a) { return (int)F(a)->IDCheck(); }, 0, f64},
        {"BlankCheck", [&](FlashAlg64& a) { return F(a)->BlankCheck(); }, 2, f64},
        {"Erase", [&](FlashAlg64& a) { return F(a)->Erase(); }, 2, f64},
        {"Program", [&](FlashAlg64& a) { return F(a)->Program(); }, 2, f},
        {"Protect", [&](FlashAlg64& a) { return F(a)->Protect(); }, 2, f64},
        {"Verify", [&](FlashAlg64& a) { return F(a)->Verify(); }, 2, f},
        {"Read", [&](FlashAlg64& a) { return F(a)->Read(); }, 2, f},
        {"Function1", [&](FlashAlg64& a) { return F(a)->Function1(nullptr, 1); }, 0, f64},
        {"Function2", [&](FlashAlg64& a) { return F(a)->Function2(nullptr, 1); }, 0, f64},
        {"Function3", [&](FlashAlg64& a) { return F(a)->Function3(nullptr, 1); }, 0, f64},
        {"Op1", [&](FlashAlg64& a) { return F(a)->Op1(nullptr, 1); }, 0, f64},
        {"Op2", [&](FlashAlg64& a) { return F(a)->Op2(nullptr, 1); }, 0, f64},
        {"Op3", [&](FlashAlg64& a) { return F(a)->Op3(nullptr, 1); }, 0, f64},
        {"EraseBlock", [&](FlashAlg64& a) { return F(a)->EraseBlock(1); }, 0, f64},
        {"ProgramBlock", [&](FlashAlg64& a) { return F(a)->ProgramBlock(1); }, 0, f64},
        {"ProtectBlock", [&](FlashAlg64& a) { return F(a)->ProtectBlock(1); }, 0, f64},
        {"Program(info)", [&](FlashAlg64& a) { return P(a)->Program(info); }, 2, f64},
        {"Verify(info)", [&](FlashAlg64& a) { return P(a)->Verify(info); }, 2, f64},
        {"VerifySecProt", [&](FlashAlg64& a) { return P(a)->VerifySecProt(); }, 2, f64},
        {"Read(info)", [&](FlashAlg64& a) { return P(a)->Read(info); }, 2, f64},
        {"ReadSecProt", [&](FlashAlg64& a) { return a.ReadSecProt(); }, 2, f64},
    };
    for (const DefaultCase& c : cases) {
        // A new object for each row keeps one call's state out of the next.
        FlashAlg64 a(&parms, pins, sects);
        static_cast<FlashAlg*>(&a)->ProgApiPtrSet(&rh);
        // Cleared after the host is attached, so the single report counted below can only come
        // from the default under test.
        rh.errors.clear();
        EXPECT_EQ(c.call(a), c.result) << c.name;
        // ASSERT, because the checks that follow index errors[0].
        ASSERT_EQ(rh.errors.size(), 1u) << c.name;
        EXPECT_EQ(rh.errors[0].errClass, 33u) << c.name;
        EXPECT_FALSE(rh.errors[0].hasMessage) << c.name;
        EXPECT_EQ(rh.errors[0].file, c.file) << c.name;
    }
}

TEST_F(AlgBaseTest, FlashAlgDefaultsNameTheirOwnFileAndRaiseThroughTheHost) {
    Flash2 a(&parms, pins, sects);
    BrennAlgorithm* held = &a;
    held->ProgApiPtrSet(&host);
    EXPECT_EQ(held->AlgoTypeGet(), 2u);
    // Here the fixture's host raises HostError instead of returning, so no return value is seen.
    EXPECT_HOST_ERROR(held->PowerUp(), 33u, nullptr);
    ASSERT_FALSE(host.errors.empty());
    EXPECT_EQ(host.errors.back().file, "include/FlashAlg");
    EXPECT_THROW(a.Erase(), HostError);
    // One report from PowerUp and one from Erase; a default that reported twice would make this
    // larger.
    EXPECT_EQ(host.errors.size(), 2u);
}

TEST_F(AlgBaseTest, IsSupportedAnswersOnlyTheBasicQueryAndClearsOut) {
    FlashAlg64 a(&parms, pins, sects);
    AlgImagePaging* p = &a;
    // Preset to a non-null address so that a null afterwards proves IsSupported wrote it, for the
    // refused query as well as the accepted one.
    void* out = &a;
    EXPECT_FALSE(p->IsSupported(AlgorithmTypes::ALG_SUPPORT_TIDE_STREAM, &out));
    EXPECT_EQ(out, nullptr);
    out = &a;
    EXPECT_TRUE(p->IsSupported(AlgorithmTypes::ALG_SUPPORT_BASIC, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(p->IsSupported(AlgorithmTypes::ALG_SUPPORT_BASIC, nullptr));
}

TEST_F(AlgBaseTest, ProgApiPtrSetRegistersOnlyAFlashProgApi) {
    // m_flashapi_p is static and must still be null after the first ProgApiPtrSet below, so the
    // load state is put back before any algorithm is made.
    LmLoadStateRestore();
    Base1 base(&parms, pins);
    EXPECT_EQ(base.APITypeGet(), API_TYPE_PROGAPI);
    EXPECT_EQ(base.AlgoTypeGet(), 1u);
    // A plain PROGAPI type keeps the host in its own member only. The FlashAlg64 below also
    // publishes it through LM_Phapi.
    base.ProgApiPtrSet(&host);
    EXPECT_EQ(base.m_progapi_p, &host);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);

    FlashAlg64 a(&parms, pins, sects);
    static_cast<FlashAlg*>(&a)->ProgApiPtrSet(&host);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
    EXPECT_EQ(a.m_flashprogapi_p, &host);
    EXPECT_TRUE(LM_Phapi::m_initialized);
}

TEST_F(AlgBaseTest, InitializeFillsThePortWordsOnlyWithAHost) {
    Base1 base(&parms, pins);
    base.Initialize();
    // Reads eight u32 members in a row starting at m_aux_port, so their order and adjacency in
    // BrennAlgorithm are part of what is tested.
    const u32* words = &base.m_aux_port;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(words[i], 0u) << i;
    EXPECT_EQ(RamlogText().find("BrennAlgorithm Initialized"), std::string::npos);

    host.SetPorts(0xFA400040, 0xFA400042, 0xFA400044, 0xFA400046, 0x1234);
    base.ProgApiPtrSet(&host);
    base.Initialize();
    // The fifth SetPorts value fills words 0, 2 and 4, the first fills 1, 3 and 5, and the third
    // and fourth end up in words 6 and 7. The second, 0xFA400042, appears in none.
    const u32 expected[8] = {0x1234, 0xFA400040, 0x1234, 0xFA400040, 0x1234, 0xFA400040, 0xFA400044, 0xFA400046};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(words[i], expected[i]) << i;
    EXPECT_NE(RamlogText().find("BrennAlgorithm Initialized\n"), std::string::npos);
}

TEST_F(AlgBaseTest, BasePowerUpAndDownDriveTheThreeSupplies) {
    Base1 base(&parms, pins);
    base.ProgApiPtrSet(&host);
    EXPECT_EQ(base.PowerUp(), 1);
    EXPECT_EQ(host.supplies[0], 185);
    EXPECT_EQ(host.supplies[1], 800);
    EXPECT_EQ(host.supplies[2], 170);
    base.PowerDown();
    for (int s = 0; s < 3; ++s) EXPECT_EQ(host.supplies[s], 0) << s;
    // Three supplies set on the way up and three on the way down; this also guards the back()
    // calls.
    ASSERT_GE(host.calls.size(), 6u);
    // Supply 3 must be the last one switched off.
    EXPECT_EQ(host.calls.back().name, "Supply3Set");
    EXPECT_EQ(host.calls.back().args, (std::vector<long long>{0, 1}));
}

// A pool-placed algorithm that notes its destruction.
struct PooledAlg : FlashAlg64 {
    PooledAlg(DEVPARMS* p, DEVPINS* pins, DEVSECTORS* s, int* dtors, bool throwInDtor = false)
        : FlashAlg64(p, pins, s), m_dtors(dtors), m_throw(throwInDtor) {
        // Marks the object as living in the pool, which makes AlgorithmDestruct return the block
        // instead of deleting it.
        m_algo_type |= ALGO_TYPE_POOL_PLACED;
    }
    // Destructors are noexcept by default, and an exception leaving one would end the program;
    // noexcept(false) lets the report reach the caller.
    ~PooledAlg() noexcept(false) override {
        // Counted before the possible throw, and outside the object, so the test can read it once
        // the object is gone.
        ++*m_dtors;
        if (m_throw) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, "test", "dtor report");
    }
    u32 AlgoTypeGet() override { return m_algo_type & 0xFFFF; }
    int* m_dtors;
    bool m_throw;
};

TEST_F(AlgBaseTest, DestructOfAPoolPlacedObjectGivesExactlyOneBlockBack) {
    int dtors = 0;
    // A second live block makes the count telling: 2 must drop to 1, whereas a double release
    // would give 0 and a missed one would leave 2.
    void* first = theLM_Phapi.AlignedBufGet(16);
    ASSERT_NE(first, nullptr);
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(PooledAlg));
    PooledAlg* a = new (mem) PooledAlg(&parms, pins, sects, &dtors);
    ASSERT_EQ(theLM_Phapi.AlignedBufCount(), 2);
    // The pointer passed lies sizeof(AlgImagePaging) bytes beyond mem, so the release has to work
    // from an address that is not the block's start.
    BrennAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(a));
    EXPECT_EQ(dtors, 1);
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), 1);
    EXPECT_NE(RamlogText().find("BrennAlg Destruct: manual delete from LM_Phapi buffer\n"), std::string::npos);
}

TEST_F(AlgBaseTest, DestructorReportStillGivesTheBlockBack) {
    int dtors = 0;
    void* mem = theLM_Phapi.AlignedBufGet(sizeof(PooledAlg));
    PooledAlg* a = new (mem) PooledAlg(&parms, pins, sects, &dtors, true);
    // The exception must pass through AlgorithmDestruct, but only after the block is released,
    // hence the count of 0 below.
    EXPECT_THROW(BrennAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(a)), HostError);
    EXPECT_EQ(dtors, 1);
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), 0);
}

TEST_F(AlgBaseTest, DestructDeletesAHeapType5AndLeavesOtherTypes) {
    int dtors = 0;
    PooledAlg* heap = new PooledAlg(&parms, pins, sects, &dtors);
    // The constructor set the pool flag; with it cleared the object is an ordinary type 5 and
    // takes the delete path.
    heap->m_algo_type &= ~ALGO_TYPE_POOL_PLACED;
    BrennAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(heap));  // deleted: ASan would see a leak otherwise
    EXPECT_EQ(dtors, 1);

    // These two are on the stack, where a delete would be invalid. Types 1 and 2 must therefore be
    // left alone, and a null pointer accepted.
    Base1 base(&parms, pins);
    Flash2 flash(&parms, pins, sects);
    BrennAlgorithm::AlgorithmDestruct(&base);
    BrennAlgorithm::AlgorithmDestruct(&flash);
    BrennAlgorithm::AlgorithmDestruct(nullptr);
    EXPECT_EQ(base.m_devparms_p, &parms);  // untouched
    EXPECT_EQ(flash.GetNumSectors(), 4096u);
}

}  // namespace
