// The load-module loader: configuration block parsing, rejection of
// malformed blocks with a clear reason, relocation of the self pointer and
// the start of the main process with the block's name, stack and priority.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/loader.h"

namespace {

// Each line ends in a line feed and numbers come in both decimal and hex, so one good text covers
// both forms. The reject cases damage it by searching for exact substrings, so changing a value
// here means changing the matching Replace calls too.
const char kGoodText[] =
    "OSE_LM_IDENTITY=0BADCAFE\n"
    "OSE_LM_STACK_SIZES=64,128,0x400\n"
    "OSE_LM_SIGNAL_SIZES=8,0x100\n"
    "OSE_LM_POOL_SIZE=0x8000\n"
    "OSE_LM_SUPERVISOR_MODE=NO\n"
    "OSE_LM_MAIN_NAME=ldrmain\n"
    "OSE_LM_MAIN_STACK_SIZE=0x800\n"
    "OSE_LM_MAIN_PRIORITY=17\n";

// Builds a big-endian block: magic at 0, area size at 4, text length at 8, title at 36, text at
// 68, and zeros elsewhere. The zero fill is what terminates the title, because the copy leaves out
// its NUL. The length field takes the full text size even where the copy is cut to the area.
std::vector<u8> Block(const std::string& text, u32 area = 512, const char* title = "OSE load module") {
    std::vector<u8> b(LM_CONFIG_HEADER_SIZE + area, 0);
    PutBE32(&b[0], LM_CONFIG_MAGIC);
    PutBE32(&b[4], area);
    PutBE32(&b[8], (u32)text.size());
    std::memcpy(&b[36], title, std::strlen(title));
    std::memcpy(&b[68], text.data(), std::min<size_t>(text.size(), area));
    return b;
}

// Changes the first match and returns the string as it was when there is none. A misspelt pattern
// in a reject case therefore yields a good block, which shows up as an unexpected successful
// parse.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

TEST(LoaderTest, ParsesEveryKeyOfAGoodBlock) {
    std::vector<u8> b = Block(kGoodText);
    LmConfig cfg;
    std::string err;
    ASSERT_TRUE(LmConfigParse(b.data(), b.size(), cfg, err)) << err;
    EXPECT_EQ(cfg.title, "OSE load module");
    EXPECT_EQ(cfg.textAreaSize, 512u);
    // The array size counts the literal's closing NUL, which is not part of the text in the block.
    EXPECT_EQ(cfg.textLength, sizeof(kGoodText) - 1);
    EXPECT_EQ(cfg.identity, "0BADCAFE");
    EXPECT_EQ(cfg.stackSizes, (std::vector<u32>{64, 128, 0x400}));
    EXPECT_EQ(cfg.signalSizes, (std::vector<u32>{8, 0x100}));
    EXPECT_EQ(cfg.poolSize, 0x8000u);
    EXPECT_FALSE(cfg.supervisorMode);
    EXPECT_EQ(cfg.mainName, "ldrmain");
    EXPECT_EQ(cfg.mainStackSize, 0x800u);
    EXPECT_EQ(cfg.mainPriority, 17u);
    // One entry per line of the text, eight in all.
    EXPECT_EQ(cfg.entries.size(), 8u);
}

// Each case starts from a good block and damages one thing, so the reported reason can be tied to
// that damage.
TEST(LoaderTest, RejectsMalformedBlocksWithTheReason) {
    struct Case {
        const char* name;
        std::vector<u8> block;
        const char* reason;
    };
    std::string good = kGoodText;
    std::vector<u8> badMagic = Block(good);
    // Flips the lowest bit of the magic's last byte, which is why the expected message ends in DB.
    badMagic[3] ^= 1;
    std::vector<u8> tooLong = Block(good, 512);
    // One byte more than the area of 512, the smallest length that has to be refused.
    PutBE32(&tooLong[8], 513);
    std::vector<u8> areaPastBlock = Block(good, 512);
    // The block really holds 512 bytes after its header, so a claim of 513 runs one byte past the
    // end.
    PutBE32(&areaPastBlock[4], 513);
    std::vector<u8> junkAfterText = Block(good);
    // Lands three bytes past the text but still inside the area, where zeros are expected.
    junkAfterText[68 + good.size() + 3] = 'x';
    std::vector<u8> title(Block(good));
    // Fills offsets 36 to 67 completely, so no zero is left before the text begins at 68.
    std::memset(&title[36], 'T', 32);
    std::vector<u8> shortBlock(40, 0);
    // The magic is right, so the length of 40 bytes is the one thing to object to.
    PutBE32(&shortBlock[0], LM_CONFIG_MAGIC);
    std::vector<u8> nulInText = Block(good);
    nulInText[68 + 3] = 0;
    const Case cases[] = {
        {"bad magic", badMagic, "bad configuration block magic 0x2BAD4ADB"},
        {"text longer than its area", tooLong, "key/value text of 513 bytes is longer than its area of 512 bytes"},
        {"area past the block", areaPastBlock, "text area of 513 bytes does not fit"},
        {"data after the text", junkAfterText, "text area holds data after"},
        {"title not terminated", title, "title is not terminated"},
        {"block too short", shortBlock, "configuration block too short: 40 bytes"},
        {"NUL in the text", nulInText, "line 1 holds a NUL byte"},
        {"missing key", Block(Replace(good, "OSE_LM_MAIN_PRIORITY=17\n", "")),
         "configuration key OSE_LM_MAIN_PRIORITY is missing"},
        {"missing identity", Block(Replace(good, "OSE_LM_IDENTITY=0BADCAFE\n", "")),
         "configuration key OSE_LM_IDENTITY is missing"},
        {"no line feed at the end", Block(good.substr(0, good.size() - 1)), "not ended by a line feed"},
        {"line without =", Block(Replace(good, "OSE_LM_POOL_SIZE=0x8000", "OSE_LM_POOL_SIZE 0x8000")),
         "line 4 is not of the form key=value"},
        {"duplicate key", Block(good + "OSE_LM_MAIN_NAME=again\n"), "key OSE_LM_MAIN_NAME given twice"},
        {"priority not a number", Block(Replace(good, "PRIORITY=17", "PRIORITY=1x7")),
         "OSE_LM_MAIN_PRIORITY has a bad value \"1x7\""},
        {"priority out of range", Block(Replace(good, "PRIORITY=17", "PRIORITY=32")), "OSE_LM_MAIN_PRIORITY"},
        {"empty hex number", Block(Replace(good, "STACK_SIZE=0x800", "STACK_SIZE=0x")),
         "OSE_LM_MAIN_STACK_SIZE has a bad value"},
        {"number past 32 bits", Block(Replace(good, "POOL_SIZE=0x8000", "POOL_SIZE=4294967296")),
         "OSE_LM_POOL_SIZE has a bad value"},
        {"empty list entry", Block(Replace(good, "64,128", "64,,128")), "OSE_LM_STACK_SIZES has a bad value"},
        {"identity not 8 hex digits", Block(Replace(good, "0BADCAFE", "BADCAFE")), "OSE_LM_IDENTITY has a bad value"},
        {"supervisor mode", Block(Replace(good, "MODE=NO", "MODE=yes")), "OSE_LM_SUPERVISOR_MODE has a bad value"},
    };
    for (const Case& c : cases) {
        LmConfig cfg;
        std::string err;
        EXPECT_FALSE(LmConfigParse(c.block.data(), c.block.size(), cfg, err)) << c.name;
        // Looks for the reason anywhere in the message, so the parser may add context around it.
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.name << ": " << err;
    }
}

// Laid over the signal buffer, so the signal number has to stay the first member.
struct StartedSig {
    SIGSELECT sigNo;
    PROCESS self;
};
// The first element of a selection is its count; a count of zero accepts any signal.
const SIGSELECT kAny[] = {0};

// Main process of the loaded test module: tells the loader's caller who it
// is, then waits.
OS_PROCESS(TestModuleMain) {
    union SIGNAL* s = receive(kAny);
    // The sender has to be read before the buffer is freed, since it is looked up through the
    // signal.
    PROCESS from = sender(&s);
    free_buf(&s);
    union SIGNAL* r = alloc(sizeof(StartedSig), 2);
    reinterpret_cast<StartedSig*>(r)->self = current_process();
    send(&r, from);
    // Keeps the process alive until the test kills its block.
    for (;;) {
        s = receive(kAny);
        free_buf(&s);
    }
}

TEST(LoaderTest, LoadStartsTheMainProcessAndRelocatesTheSelfPointer) {
    std::vector<u8> b = Block(kGoodText);
    LmLoadedModule mod;
    std::string err;
    ASSERT_TRUE(LmLoad(b.data(), b.size(), TestModuleMain, mod, err)) << err;
    // The loader writes the block's own address into the block, cut to 32 bits and big-endian.
    EXPECT_EQ(GetBE32(&b[LM_CONFIG_SELF_OFFSET]), (u32)(uintptr_t)b.data());
    EXPECT_STREQ(OseProcessName(mod.mainPid), "ldrmain");
    EXPECT_EQ(OseProcessPriority(mod.mainPid), 17u);
    EXPECT_EQ(OseProcessStackSize(mod.mainPid), 0x800u);
    // The module gets a block of its own, named after the identity key, so killing that block
    // removes the whole module.
    EXPECT_EQ(get_bid(mod.mainPid), mod.block);
    EXPECT_STREQ(OseProcessName(mod.block), "0BADCAFE");

    // The main process waits for a first signal to learn whom to answer, so the test has to speak
    // first.
    union SIGNAL* s = alloc(sizeof(SIGSELECT), 1);
    send(&s, mod.mainPid);
    union SIGNAL* r = receive_w_tmo(10000, kAny);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(reinterpret_cast<StartedSig*>(r)->self, mod.mainPid);
    free_buf(&r);
    kill_proc(mod.block);
    // Waiting here matters beyond this test: a main process still alive would be found by the hunt
    // for "ldrmain" in the next one.
    EXPECT_TRUE(OseWaitEnded(mod.mainPid, 10000));
}

// A failed parse must leave no trace: no process id, no relocated pointer in the block and no
// process under the configured name.
TEST(LoaderTest, MalformedBlockStartsNothing) {
    std::vector<u8> b = Block(Replace(kGoodText, "OSE_LM_MAIN_NAME=ldrmain\n", ""));
    LmLoadedModule mod;
    std::string err;
    EXPECT_FALSE(LmLoad(b.data(), b.size(), TestModuleMain, mod, err));
    EXPECT_EQ(mod.mainPid, 0u);
    EXPECT_EQ(GetBE32(&b[LM_CONFIG_SELF_OFFSET]), 0u);
    EXPECT_EQ(hunt_name("ldrmain"), 0u);
}

}  // namespace
