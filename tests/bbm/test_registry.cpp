// The scheme registry: registration by static initialiser, the queries, the
// listing, construction by unique id in the pool, deletion.
#include <cstring>
#include <stdexcept>

#include "BbmTestUtil.h"
#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/BBMgr_Skip.h"

namespace {

struct BaseScheme {
    int id;
    const char* name;
    const char* file;
};
const BaseScheme kBaseSchemes[] = {
    {0, "None", "..\\BBMgr_None"},
    {1, "Skip Bad Blocks", "..\\BBMgr_Skip"},
    {6, "Qualcomm MSM6100 style", "..\\BBMgr_Qualcomm"},
    {181, "Skip with Atmel BBM Largepage", "..\\BBMgr_Skip_Atmel_Largepage"},
    {278, "Skip With 3 ByteECC", "..\\BBMgr_Skip_With_3ByteECC"},
};

int IndexOf(int id) {
    for (int i = 0; i < BadBlockMgr::NumBBSchemes(); ++i) {
        int got = -1;
        if (BadBlockMgr::BBSchemeAt(i, &got, nullptr, nullptr) && got == id) return i;
    }
    return -1;
}

// A scheme under a test id whose query can be made to fail.
const char* g_testName = "Test scheme";
bool g_testHasCtr = true;
bool TestQuery(BB_SUPPORT_QUERY_E q, void** out) {
    switch (q) {
        case BBQ_SCHEME_NAME: *out = const_cast<char*>(g_testName); return true;
        case BBQ_UNIQUE_ID: *out = reinterpret_cast<void*>((uintptr_t)4001); return true;
        case BBQ_FILE_NAME: *out = const_cast<char*>("..\\TestScheme"); return true;
        case BBQ_SCHEME_CTR:
            if (!g_testHasCtr) return false;
            *out = nullptr;
            return true;
        default: return false;
    }
}

// Another scheme with id 1, registered after the real one.
bool DuplicateQuery(BB_SUPPORT_QUERY_E q, void** out) {
    switch (q) {
        case BBQ_SCHEME_NAME: *out = const_cast<char*>("Duplicate of 1"); return true;
        case BBQ_UNIQUE_ID: *out = reinterpret_cast<void*>((uintptr_t)1); return true;
        case BBQ_FILE_NAME: *out = const_cast<char*>("..\\Dup"); return true;
        case BBQ_SCHEME_CTR:
            *out = reinterpret_cast<void*>(&BBMgr_None::Construct);
            return true;
        default: return false;
    }
}

class Registry : public BbmTest {};

TEST_F(Registry, BaseSchemesAnswerEveryQueryInRegistryOrder) {
    int last = -1;
    for (const BaseScheme& s : kBaseSchemes) {
        SCOPED_TRACE(s.name);
        BadBlockMgr::BB_QUERY_FP q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(s.id, &q));
        void* out = nullptr;
        ASSERT_TRUE(q(BBQ_SCHEME_NAME, &out));
        EXPECT_STREQ(s.name, static_cast<const char*>(out));
        ASSERT_TRUE(q(BBQ_UNIQUE_ID, &out));
        EXPECT_EQ((uintptr_t)s.id, (uintptr_t)out);
        ASSERT_TRUE(q(BBQ_FILE_NAME, &out));
        EXPECT_STREQ(s.file, static_cast<const char*>(out));
        out = nullptr;
        ASSERT_TRUE(q(BBQ_SCHEME_CTR, &out));
        EXPECT_NE(nullptr, out);
        // Any other selector answers false and leaves the slot alone.
        void* untouched = &out;
        EXPECT_FALSE(q((BB_SUPPORT_QUERY_E)4, &untouched));
        EXPECT_EQ((void*)&out, untouched);
        // Each takes its place in the system's listing order, whatever the
        // link order.
        const int at = IndexOf(s.id);
        EXPECT_GT(at, last);
        last = at;
    }
    BadBlockMgr::BB_QUERY_FP q = &TestQuery;
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(2, &q));
    EXPECT_EQ(nullptr, q);
}

TEST_F(Registry, ListingGoesToTheDebugChannel) {
    RamlogClear();
    EXPECT_EQ(BadBlockMgr::NumBBSchemes(), BadBlockMgr::GetAllBBSchemes());
    const std::string log = RamlogText();
    EXPECT_EQ(0u, log.find("Registered Bad Blocking schemes are:\n"));
    // Name in 30 columns, id in two hexadecimal columns, file name in 20.
    const std::string none = "    None" + std::string(26, ' ') + "\tID=0x 0  FileName=..\\BBMgr_None" +
                             std::string(7, ' ') + "\n";
    const std::string skip3 = "    Skip With 3 ByteECC" + std::string(11, ' ') +
                              "\tID=0x116  FileName=..\\BBMgr_Skip_With_3ByteECC\n";
    EXPECT_NE(std::string::npos, log.find(none)) << log;
    EXPECT_NE(std::string::npos, log.find(skip3));
    // Every registered scheme is listed with a unique id.
    std::vector<int> ids;
    for (int i = 0; i < BadBlockMgr::NumBBSchemes(); ++i) {
        int id;
        const char* name;
        const char* file;
        ASSERT_TRUE(BadBlockMgr::BBSchemeAt(i, &id, &name, &file));
        ASSERT_NE(nullptr, name);
        EXPECT_NE(std::string::npos, log.find(name));
        for (int seen : ids) EXPECT_NE(seen, id) << name;
        ids.push_back(id);
    }
    EXPECT_FALSE(BadBlockMgr::BBSchemeAt(BadBlockMgr::NumBBSchemes(), nullptr, nullptr, nullptr));
}

TEST_F(Registry, ConstructBuildsByIdInThePoolAndDeleteObjGivesItBack) {
    struct Case {
        u32 id;
        const char* name;
        const char* dtor;
    };
    const Case cases[] = {
        {0, "None", "BBMgr_None: dtor\nBadBlockMgr: dtor\n"},
        {1, "Skip Bad Blocks", "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {6, "Qualcomm MSM6100 style", "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {181, "Skip with Atmel BBM Largepage", "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {278, "Skip With 3 ByteECC", "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture fx(host, SchemeGeometries::X16());
        const int before = theLM_Phapi.AlignedBufCount();
        host.eventLog.clear();
        BadBlockMgr* s = fx.ConstructOnly(c.id);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(before + 1, theLM_Phapi.AlignedBufCount());
        ASSERT_EQ(1u, host.eventLog.size());
        EXPECT_EQ(std::string("Bad blocking scheme = ") + c.name, host.eventLog[0]);
        const bool isNone = dynamic_cast<BBMgr_None*>(s) != nullptr;
        const bool isSkip = dynamic_cast<BBMgr_Skip*>(s) != nullptr;
        const bool isQualcomm = dynamic_cast<BBMgr_Qualcomm*>(s) != nullptr;
        EXPECT_EQ(c.id == 0, isNone);
        EXPECT_EQ(c.id != 0, isSkip);
        EXPECT_EQ(c.id == 6, isQualcomm);
        RamlogClear();
        fx.Destroy();
        EXPECT_EQ(before, theLM_Phapi.AlignedBufCount());
        EXPECT_EQ(std::string(c.dtor), RamlogText());
    }
}

TEST_F(Registry, ConstructErrors) {
    SchemeFixture fx(host, SchemeGeometries::X16());
    BadBlockMgr::BB_SCHEME_PARAMS p = fx.Params();
    const int pool = theLM_Phapi.AlignedBufCount();

    // No option at all.
    EXPECT_HOST_ERROR(BadBlockMgr::Construct(&p, nullptr), ERR_ALGO_FAIL,
                      "Missing parameter: Bad block handling type");
    // An id nobody registered.
    host.SetOption("Bad block handling type", 2);
    EXPECT_HOST_ERROR(BadBlockMgr::Construct(&p, nullptr), ERR_ALGO_FAIL,
                      "Unsupported Bad block handling type ID=0x 2");
    // A device definition that names another option.
    EXPECT_HOST_ERROR(BadBlockMgr::Construct(&p, "NAND scheme"), ERR_ALGO_FAIL,
                      "Missing parameter: NAND scheme");
    // An option name longer than the name buffer is cut, not overrun.
    const std::string longName(150, 'x');
    const std::string cut = "Missing parameter: " + std::string(99, 'x');
    EXPECT_HOST_ERROR(BadBlockMgr::Construct(&p, longName.c_str()), ERR_ALGO_FAIL, cut.c_str());
    // ... and the default name is intact afterwards.
    host.SetOption("Bad block handling type", 1);
    BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(nullptr, s);
    s->DeleteObj();
    host.SetOption("NAND scheme", 6);
    s = BadBlockMgr::Construct(&p, "NAND scheme");
    ASSERT_NE(nullptr, dynamic_cast<BBMgr_Qualcomm*>(s));
    s->DeleteObj();
    EXPECT_EQ(pool, theLM_Phapi.AlignedBufCount());
}

TEST_F(Registry, ConstructorThatRaisesGivesThePoolBlockBack) {
    struct Case {
        const char* what;
        SchemeGeometry geo;
        u32 id;
        u32 markOption;  // 0: option absent
        const char* msg;
    };
    const Case cases[] = {
        {"limit equal to the device blocks", SchemeGeometries::X16(32, 24, 32), 1, 0,
         "Max bad blocks (32) must be below the device blocks (32)"},
        {"limit above the device blocks", SchemeGeometries::Small8(16, 16, 80), 6, 0,
         "Max bad blocks (80) must be below the device blocks (16)"},
        {"marker offset 1 on 1024-word pages", SchemeGeometries::X16(), 0, 1,
         "Invalid setting for \"BB Marker Offset\""},
        {"marker offset 1 on 512-byte pages", SchemeGeometries::Small8(), 0, 1,
         "Invalid setting for \"BB Marker Offset\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.ClearOption("Bad Block Marker Offset");
        if (c.markOption) host.SetOption("Bad Block Marker Offset", c.markOption);
        SchemeFixture fx(host, c.geo);
        const int pool = theLM_Phapi.AlignedBufCount();
        EXPECT_HOST_ERROR(fx.ConstructOnly(c.id), ERR_ALGO_FAIL, c.msg);
        EXPECT_EQ(nullptr, fx.scheme());
        EXPECT_EQ(pool, theLM_Phapi.AlignedBufCount());
    }
}

TEST_F(Registry, NoneMarkerOffsetOption) {
    struct Case {
        SchemeGeometry geo;
        bool present;
        u32 value;
        u32 offset;
    };
    const Case cases[] = {
        {SchemeGeometries::Large8(), true, 1, 48},
        {SchemeGeometries::Large8(), true, 2, 0},
        {SchemeGeometries::Large8(), false, 0, 0},
        {SchemeGeometries::X16(), true, 0, 0},
    };
    for (const Case& c : cases) {
        host.ClearOption("Bad Block Marker Offset");
        if (c.present) host.SetOption("Bad Block Marker Offset", c.value);
        SchemeFixture fx(host, c.geo);
        EXPECT_EQ(c.offset, fx.Build(0)->GetBadBlockMarkOffset()) << c.geo.name << " " << c.value;
    }
}

TEST_F(Registry, FirstRegisteredWinsAndFailedQueries) {
    ASSERT_GT(BadBlockMgr::AddBBScheme(&DuplicateQuery), 0);
    BadBlockMgr::BB_QUERY_FP q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(1, &q));
    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_STREQ("Skip Bad Blocks", name);
    SchemeFixture fx(host, SchemeGeometries::X16());
    EXPECT_NE(nullptr, dynamic_cast<BBMgr_Skip*>(fx.ConstructOnly(1)));
    fx.Destroy();

    // A scheme whose factory is missing, then whose factory query fails.
    ASSERT_GT(BadBlockMgr::AddBBScheme(&TestQuery), 0);
    BadBlockMgr::BB_SCHEME_PARAMS p = fx.Params();
    BadBlockMgr* out = reinterpret_cast<BadBlockMgr*>(&p);
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&TestQuery, &p, &out));
    g_testHasCtr = false;
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&TestQuery, &p, &out));
    EXPECT_EQ(reinterpret_cast<BadBlockMgr*>(&p), out);
    host.SetOption("Bad block handling type", 4001);
    EXPECT_HOST_ERROR(BadBlockMgr::Construct(&p, nullptr), ERR_ALGO_FAIL,
                      "Error constructing BadBlocking Scheme");
    g_testName = nullptr;
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(&TestQuery, &name));
    EXPECT_EQ(nullptr, name);
    EXPECT_HOST_ERROR(BadBlockMgr::Construct(&p, nullptr), ERR_ALGO_FAIL,
                      "Error querying BadBlocking Scheme");
    g_testName = "Test scheme";
    g_testHasCtr = true;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(*&q, &p, &out));
    ASSERT_NE(nullptr, dynamic_cast<BBMgr_Skip*>(out));
    out->DeleteObj();
}

// A scheme whose source is linked after the base schemes still takes its
// place in the system's listing order (id 53 comes between 1 and 6).
bool LateQuery(BB_SUPPORT_QUERY_E q, void** out) {
    switch (q) {
        case BBQ_SCHEME_NAME: *out = const_cast<char*>("Late"); return true;
        case BBQ_UNIQUE_ID: *out = reinterpret_cast<void*>((uintptr_t)53); return true;
        case BBQ_FILE_NAME: *out = const_cast<char*>("..\\Late"); return true;
        case BBQ_SCHEME_CTR: *out = reinterpret_cast<void*>(&BBMgr_Skip::Construct); return true;
        default: return false;
    }
}

TEST_F(Registry, LateRegistrationTakesItsPlaceInTheListingOrder) {
    const int count = BadBlockMgr::NumBBSchemes();
    ASSERT_EQ(count + 1, BadBlockMgr::AddBBScheme(&LateQuery));
    int at = -1;
    for (int i = 0; i < BadBlockMgr::NumBBSchemes(); ++i) {
        const char* name = nullptr;
        if (BadBlockMgr::BBSchemeAt(i, nullptr, &name, nullptr) && std::string("Late") == name) at = i;
    }
    EXPECT_LT(IndexOf(1), at);
    EXPECT_LT(at, IndexOf(6));
    // Ids the listing does not know follow every known one.
    EXPECT_GT(IndexOf(4001), IndexOf(278));
}

// Runs last in this binary's registry suite: fills the registry.
TEST_F(Registry, ZZ_MoreThan256RegistrationsAreRefused) {
    int n = BadBlockMgr::NumBBSchemes();
    while (n < BadBlockMgr::MAX_BB_SCHEMES) {
        ASSERT_EQ(n + 1, BadBlockMgr::AddBBScheme(&TestQuery));
        ++n;
    }
    RamlogClear();
    EXPECT_EQ(-1, BadBlockMgr::AddBBScheme(&TestQuery));
    EXPECT_EQ("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n", RamlogText());
    EXPECT_EQ(256, BadBlockMgr::NumBBSchemes());
    // The listing of this many schemes goes out in several pieces; the
    // schemes registered first are still built.
    SchemeFixture fx(host, SchemeGeometries::X16());
    EXPECT_NE(nullptr, fx.Build(278));
}

}  // namespace
