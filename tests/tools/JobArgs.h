// Runs the job runner as its command line would, for the runner's tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/NandJob.h"

// argv for the runner: "nandjob" and the given arguments.
struct Args {
    std::vector<std::string> v{"nandjob"};
    std::vector<char*> p;
    Args(const std::vector<std::string>& a) {
        v.insert(v.end(), a.begin(), a.end());
        for (auto& s : v) p.push_back(&s[0]);
    }
    int argc() { return (int)p.size(); }
    char** argv() { return p.data(); }
};

// Parses the arguments and runs the job on a 3-block generated image. The
// exit code, as the command gives it; err gets the argument or setup error.
inline int RunArgs(const std::vector<std::string>& a, JobResult& r, std::string& out, std::string* err = nullptr) {
    Args args(a);
    JobConfig cfg;
    std::string e;
    bool list, help;
    if (!ParseJobArgs(args.argc(), args.argv(), cfg, e, list, help)) {
        if (err) *err = e;
        return 2;
    }
    cfg.generatedBlocks = 3;
    std::ostringstream os;
    int code = RunJob(cfg, r, os);
    out = os.str();
    if (err) *err = r.setupError;
    return code;
}

inline std::string Slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
