// The job runner end to end: one whole job on the simulated programmer
// through the loader and the handshake, its output, report and exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/tools/JobArgs.h"
#include "tools/NandJob.h"

namespace {

// Sockets count down as DUTs count up, so DUT 1 is socket 4 and the Skt1 line shows the default
// bad blocks of DUT 4.
TEST(NandJob, DefaultJobPassesOnEverySocket) {
    JobResult r;
    std::string out;
    EXPECT_EQ(RunArgs({"--ops", "program,verify"}, r, out), 0) << out;
    for (const char* s : {"Socket 4 (DUT 1): PASS", "Socket 3 (DUT 2): PASS", "Socket 2 (DUT 3): PASS",
                          "Socket 1 (DUT 4): PASS", "Bad blocking scheme = Skip Bad Blocks",
                          "Skt1 bad blocks= < 3> 10, 11, 4000,", "Virtual device time: "})
        EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    EXPECT_TRUE(r.failures.empty());
    // RunArgs generates 3 blocks, so with 64 pages each the bound is 192 pages at 250000 ns, or 48
    // ms.
    EXPECT_GT(r.deviceTimeNs, 3u * 64 * 250000);  // at least tPROG per page
}

// The fault names DUT 3, block 1, page 7, and comes back with mask 4, which is 1 << 2 for DUT 3.
// The address is hex in the output and decimal in the report: 0x1008 is 4104. Exit status 1 means
// that the job ran and a socket failed, where refused arguments give 2.
TEST(NandJob, FailedSocketGivesExitOneAndAReport) {
    char path[] = "/tmp/nandjob_reportXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp is there for the unique name; the runner opens the path itself.
    close(fd);
    JobResult r;
    std::string out;
    // DUT 3 has no bad blocks: logical block 1 is physical block 1.
    EXPECT_EQ(RunArgs({"--ops", "program,verify", "--fault", "3:program:1/7", "--report", path}, r, out), 1);
    EXPECT_NE(out.find("Socket 2 (DUT 3): FAIL  [PROGRAM addr 0x1008"), std::string::npos) << out;
    EXPECT_NE(out.find("Socket 4 (DUT 1): PASS"), std::string::npos);
    std::string json = Slurp(path);
    std::remove(path);
    EXPECT_NE(json.find("{\"dut\": 3, \"socket\": 2, \"result\": \"FAIL\", \"failures\": [{\"operation\": 3, "
                        "\"operation_name\": \"PROGRAM\", \"mask\": 4, \"address\": 4104, \"data\":"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"virtual_device_time_ns\": "), std::string::npos);
    EXPECT_NE(json.find("\"Bad blocking scheme = Skip Bad Blocks\""), std::string::npos);
}

// Scheme 2 is a well-formed number, so the argument parser lets it through and the refusal comes
// as an error report from the job. That is why the exit status is 1 and not the 2 of a bad
// argument.
TEST(NandJob, ErrorReportEndsTheJobWithItsClassAndMessage) {
    JobResult r;
    std::string out;
    char path[] = "/tmp/nandjob_errXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(RunArgs({"--ops", "program", "--scheme", "2", "--report", path}, r, out), 1);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].errClass, 553u);
    EXPECT_NE(out.find("Error report: class 553"), std::string::npos) << out;
    EXPECT_NE(out.find("FAIL"), std::string::npos);
    std::string json = Slurp(path);
    std::remove(path);
    // File and line are taken from the recorded error, so the check survives edits to the source
    // that raises it. The text stops partway through the message.
    std::string want = "\"errors\": [{\"class\": 553, \"file\": \"" + r.errors[0].file + "\", \"line\": " +
                       std::to_string(r.errors[0].line) + ", \"message\": \"Unsupported Bad block handling type";
    EXPECT_NE(json.find(want), std::string::npos) << json;
}

TEST(NandJob, ImageFileAndSchemeNone) {
    char path[] = "/tmp/nandjob_imageXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Two blocks of 64 pages of 2112 bytes, 270336 in all. The last 64 bytes of each page, the
    // spare area, keep 0xFF.
    std::vector<u8> img(2 * 64 * 2112, 0xFF);
    // The index runs on over the spare bytes, so neighbouring pages differ: page 0 begins with 0
    // and page 1 with 192, the low byte of 2112 * 7.
    for (size_t i = 0; i < img.size(); i++)
        if (i % 2112 < 2048) img[i] = (u8)(i * 7);
    ASSERT_EQ(write(fd, img.data(), img.size()), (ssize_t)img.size());
    close(fd);
    JobResult r;
    std::string out;
    // Without a scheme no block is skipped; DUT 1's bad block 9 lies beyond the two image blocks,
    // so it does not get in the way.
    EXPECT_EQ(RunArgs({"--image", path, "--scheme", "0", "--bad", "1:9", "--ops", "program,verify,read", "--duts", "1,3"},
                  r, out),
              0)
        << out;
    std::remove(path);
    EXPECT_EQ(r.imageBlocks, 2u);
    EXPECT_EQ(out.find("Socket 3 (DUT 2)"), std::string::npos);
    EXPECT_NE(out.find("Socket 2 (DUT 3): PASS"), std::string::npos);
}

struct BadArgs {
    std::vector<std::string> args;
    const char* message;
};

// Messages in the table are compared as prefixes, so an error may go on with more detail. The
// table goes to the parser alone; the cases after it go through RunArgs, which also reaches the
// job's own setup and passes on the error text of whichever refused.
TEST(NandJob, BadArgumentsAndFilesAreRefusedClearly) {
    const BadArgs cases[] = {
        {{"--scheme", "x1"}, "--scheme: not a number: x1"},
        {{"--scheme"}, "option --scheme needs a value"},
        {{"--duts", "1,5"}, "--duts: not a DUT number 1 to 4: 5"},
        {{"--bad", "2:5,4096"}, "--bad: not a block number below 4096: 4096"},
        {{"--fault", "1:melt:3"}, "--fault: unknown kind melt"},
        {{"--ops", "program,polish"}, "--ops: unknown operation polish"},
        {{"--controller", "magic"}, "--controller: unknown kind magic"},
        {{"--option", "=5"}, "--option: expected NAME=VALUE, got =5"},
        {{"--frobnicate"}, "unknown argument: --frobnicate"},
        // Blanks and signs are no part of a number; an empty path names nothing;
        // a fault that does nothing is no fault.
        {{"--scheme", " 1"}, "--scheme: not a number:  1 (decimal or 0x hex, no sign or blanks)"},
        {{"--scheme", "+1"}, "--scheme: not a number: +1 (decimal or 0x hex, no sign or blanks)"},
        {{"--scheme", "1 "}, "--scheme: not a number: 1  (decimal or 0x hex, no sign or blanks)"},
        {{"--dump-dir", ""}, "--dump-dir: the directory name is empty"},
        {{"--report", ""}, "--report: the file name is empty"},
        {{"--fault", "1:biterr:3/0/0/0"}, "--fault biterr: expected BLOCK/PAGE/UNIT/XOR with XOR not 0, got 3/0/0/0"},
        {{"--fault", "1:absent:xyz"}, "--fault absent: expected -, got xyz"},
        {{"--bad", "1:3,,4"}, "--bad: empty block number in 1:3,,4"},
        {{"--bad", "5:"}, "--bad: expected DUT:B1,B2,... with DUT 1 to 4, got 5:"},
    };
    for (const BadArgs& c : cases) {
        Args p(c.args);
        JobConfig cfg;
        std::string err;
        bool list, help;
        EXPECT_FALSE(ParseJobArgs(p.argc(), p.argv(), cfg, err, list, help)) << c.message;
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
    }
    JobResult r;
    std::string out, err;
    EXPECT_EQ(RunArgs({"--image", "/nonexistent/image.bin"}, r, out, &err), 2);
    EXPECT_EQ(err.rfind("cannot read image file /nonexistent/image.bin", 0), 0u) << err;
    EXPECT_EQ(RunArgs({"--fault", "2:program:99999"}, r, out, &err), 2);
    EXPECT_EQ(err, "--fault program: expected BLOCK or BLOCK/PAGE, got 99999");
    EXPECT_EQ(RunArgs({"--dump-dir", "/nonexistent/dir"}, r, out, &err), 2);
    EXPECT_EQ(err.rfind("cannot write into dump directory /nonexistent/dir", 0), 0u) << err;
}

TEST(NandJob, ListSchemes) {
    std::ostringstream os;
    ListSchemes(os);
    std::string s = os.str();
    // A row is the id, a tab and the name. The check covers the first two, so rows added after
    // them do not matter here.
    EXPECT_EQ(s.rfind("0\tNone\n1\tSkip Bad Blocks\n", 0), 0u) << s.substr(0, 200);
}

}  // namespace

namespace {

// The streaming controller: the runner hands the image as the host's stream,
// and the job gives the same reports as the processor-driven one.
TEST(NandJob, StreamingControllerGivesTheSameReportsAsTheStandardOne) {
    JobResult r[2];
    const char* kinds[2] = {"standard", "streaming"};
    for (int i = 0; i < 2; i++) {
        std::string out;
        EXPECT_EQ(RunArgs({"--ops", "program,verify", "--controller", kinds[i], "--fault", "2:program:1/7"}, r[i], out),
                  1)
            << out;
    }
    ASSERT_EQ(r[0].failures.size(), 1u);
    ASSERT_EQ(r[1].failures.size(), 1u);
    EXPECT_EQ(r[1].failures[0].op, r[0].failures[0].op);
    EXPECT_EQ(r[1].failures[0].dutMask, r[0].failures[0].dutMask);
    // Two equal but wrong masks would pass the comparison above, so the value itself is checked:
    // DUT 2 is bit 1.
    EXPECT_EQ(r[1].failures[0].dutMask, 0x2);
    EXPECT_EQ(r[1].failedDuts, r[0].failedDuts);
    // The streamed program never moved page data through the processor.
    for (const JobOpResult& o : r[1].ops) {
        if (o.op == "program") {
            // For 3 blocks the limit is 38400 accesses, 200 a page. Moving a page of 2112 bytes
            // takes at least 528 accesses even at four bytes each, so a program pass that did so
            // would go over.
            EXPECT_LT(o.busAccesses, (u64)r[1].imageBlocks * 64 * 200);
        }
    }
}

}  // namespace
