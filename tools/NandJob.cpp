#include "tools/NandJob.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "devices/AlgoCreate.h"
#include "host_link/LM_Phapi.h"
#include "platform/bus.h"
#include "platform/cpu.h"
#include "platform/ose.h"
#include "sim/SimBoard.h"
#include "stdnand/StdNand.h"
#include "tools/ModuleSession.h"

namespace {

// Geometry of the module's part.
constexpr u32 kPagesPerBlock = 64;
constexpr u32 kPageBytes = (1024 + 32) * 2;
constexpr u32 kBlockBytes = kPagesPerBlock * kPageBytes;
constexpr u32 kDevBlocks = 4096;

bool ParseNumber(const std::string& s, u64& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    int base = (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? 16 : 10;
    unsigned long long x = std::strtoull(s.c_str(), &end, base);
    if (errno || !end || *end || s[0] == '-') return false;
    v = x;
    return true;
}

bool ParseU32(const std::string& s, u32& v) {
    u64 x;
    if (!ParseNumber(s, x) || x > 0xFFFFFFFFull) return false;
    v = (u32)x;
    return true;
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

bool ParseDut(const std::string& s, int& dut) {
    u32 v;
    if (!ParseU32(s, v) || v < 1 || v > 4) return false;
    dut = (int)v;
    return true;
}

const char* const kOps[] = {"idcheck", "erase", "blankcheck", "program", "verify", "read"};

std::string JsonEscape(const std::string& s) {
    std::string o;
    for (unsigned char c : s) {
        switch (c) {
            case '"': o += "\\\""; break;
            case '\\': o += "\\\\"; break;
            case '\n': o += "\\n"; break;
            case '\r': o += "\\r"; break;
            case '\t': o += "\\t"; break;
            default:
                if (c < 0x20) {
                    char b[8];
                    std::snprintf(b, sizeof b, "\\u%04x", c);
                    o += b;
                } else {
                    o += (char)c;
                }
        }
    }
    return o;
}

const char* OpName(u32 op) {
    switch (op) {
        case AlgorithmTypes::IDCHECK: return "IDCHECK";
        case AlgorithmTypes::BLANKCHECK: return "BLANKCHECK";
        case AlgorithmTypes::ERASE: return "ERASE";
        case AlgorithmTypes::PROGRAM: return "PROGRAM";
        case AlgorithmTypes::VERIFY: return "VERIFY";
        case AlgorithmTypes::READ: return "READ";
        case AlgorithmTypes::BADBLOCK: return "BADBLOCK";
        default: return "OTHER";
    }
}

// The generated image: every page's main area carries a pattern of its
// block, page and word; the spare area is erased but for a page tag that
// keeps clear of the bad-block mark word.
std::vector<u8> GenerateImage(u32 blocks) {
    std::vector<u8> img((size_t)blocks * kBlockBytes, 0xFF);
    u32 x = 0x12345678;
    for (u32 b = 0; b < blocks; b++) {
        for (u32 p = 0; p < kPagesPerBlock; p++) {
            u8* page = &img[((size_t)b * kPagesPerBlock + p) * kPageBytes];
            for (u32 w = 0; w < 1024; w++) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                PutBE16(page + 2 * w, (u16)x);
            }
            PutBE16(page + 2048 + 8, (u16)b);
            PutBE16(page + 2048 + 10, (u16)p);
        }
    }
    return img;
}

}  // namespace

std::map<int, std::vector<u32>> DefaultBadBlocks() {
    return {{1, {3}}, {2, {5, 17}}, {3, {}}, {4, {0x0A, 0x0B, 4000}}};
}

const char* JobUsage() {
    return "usage: nandjob [options]\n"
           "Runs one whole job (Initialize, PowerUp, the operations, PowerDown) of the\n"
           "HYN_H9TH4GH-MPRR_FBGA240 algorithm on the simulated programmer. Without\n"
           "options: a generated 32-block image, scheme 1 \"Skip Bad Blocks\", four\n"
           "sockets with a few factory bad blocks, operations erase,program,verify.\n"
           "\n"
           "  --list-schemes          list the registered schemes (id<TAB>name) and exit\n"
           "  --scheme ID             \"Bad block handling type\" (default 1)\n"
           "  --image FILE            image as the host holds it: every page main area\n"
           "                          then spare area, 16-bit units high byte first\n"
           "  --option NAME=VALUE     host option by name: decimal, 0x hex, or text\n"
           "  --host-flag N=V         host setting N (e.g. 8 = byte swap)\n"
           "  --param N=TEXT          job parameter string N (18 = user-data size)\n"
           "  --duts LIST             DUTs in sockets, e.g. 1,2,4 (default 1,2,3,4)\n"
           "  --bad DUT:B1,B2,...     factory bad blocks of a DUT (repeatable; any --bad\n"
           "                          replaces the default bad blocks)\n"
           "  --fault DUT:KIND:WHERE  injected fault (repeatable):\n"
           "                            program:BLOCK[/PAGE]   program status failure\n"
           "                            erase:BLOCK            erase status failure\n"
           "                            busy:now|next          device stays busy\n"
           "                            biterr:BLOCK/PAGE/UNIT/XOR  bits flipped on read\n"
           "                            id:B0,B1               wrong ID bytes (hex)\n"
           "                            absent:-               no device in the socket\n"
           "  --ops LIST              operations in order from idcheck, erase, blankcheck,\n"
           "                          program, verify, read (default erase,program,verify)\n"
           "  --controller KIND       standard (default), tsop, accelerated, streaming\n"
           "  --dump-dir DIR          write each DUT's device contents as DIR/dutK.bin\n"
           "  --report FILE           write a JSON summary\n"
           "  --no-progress           no progress line\n"
           "  --help                  this text\n"
           "Sockets are shown as the host numbers them: socket 5-K holds DUT K.\n"
           "Exit status: 0 all sockets passed, 1 a socket failed or the job ended on an\n"
           "error, 2 bad arguments or unreadable files.\n";
}

bool ParseJobArgs(int argc, char** argv, JobConfig& cfg, std::string& error, bool& listSchemes, bool& help) {
    listSchemes = help = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](std::string& v) -> bool {
            if (i + 1 >= argc) {
                error = "option " + a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--list-schemes") {
            listSchemes = true;
        } else if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--no-progress") {
            cfg.progress = false;
        } else if (a == "--scheme") {
            if (!value(v)) return false;
            if (!ParseU32(v, cfg.schemeId)) {
                error = "--scheme: not a number: " + v;
                return false;
            }
        } else if (a == "--image") {
            if (!value(v)) return false;
            cfg.imagePath = v;
        } else if (a == "--option") {
            if (!value(v)) return false;
            size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0) {
                error = "--option: expected NAME=VALUE, got " + v;
                return false;
            }
            cfg.options.push_back({v.substr(0, eq), v.substr(eq + 1)});
        } else if (a == "--host-flag" || a == "--param") {
            if (!value(v)) return false;
            size_t eq = v.find('=');
            u32 n;
            if (eq == std::string::npos || !ParseU32(v.substr(0, eq), n)) {
                error = a + ": expected N=" + (a == "--param" ? "TEXT" : "V") + ", got " + v;
                return false;
            }
            if (a == "--param") {
                cfg.params[(int)n] = v.substr(eq + 1);
            } else {
                u64 fv;
                if (!ParseNumber(v.substr(eq + 1), fv) || fv > 0x7FFFFFFF) {
                    error = "--host-flag: not a number: " + v.substr(eq + 1);
                    return false;
                }
                cfg.hostFlags[(int)n] = (int)fv;
            }
        } else if (a == "--duts") {
            if (!value(v)) return false;
            u8 mask = 0;
            for (const std::string& d : Split(v, ',')) {
                int dut;
                if (!ParseDut(d, dut)) {
                    error = "--duts: not a DUT number 1 to 4: " + d;
                    return false;
                }
                mask |= (u8)(1u << (dut - 1));
            }
            cfg.duts = mask;
        } else if (a == "--bad") {
            if (!value(v)) return false;
            size_t c = v.find(':');
            int dut;
            if (c == std::string::npos || !ParseDut(v.substr(0, c), dut)) {
                error = "--bad: expected DUT:B1,B2,... with DUT 1 to 4, got " + v;
                return false;
            }
            if (!cfg.badGiven) {
                cfg.bad.clear();
                cfg.badGiven = true;
            }
            for (const std::string& b : Split(v.substr(c + 1), ',')) {
                u32 blk;
                if (!ParseU32(b, blk) || blk >= kDevBlocks) {
                    error = "--bad: not a block number below 4096: " + b;
                    return false;
                }
                cfg.bad[dut].push_back(blk);
            }
        } else if (a == "--fault") {
            if (!value(v)) return false;
            std::vector<std::string> f = Split(v, ':');
            JobFault jf;
            if (f.size() != 3 || !ParseDut(f[0], jf.dut)) {
                error = "--fault: expected DUT:KIND:WHERE with DUT 1 to 4, got " + v;
                return false;
            }
            jf.kind = f[1];
            jf.where = f[2];
            static const char* const kinds[] = {"program", "erase", "busy", "biterr", "id", "absent"};
            bool known = false;
            for (const char* k : kinds) known = known || jf.kind == k;
            if (!known) {
                error = "--fault: unknown kind " + jf.kind + " (program, erase, busy, biterr, id, absent)";
                return false;
            }
            cfg.faults.push_back(jf);
        } else if (a == "--ops") {
            if (!value(v)) return false;
            cfg.ops.clear();
            for (const std::string& o : Split(v, ',')) {
                bool known = false;
                for (const char* k : kOps) known = known || o == k;
                if (!known) {
                    error = "--ops: unknown operation " + o + " (idcheck, erase, blankcheck, program, verify, read)";
                    return false;
                }
                cfg.ops.push_back(o);
            }
        } else if (a == "--controller") {
            if (!value(v)) return false;
            if (v != "standard" && v != "tsop" && v != "accelerated" && v != "streaming") {
                error = "--controller: unknown kind " + v + " (standard, tsop, accelerated, streaming)";
                return false;
            }
            cfg.controller = v;
        } else if (a == "--dump-dir") {
            if (!value(v)) return false;
            cfg.dumpDir = v;
        } else if (a == "--report") {
            if (!value(v)) return false;
            cfg.reportFile = v;
        } else {
            error = "unknown argument: " + a;
            return false;
        }
    }
    if (!cfg.badGiven) cfg.bad = DefaultBadBlocks();
    return true;
}

void ListSchemes(std::ostream& out) {
    int n = BadBlockMgr::NumBBSchemes();
    for (int i = 0; i < n; i++) {
        int id = 0;
        const char* name = nullptr;
        const char* file = nullptr;
        if (BadBlockMgr::BBSchemeAt(i, &id, &name, &file)) out << id << '\t' << (name ? name : "") << '\n';
    }
}

namespace {

bool ApplyFault(SimBoard& board, const JobFault& f, std::string& error) {
    SimNand& dev = board.dut(f.dut - 1);
    std::vector<std::string> w = Split(f.where, f.kind == "id" ? ',' : '/');
    if (f.kind == "program") {
        u32 b, p;
        if (w.size() == 1 && ParseU32(w[0], b) && b < kDevBlocks) {
            dev.FailProgramBlock(b);
            return true;
        }
        if (w.size() == 2 && ParseU32(w[0], b) && ParseU32(w[1], p) && b < kDevBlocks && p < kPagesPerBlock) {
            dev.FailProgramPage(b, p);
            return true;
        }
        error = "--fault program: expected BLOCK or BLOCK/PAGE, got " + f.where;
        return false;
    }
    if (f.kind == "erase") {
        u32 b;
        if (w.size() == 1 && ParseU32(w[0], b) && b < kDevBlocks) {
            dev.FailEraseBlock(b);
            return true;
        }
        error = "--fault erase: expected BLOCK, got " + f.where;
        return false;
    }
    if (f.kind == "busy") {
        if (f.where == "now" || f.where == "next") {
            dev.SetStuckBusy(true, f.where == "now");
            return true;
        }
        error = "--fault busy: expected now or next, got " + f.where;
        return false;
    }
    if (f.kind == "biterr") {
        u32 b, p, u, x;
        if (w.size() == 4 && ParseU32(w[0], b) && ParseU32(w[1], p) && ParseU32(w[2], u) && ParseU32(w[3], x) &&
            b < kDevBlocks && p < kPagesPerBlock && u < 1056 && x <= 0xFFFF) {
            dev.AddReadBitError(b, p, u, (u16)x);
            return true;
        }
        error = "--fault biterr: expected BLOCK/PAGE/UNIT/XOR, got " + f.where;
        return false;
    }
    if (f.kind == "id") {
        std::vector<u8> id;
        for (const std::string& s : w) {
            u64 v;
            std::string h = (s.size() > 2 && (s[1] == 'x' || s[1] == 'X')) ? s : "0x" + s;
            if (!ParseNumber(h, v) || v > 0xFF) {
                error = "--fault id: expected hex bytes like AD,BC, got " + f.where;
                return false;
            }
            id.push_back((u8)v);
        }
        dev.SetId(id);
        return true;
    }
    if (f.kind == "absent") {
        dev.SetPresent(false);
        return true;
    }
    error = "--fault: unknown kind " + f.kind;
    return false;
}

SimFpgaVariant VariantOf(const std::string& kind, u8& revision) {
    revision = 0;
    if (kind == "tsop") return SimFpgaVariant::TsopX16;
    if (kind == "accelerated") {
        revision = 5;
        return SimFpgaVariant::Accelerated;
    }
    if (kind == "streaming") {
        revision = 2;
        return SimFpgaVariant::Streaming;
    }
    return SimFpgaVariant::Standard;
}

}  // namespace

int RunJob(const JobConfig& cfg, JobResult& r, std::ostream& out) {
    r = JobResult();
    // The image as the host holds it.
    std::vector<u8> image;
    if (cfg.imagePath.empty()) {
        image = GenerateImage(cfg.generatedBlocks < kDevBlocks ? cfg.generatedBlocks : kDevBlocks);
    } else {
        std::ifstream f(cfg.imagePath, std::ios::binary);
        if (!f) {
            r.setupError = "cannot read image file " + cfg.imagePath + ": " + std::strerror(errno);
            return 2;
        }
        image.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        if (f.bad()) {
            r.setupError = "error reading image file " + cfg.imagePath;
            return 2;
        }
        if (image.empty()) {
            r.setupError = "image file " + cfg.imagePath + " is empty";
            return 2;
        }
        if (image.size() > (size_t)kDevBlocks * kBlockBytes) {
            r.setupError = "image file " + cfg.imagePath + " is larger than the device";
            return 2;
        }
        // A partial last block is completed with erased pages.
        size_t whole = (image.size() + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
        image.resize(whole, 0xFF);
    }
    r.imageBlocks = (u32)(image.size() / kBlockBytes);
    if (!cfg.dumpDir.empty()) {
        std::string probe = cfg.dumpDir + "/.nandjob-probe";
        std::FILE* pf = std::fopen(probe.c_str(), "wb");
        if (!pf) {
            r.setupError = "cannot write into dump directory " + cfg.dumpDir + ": " + std::strerror(errno);
            return 2;
        }
        std::fclose(pf);
        std::remove(probe.c_str());
    }

    // The board.
    Bus::Reset();
    LM_Phapi::ResetForTests();
    SimBoardConfig bc;
    bc.variant = VariantOf(cfg.controller, bc.revision);
    bc.geometry = SimNandGeometry::X16(kDevBlocks);
    bc.presentDuts = cfg.duts;
    bc.activeDuts = cfg.duts;
    auto board = std::make_unique<SimBoard>(bc);
    for (int k = 0; k < 4; k++)
        if (!(cfg.duts & (1u << k))) board->dut(k).SetPresent(false);
    for (const auto& e : cfg.bad)
        if (cfg.duts & (1u << (e.first - 1)))
            for (u32 b : e.second) board->dut(e.first - 1).PlaceBadBlockMark(b);
    for (const JobFault& f : cfg.faults) {
        std::string err;
        if (!ApplyFault(*board, f, err)) {
            r.setupError = err;
            return 2;
        }
    }

    SimBoardHost& host = board->host;
    host.SetOption("Bad block handling type", cfg.schemeId);
    for (const auto& o : cfg.options) {
        u64 v;
        if (ParseNumber(o.second, v) && v <= 0xFFFFFFFFull) host.SetOption(o.first, (u32)v);
        else host.SetTextOption(o.first, o.second);
    }
    for (const auto& h : cfg.hostFlags) host.SetHostFlag(h.first, h.second);
    for (const auto& p : cfg.params) host.SetParam(p.first, p.second);
    host.SetBlockCount(kDevBlocks);
    // The host holds the image; the slices below point into its copy.
    host.SetImage(std::move(image));
    std::vector<u8>& hostImage = const_cast<std::vector<u8>&>(host.Image());
    host.SetJobType(1);

    // Progress: one line per 64 blocks polled, rewritten in place.
    u64 totalPolls = 0;
    for (const std::string& op : cfg.ops) {
        if (op == "erase") totalPolls += kDevBlocks;
        else if (op == "program" || op == "verify" || op == "read") totalPolls += r.imageBlocks;
        else if (op == "blankcheck") totalPolls += r.imageBlocks;
    }
    bool showProgress = cfg.progress && !cfg.quiet && totalPolls >= 256;
    std::string currentOp;
    u64 opBase = 0;
    if (showProgress) {
        host.onPoll = [&](u64 polls) {
            u64 n = polls - opBase;
            if (cfg.progressInPlace) {
                if (n % 64 == 0)
                    out << "\r  " << currentOp << ": " << n << " blocks, virtual time " << board->NowNs() / 1000000
                        << " ms   " << std::flush;
            } else if (n % 1024 == 0) {
                out << "  " << currentOp << ": " << n << " blocks, virtual time " << board->NowNs() / 1000000
                    << " ms\n" << std::flush;
            }
        };
    }
    auto clearProgress = [&] {
        if (showProgress && cfg.progressInPlace) out << "\r" << std::string(70, ' ') << "\r" << std::flush;
    };

    board->ResetClock();
    Bus::ResetCounters();
    ModuleSession session;
    int code = 0;
    bool ok = session.Load(&host);
    if (!ok) {
        r.setupError = "the module could not be loaded: " + session.Error();
        return 1;
    }
    BrennAlgorithm* ba = session.Host();
    FlashAlg* fa = session.Flash();
    AlgImagePaging* ip = session.Paging();
    ImagePageInfo info;
    std::memset(&info, 0, sizeof info);
    info.beg_data_p = hostImage.data();
    info.end_data_p = hostImage.data() + hostImage.size() - 1;
    info.beg_addr = 0;
    info.start_blk = 0;
    info.num_blks = r.imageBlocks;
    info.kind = IMAGE_PAGE_KIND_BUFFER;
    info.stream_addr = ~(u64)0;
    // The streaming controller's host offers the image as its stream (the
    // buffer stays the host's own copy of the image).
    if (bc.variant == SimFpgaVariant::Streaming) info.kind = IMAGE_PAGE_KIND_STREAM;
    std::vector<u8> readBack;

    bool powered = false;
    try {
        ba->Initialize();
        ba->PowerUp();
        powered = true;
        for (const std::string& op : cfg.ops) {
            currentOp = op;
            opBase = host.polls;
            u64 t0 = board->NowNs(), a0 = Bus::AccessCount();
            int res = 0;
            if (op == "idcheck") {
                res = fa->IDCheck() ? 0 : 1;
            } else if (op == "erase") {
                res = fa->Erase();
            } else if (op == "blankcheck") {
                res = fa->BlankCheck();
            } else if (op == "program") {
                host.SetCurrentOp(3);
                res = ip->Program(info);
            } else if (op == "verify") {
                host.SetCurrentOp(10);
                res = ip->Verify(info);
            } else if (op == "read") {
                host.SetCurrentOp(13);
                readBack.assign(hostImage.size(), 0xFF);
                ImagePageInfo ri = info;
                ri.beg_data_p = readBack.data();
                ri.end_data_p = readBack.data() + readBack.size() - 1;
                res = ip->Read(ri);
            }
            r.ops.push_back({op, res, board->NowNs() - t0, Bus::AccessCount() - a0});
            clearProgress();
            if (res == ALG_RES_ABORTED) break;
        }
        powered = false;
        ba->PowerDown();
    } catch (const HostError&) {
        r.aborted = true;
        if (powered) {
            try {
                ba->PowerDown();
            } catch (const HostError&) {
            }
        }
    }
    clearProgress();
    session.Unload();
    host.onPoll = nullptr;

    r.deviceTimeNs = board->NowNs();
    r.busAccesses = Bus::AccessCount();
    r.busCyclePs = board->clock.BusCyclePs();
    r.failures = host.failures;
    r.errors = host.errors;
    r.eventLog = host.eventLog;
    r.dutsInSockets = cfg.duts;
    for (const auto& f : r.failures) r.failedDuts |= f.dutMask;
    r.failedDuts &= cfg.duts;
    for (const auto& o : r.ops)
        if (o.result != 0) code = 1;
    if (r.aborted || !r.errors.empty() || r.failedDuts) code = 1;
    if (r.failedDuts == 0 && (r.aborted || !r.errors.empty())) r.failedDuts = cfg.duts;

    if (!cfg.dumpDir.empty()) {
        for (int k = 0; k < 4; k++) {
            if (!(cfg.duts & (1u << k))) continue;
            std::string path = cfg.dumpDir + "/dut" + std::to_string(k + 1) + ".bin";
            if (!board->DumpDevice(k, path)) {
                out << "nandjob: cannot write " << path << "\n";
                code = code ? code : 2;
            }
        }
    }
    if (!readBack.empty() && !cfg.dumpDir.empty()) {
        std::ofstream f(cfg.dumpDir + "/read.bin", std::ios::binary);
        f.write((const char*)readBack.data(), (std::streamsize)readBack.size());
    }

    if (!cfg.quiet) {
        out << "Event log:\n";
        for (const std::string& l : r.eventLog) {
            std::string t = l;
            while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
            out << "  " << t << "\n";
        }
        out << "Operations:\n";
        for (const auto& o : r.ops) out << "  " << o.op << ": result " << o.result << "\n";
        for (const auto& e : r.errors)
            out << "Error report: class " << e.errClass << " at " << e.file << ":" << e.line
                << (e.hasMessage ? " \"" + e.msg + "\"" : std::string()) << "\n";
        out << "Sockets:\n";
        for (int k = 0; k < 4; k++) {
            if (!(cfg.duts & (1u << k))) continue;
            out << "  Socket " << (4 - k) << " (DUT " << (k + 1) << "): ";
            bool failed = (r.failedDuts >> k) & 1;
            out << (failed ? "FAIL" : "PASS");
            for (const auto& f : r.failures) {
                if (!(f.dutMask & (1u << k))) continue;
                char b[96];
                std::snprintf(b, sizeof b, "  [%s addr 0x%X (block %u page %u) expected 0x%04X]", OpName(f.op),
                              f.address, f.address >> 12, f.address & 0xFFF, f.expected);
                out << b;
            }
            out << "\n";
        }
        char t[64];
        std::snprintf(t, sizeof t, "%.3f", (double)r.deviceTimeNs / 1e9);
        out << "Virtual device time: " << t << " s\n";
    }
    if (!cfg.reportFile.empty() && !WriteJobReport(cfg.reportFile, cfg, r)) {
        out << "nandjob: cannot write report " << cfg.reportFile << "\n";
        if (!code) code = 2;
    }
    return code;
}

bool WriteJobReport(const std::string& path, const JobConfig& cfg, const JobResult& r) {
    std::ofstream f(path);
    if (!f) return false;
    f << "{\n  \"scheme\": " << cfg.schemeId << ",\n  \"image_blocks\": " << r.imageBlocks << ",\n";
    f << "  \"operations\": [";
    for (size_t i = 0; i < r.ops.size(); i++)
        f << (i ? ", " : "") << "{\"op\": \"" << r.ops[i].op << "\", \"result\": " << r.ops[i].result << "}";
    f << "],\n  \"duts\": [\n";
    bool first = true;
    for (int k = 0; k < 4; k++) {
        if (!(cfg.duts & (1u << k))) continue;
        f << (first ? "" : ",\n") << "    {\"dut\": " << (k + 1) << ", \"socket\": " << (4 - k) << ", \"result\": \""
          << (((r.failedDuts >> k) & 1) ? "FAIL" : "PASS") << "\", \"failures\": [";
        first = false;
        bool ff = true;
        for (const auto& x : r.failures) {
            if (!(x.dutMask & (1u << k))) continue;
            f << (ff ? "" : ", ") << "{\"operation\": " << (u32)x.op << ", \"operation_name\": \"" << OpName(x.op)
              << "\", \"mask\": " << (u32)x.dutMask << ", \"address\": " << x.address << ", \"data\": " << x.expected
              << "}";
            ff = false;
        }
        f << "]}";
    }
    f << "\n  ],\n  \"errors\": [";
    for (size_t i = 0; i < r.errors.size(); i++) {
        const auto& e = r.errors[i];
        f << (i ? ", " : "") << "{\"class\": " << e.errClass << ", \"file\": \"" << JsonEscape(e.file)
          << "\", \"line\": " << e.line << ", \"message\": "
          << (e.hasMessage ? "\"" + JsonEscape(e.msg) + "\"" : std::string("null")) << "}";
    }
    f << "],\n  \"event_log\": [";
    for (size_t i = 0; i < r.eventLog.size(); i++)
        f << (i ? ",\n    " : "\n    ") << "\"" << JsonEscape(r.eventLog[i]) << "\"";
    f << "\n  ],\n  \"virtual_device_time_ns\": " << r.deviceTimeNs << "\n}\n";
    return (bool)f;
}
