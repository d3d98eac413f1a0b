// nandjob: one whole programming job on the simulated programmer.
#include <unistd.h>

#include <iostream>

#include "tools/NandJob.h"

// Bad arguments exit with 2 before any job starts; help wins over the scheme list when both are
// requested.
int main(int argc, char** argv) {
    JobConfig cfg;
    std::string error;
    bool list = false, help = false;
    if (!ParseJobArgs(argc, argv, cfg, error, list, help)) {
        std::cerr << "nandjob: " << error << "\n(run nandjob --help for the options)\n";
        return 2;
    }
    if (help) {
        std::cout << JobUsage();
        return 0;
    }
    if (list) {
        ListSchemes(std::cout);
        return 0;
    }
    // Descriptor 1 is stdout, where RunJob writes: piped to a file, this becomes false.
    cfg.progressInPlace = isatty(1) != 0;
    JobResult result;
    int code = RunJob(cfg, result, std::cout);
    // Goes to stderr, apart from job output; the exit code stays RunJob's.
    if (!result.setupError.empty()) std::cerr << "nandjob: " << result.setupError << "\n";
    return code;
}
