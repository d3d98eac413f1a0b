// The runner's inputs and outputs as a hostile user gives them: option
// values that are not plain numbers, image files that cannot be images,
// report and dump paths that cannot be written. Each is refused with exit 2
// and a clear message before any device is touched, or read as documented.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/tools/JobArgs.h"
#include "tools/NandJob.h"

namespace {

constexpr size_t kPage = 2112;
constexpr size_t kBlock = 64 * kPage;
constexpr size_t kDevice = 4096 * kBlock;

struct Job {
    int code = 0;
    std::string out;   // what the job printed
    std::string error; // the argument or setup error (empty when the job ran)
    JobResult r;
};

Job RunJobArgs(const std::vector<std::string>& args) {
    Job j;
    j.code = RunArgs(args, j.r, j.out, &j.error);
    return j;
}

bool Has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// An image byte: main areas 0x5A, spare areas erased.
u8 Pattern(size_t i) { return i % kPage < 2048 ? 0x5A : 0xFF; }

// A scratch directory removed with everything in it.
struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/nandjob_ioXXXXXX";
        path = mkdtemp(t) ? t : "";
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string File(const std::string& name, size_t bytes, bool sparse = false) const {
        std::string f = path + "/" + name;
        int fd = open(f.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (sparse) {
            if (ftruncate(fd, (off_t)bytes) != 0) f.clear();
        } else {
            std::vector<u8> d(bytes);
            for (size_t i = 0; i < bytes; i++) d[i] = Pattern(i);
            if (write(fd, d.data(), d.size()) != (ssize_t)d.size()) f.clear();
        }
        close(fd);
        return f;
    }
};

// ---- option values ----

TEST(NandJobOptions, NumbersAreReadAsTheModuleSeesThem) {
    // The scheme option names the number the host handed over: in the
    // scheme's refusal, or as the scheme it chose.
    struct Case {
        const char* value;
        const char* shown;
    } cases[] = {
        {"-1", "Unsupported Bad block handling type ID=0xFFFFFFFF"},
        {" 0x1FFFF\t", "Unsupported Bad block handling type ID=0x1FFFF"},
        {"-2147483648 ", "Unsupported Bad block handling type ID=0x80000000"},
        {" 0 ", "Bad blocking scheme = None"},
    };
    for (const Case& c : cases) {
        Job j = RunJobArgs({"--ops", "erase", "--option", std::string("Bad block handling type=") + c.value});
        EXPECT_TRUE(Has(j.out, c.shown)) << c.value << "\n" << j.out << j.error;
        EXPECT_FALSE(Has(j.out, "never read")) << c.value << "\n" << j.out;
    }
}

TEST(NandJobOptions, NumbersThatDoNotFitAreRefused) {
    for (const char* v : {"99999999999", "0x100000000", "-2147483649", "4294967296", "123456789012345678901234567890"}) {
        Job j = RunJobArgs({"--option", std::string("Check BB Marker In DataFile=") + v});
        EXPECT_EQ(j.code, 2) << v;
        EXPECT_EQ(j.error, std::string("--option Check BB Marker In DataFile: the number ") + v +
                               " does not fit 32 bits (0 to 4294967295, or -2147483648 to -1)")
            << j.error;
    }
}

TEST(NandJobOptions, OptionsTheModuleNeverReadAreListed) {
    // A misspelt name, and a value that is no number (so it is text, which the
    // module reads for no option), are both listed; a spelt-right number is not.
    char path[] = "/tmp/nandjob_unreadXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    Job j = RunJobArgs({"--ops", "program,verify", "--option", "Chek BB Marker In DataFile=0", "--option",
                 "Check BB Marker In DataFile=0", "--option", "BB: mark mask=12abc", "--report", path});
    std::string json = Slurp(path);
    std::remove(path);
    EXPECT_EQ(j.code, 0) << j.out;
    EXPECT_TRUE(Has(j.out, "Options the module never read: \"BB: mark mask\" (text \"12abc\"), "
                           "\"Chek BB Marker In DataFile\"\n"))
        << j.out;
    EXPECT_TRUE(Has(json, "\"unread_options\": [\"BB: mark mask\", \"Chek BB Marker In DataFile\"]"))
        << json;
}

// ---- image files ----

TEST(NandJobImage, FilesThatCannotBeAnImageAreRefusedBeforeReading) {
    TempDir d;
    ASSERT_FALSE(d.path.empty());
    const std::string big = d.File("big.bin", kDevice + kPage, true);  // sparse: nothing to read
    const std::string odd = d.File("odd.bin", 2 * kPage + 1);
    const std::string part = d.File("part.bin", kPage + 2048);
    const std::string empty = d.File("empty.bin", 0);
    ASSERT_FALSE(big.empty());
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {d.path, "image file " + d.path + " is not a regular file (a directory)"},
        {"/dev/zero", "image file /dev/zero is not a regular file (a device)"},
        {big, "image file " + big + " is larger than the device: " + std::to_string(kDevice + kPage) +
                  " bytes, the device holds 553648128 (4096 blocks of 64 pages of 2112 bytes)"},
        {odd, "image file " + odd + " is not a whole number of pages: 4225 bytes is 2 pages and 1 byte (a page "
                                    "is 2112 bytes, main area then spare area)"},
        {part, "image file " + part + " is not a whole number of pages: 4160 bytes is 1 page and 2048 bytes (a "
                                      "page is 2112 bytes, main area then spare area)"},
        {empty, "image file " + empty + " is empty"},
    };
    for (const Case& c : cases) {
        Job j = RunJobArgs({"--image", c.path});
        EXPECT_EQ(j.code, 2) << c.path;
        EXPECT_EQ(j.error, c.error);
        EXPECT_TRUE(j.r.ops.empty()) << c.path;
    }
    Job j = RunJobArgs({"--image", ""});
    EXPECT_EQ(j.code, 2);
    EXPECT_EQ(j.error, "--image: the file name is empty");
}

TEST(NandJobImage, PartBlockIsCompletedWithErasedPagesAndSaysSo) {
    TempDir d;
    const std::string img = d.File("img.bin", kBlock + 3 * kPage);
    Job j = RunJobArgs({"--image", img, "--scheme", "0", "--duts", "3", "--ops", "program,verify", "--dump-dir", d.path});
    EXPECT_EQ(j.code, 0) << j.out << j.error;
    EXPECT_EQ(j.r.imageBlocks, 2u);
    EXPECT_TRUE(Has(j.out, "Image " + img + ": 67 pages; block 1 is completed with 61 erased pages (0xFF)\n"))
        << j.out;
    std::ifstream f(d.path + "/dut3.bin", std::ios::binary);
    std::vector<char> dump(2 * kBlock);
    ASSERT_TRUE(f.read(dump.data(), (std::streamsize)dump.size()));
    for (size_t i = 0; i < dump.size(); i++) {
        if ((u8)dump[i] != (i < kBlock + 3 * kPage ? Pattern(i) : 0xFF)) {
            ADD_FAILURE() << "dump byte " << i << " is " << (int)(u8)dump[i];
            break;
        }
    }
}

// ---- report and dump paths ----

TEST(NandJobOutputs, UnwritablePathsAreRefusedBeforeTheJob) {
    TempDir d;
    const std::string file = d.File("plain", 1);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--report", d.path + "/no/such/dir/r.json"},
         "cannot write report " + d.path + "/no/such/dir/r.json: No such file or directory"},
        {{"--dump-dir", file}, "cannot write into dump directory " + file + ": Not a directory"},
    };
    for (const Case& c : cases) {
        Job j = RunJobArgs(c.args);
        EXPECT_EQ(j.code, 2) << c.error;
        EXPECT_EQ(j.error, c.error);
        EXPECT_TRUE(j.r.ops.empty()) << "the job ran: " << c.error;
    }
}

TEST(NandJobOutputs, AFailedWriteGivesExitTwo) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    Job j = RunJobArgs({"--ops", "program", "--report", "/dev/full"});
    EXPECT_EQ(j.code, 2) << j.out;
    EXPECT_TRUE(Has(j.out, "nandjob: cannot write report /dev/full: No space left on device\n")) << j.out;
    EXPECT_EQ(j.r.ops.size(), 1u);
}

// ---- arguments ----

TEST(NandJobArgs, EmptyBadListMeansNoFactoryBadBlocks) {
    // DUT 1 would have block 3 bad by default; "--bad 1:" gives it none and,
    // like any --bad, drops the other DUTs' defaults too.
    Job j = RunJobArgs({"--ops", "program,verify", "--bad", "1:", "--bad", "2:7"});
    EXPECT_EQ(j.code, 0) << j.out << j.error;
    EXPECT_TRUE(Has(j.out, "Skt4 bad blocks= < 0>")) << j.out;
    EXPECT_TRUE(Has(j.out, "Skt3 bad blocks= < 1> 7,")) << j.out;
    EXPECT_TRUE(Has(j.out, "Skt1 bad blocks= < 0>")) << j.out;
}

}  // namespace
