#include "tools/NandJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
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
constexpr u64 kDevBytes = (u64)kDevBlocks * kBlockBytes;

enum class Number { Ok, TooLarge, NotANumber };

// Decimal digits, or 0x and hex digits: no sign, no blanks. A run of digits
// beyond 64 bits is a number too large, not text.
Number ScanNumber(const std::string& s, u64& v) {
    size_t i = 0;
    u64 base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    }
    if (i >= s.size()) return Number::NotANumber;
    u64 x = 0;
    bool tooLarge = false;
    for (; i < s.size(); i++) {
        char c = s[i];
        u64 d;
        if (c >= '0' && c <= '9') d = (u64)(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') d = (u64)(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') d = (u64)(c - 'A' + 10);
        else return Number::NotANumber;
        if (x > (~(u64)0 - d) / base) tooLarge = true;
        else x = x * base + d;
    }
    v = x;
    return tooLarge ? Number::TooLarge : Number::Ok;
}

bool ParseNumber(const std::string& s, u64& v) { return ScanNumber(s, v) == Number::Ok; }

bool ParseU32(const std::string& s, u32& v) {
    u64 x;
    if (!ParseNumber(s, x) || x > 0xFFFFFFFFull) return false;
    v = (u32)x;
    return true;
}

std::string Trim(const std::string& s) {
    const char* blanks = " \t\r\n\f\v";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

enum class OptionValue { Number, Text, OutOfRange };

// A host option's value as the host holds it: a 32-bit number (decimal, a
// negative decimal as its 32-bit two's complement, or 0x hex; blanks around
// it do not count), or, when it is no number at all, text.
OptionValue ParseOptionValue(const std::string& given, u32& value) {
    std::string s = Trim(given);
    bool negative = !s.empty() && s[0] == '-';
    std::string digits = negative ? s.substr(1) : s;
    if (negative && digits.size() > 1 && (digits[1] == 'x' || digits[1] == 'X')) return OptionValue::Text;
    u64 v = 0;
    Number n = ScanNumber(digits, v);
    if (n == Number::NotANumber) return OptionValue::Text;
    if (n == Number::TooLarge || v > (negative ? 0x80000000ull : 0xFFFFFFFFull)) return OptionValue::OutOfRange;
    value = negative ? (u32)(0 - v) : (u32)v;
    return OptionValue::Number;
}

std::string OutOfRangeMessage(const std::string& name, const std::string& value) {
    return "--option " + name + ": the number " + Trim(value) +
           " does not fit 32 bits (0 to 4294967295, or -2147483648 to -1)";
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

// An injected fault, decoded: what it does to the device in its socket.
using FaultAction = std::function<void(SimNand&)>;

bool DecodeFault(const JobFault& f, FaultAction& act, std::string& error) {
    std::vector<std::string> w = Split(f.where, f.kind == "id" ? ',' : '/');
    if (f.kind == "program") {
        u32 b, p;
        if (w.size() == 1 && ParseU32(w[0], b) && b < kDevBlocks) {
            act = [b](SimNand& d) { d.FailProgramBlock(b); };
            return true;
        }
        if (w.size() == 2 && ParseU32(w[0], b) && ParseU32(w[1], p) && b < kDevBlocks && p < kPagesPerBlock) {
            act = [b, p](SimNand& d) { d.FailProgramPage(b, p); };
            return true;
        }
        error = "--fault program: expected BLOCK or BLOCK/PAGE, got " + f.where;
        return false;
    }
    if (f.kind == "erase") {
        u32 b;
        if (w.size() == 1 && ParseU32(w[0], b) && b < kDevBlocks) {
            act = [b](SimNand& d) { d.FailEraseBlock(b); };
            return true;
        }
        error = "--fault erase: expected BLOCK, got " + f.where;
        return false;
    }
    if (f.kind == "busy") {
        if (f.where == "now" || f.where == "next") {
            bool now = f.where == "now";
            act = [now](SimNand& d) { d.SetStuckBusy(true, now); };
            return true;
        }
        error = "--fault busy: expected now or next, got " + f.where;
        return false;
    }
    if (f.kind == "biterr") {
        // An XOR of 0 flips no bit: no fault at all.
        u32 b, p, u, x;
        if (w.size() == 4 && ParseU32(w[0], b) && ParseU32(w[1], p) && ParseU32(w[2], u) && ParseU32(w[3], x) &&
            b < kDevBlocks && p < kPagesPerBlock && u < 1056 && x != 0 && x <= 0xFFFF) {
            act = [b, p, u, x](SimNand& d) { d.AddReadBitError(b, p, u, (u16)x); };
            return true;
        }
        error = "--fault biterr: expected BLOCK/PAGE/UNIT/XOR with XOR not 0, got " + f.where;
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
        act = [id](SimNand& d) { d.SetId(id); };
        return true;
    }
    if (f.kind == "absent") {
        if (f.where == "-") {
            act = [](SimNand& d) { d.SetPresent(false); };
            return true;
        }
        error = "--fault absent: expected -, got " + f.where;
        return false;
    }
    error = "--fault: unknown kind " + f.kind + " (program, erase, busy, biterr, id, absent)";
    return false;
}

// ---- the runner's arguments, one parser per option that takes a value ----

bool ParseSchemeArg(const std::string& v, JobConfig& cfg, std::string& error) {
    if (ParseU32(v, cfg.schemeId)) return true;
    error = "--scheme: not a number: " + v + " (decimal or 0x hex, no sign or blanks)";
    return false;
}

// A file or directory name, which cannot be empty.
bool TakePath(const char* arg, const char* what, const std::string& v, std::string& path, std::string& error) {
    if (v.empty()) {
        error = std::string(arg) + ": the " + what + " name is empty";
        return false;
    }
    path = v;
    return true;
}

bool ParseImageArg(const std::string& v, JobConfig& cfg, std::string& error) {
    return TakePath("--image", "file", v, cfg.imagePath, error);
}

bool ParseOptionArg(const std::string& v, JobConfig& cfg, std::string& error) {
    size_t eq = v.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = "--option: expected NAME=VALUE, got " + v;
        return false;
    }
    std::string name = v.substr(0, eq), value = v.substr(eq + 1);
    u32 n;
    if (ParseOptionValue(value, n) == OptionValue::OutOfRange) {
        error = OutOfRangeMessage(name, value);
        return false;
    }
    cfg.options.push_back({name, value});
    return true;
}

// N=REST with N a number, for --host-flag and --param.
bool SplitIndexed(const std::string& a, const std::string& v, const char* rest, u32& n, std::string& value,
                  std::string& error) {
    size_t eq = v.find('=');
    if (eq == std::string::npos || !ParseU32(v.substr(0, eq), n)) {
        error = a + ": expected N=" + rest + ", got " + v;
        return false;
    }
    value = v.substr(eq + 1);
    return true;
}

bool ParseHostFlagArg(const std::string& v, JobConfig& cfg, std::string& error) {
    u32 n;
    std::string value;
    if (!SplitIndexed("--host-flag", v, "V", n, value, error)) return false;
    u64 fv;
    if (!ParseNumber(value, fv) || fv > 0x7FFFFFFF) {
        error = "--host-flag: not a number: " + value;
        return false;
    }
    cfg.hostFlags[(int)n] = (int)fv;
    return true;
}

bool ParseParamArg(const std::string& v, JobConfig& cfg, std::string& error) {
    u32 n;
    std::string value;
    if (!SplitIndexed("--param", v, "TEXT", n, value, error)) return false;
    cfg.params[(int)n] = value;
    return true;
}

bool ParseDutsArg(const std::string& v, JobConfig& cfg, std::string& error) {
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
    return true;
}

// DUT:B1,B2,... ; an empty list (DUT:) gives the DUT no factory bad block.
bool ParseBadArg(const std::string& v, JobConfig& cfg, std::string& error) {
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
    std::vector<u32>& blocks = cfg.bad[dut];
    if (c + 1 == v.size()) return true;
    for (const std::string& b : Split(v.substr(c + 1), ',')) {
        u32 blk;
        if (b.empty()) {
            error = "--bad: empty block number in " + v;
            return false;
        }
        if (!ParseU32(b, blk) || blk >= kDevBlocks) {
            error = "--bad: not a block number below 4096: " + b;
            return false;
        }
        blocks.push_back(blk);
    }
    return true;
}

bool ParseFaultArg(const std::string& v, JobConfig& cfg, std::string& error) {
    std::vector<std::string> f = Split(v, ':');
    JobFault jf;
    if (f.size() != 3 || !ParseDut(f[0], jf.dut)) {
        error = "--fault: expected DUT:KIND:WHERE with DUT 1 to 4, got " + v;
        return false;
    }
    jf.kind = f[1];
    jf.where = f[2];
    FaultAction act;
    if (!DecodeFault(jf, act, error)) return false;
    cfg.faults.push_back(jf);
    return true;
}

bool ParseOpsArg(const std::string& v, JobConfig& cfg, std::string& error) {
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
    return true;
}

bool ParseControllerArg(const std::string& v, JobConfig& cfg, std::string& error) {
    if (v != "standard" && v != "tsop" && v != "accelerated" && v != "streaming") {
        error = "--controller: unknown kind " + v + " (standard, tsop, accelerated, streaming)";
        return false;
    }
    cfg.controller = v;
    return true;
}

bool ParseDumpDirArg(const std::string& v, JobConfig& cfg, std::string& error) {
    return TakePath("--dump-dir", "directory", v, cfg.dumpDir, error);
}

bool ParseReportArg(const std::string& v, JobConfig& cfg, std::string& error) {
    return TakePath("--report", "file", v, cfg.reportFile, error);
}

struct ValueArg {
    const char* name;
    bool (*parse)(const std::string& v, JobConfig& cfg, std::string& error);
};

const ValueArg kValueArgs[] = {
    {"--scheme", ParseSchemeArg},       {"--image", ParseImageArg},       {"--option", ParseOptionArg},
    {"--host-flag", ParseHostFlagArg},  {"--param", ParseParamArg},       {"--duts", ParseDutsArg},
    {"--bad", ParseBadArg},             {"--fault", ParseFaultArg},       {"--ops", ParseOpsArg},
    {"--controller", ParseControllerArg}, {"--dump-dir", ParseDumpDirArg}, {"--report", ParseReportArg},
};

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
           "                          then spare area, 16-bit units high byte first; a\n"
           "                          regular file of whole pages (2112 bytes), at most\n"
           "                          the device; a last part block is completed with\n"
           "                          erased pages\n"
           "  --option NAME=VALUE     host option by name: a 32-bit number (decimal, -N\n"
           "                          as its two's complement, or 0x hex; blanks around\n"
           "                          it ignored) or, when no number, text; options the\n"
           "                          module never read are listed at the end\n"
           "  --host-flag N=V         host setting N (e.g. 8 = byte swap)\n"
           "  --param N=TEXT          job parameter string N (18 = user-data size)\n"
           "  --duts LIST             DUTs in sockets, e.g. 1,2,4 (default 1,2,3,4)\n"
           "  --bad DUT:B1,B2,...     factory bad blocks of a DUT (repeatable; any --bad\n"
           "                          replaces the default bad blocks; DUT: with no\n"
           "                          list gives that DUT none)\n"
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
           "Numbers in the runner's own arguments are decimal or 0x hex, no sign or\n"
           "blanks. Sockets are shown as the host numbers them: socket 5-K holds DUT K.\n"
           "Exit status: 0 all sockets passed, 1 a socket failed or the job ended on an\n"
           "error, 2 bad arguments, unreadable files, or a dump or report that could not\n"
           "be written.\n";
}

bool ParseJobArgs(int argc, char** argv, JobConfig& cfg, std::string& error, bool& listSchemes, bool& help) {
    listSchemes = help = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--list-schemes") {
            listSchemes = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            help = true;
            continue;
        }
        if (a == "--no-progress") {
            cfg.progress = false;
            continue;
        }
        const ValueArg* arg = nullptr;
        for (const ValueArg& k : kValueArgs)
            if (a == k.name) arg = &k;
        if (!arg) {
            error = "unknown argument: " + a;
            return false;
        }
        if (i + 1 >= argc) {
            error = "option " + a + " needs a value";
            return false;
        }
        if (!arg->parse(argv[++i], cfg, error)) return false;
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

// A file the job writes a result into. It is opened before the job, so that a
// path that cannot be written is refused before any device is touched; every
// write and the close are checked.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        if (m_f) std::fclose(m_f);
    }
    bool Open(const std::string& path, const char* mode) {
        m_path = path;
        m_f = std::fopen(path.c_str(), mode);
        if (!m_f) m_error = std::strerror(errno);
        return m_f != nullptr;
    }
    bool IsOpen() const { return m_f != nullptr; }
    std::FILE* Get() const { return m_f; }
    const std::string& Path() const { return m_path; }
    bool Write(const std::string& text) {
        return Check(std::fwrite(text.data(), 1, text.size(), m_f) == text.size());
    }
    // A failed write the caller made through Get().
    bool Check(bool ok) {
        if (!ok && m_error.empty()) m_error = std::strerror(errno ? errno : EIO);
        return ok;
    }
    // Closes the file; false when it or any write before it failed.
    bool Close() {
        if (!m_f) return false;
        bool ok = std::fflush(m_f) == 0 && !std::ferror(m_f);
        if (!ok && m_error.empty()) m_error = std::strerror(errno ? errno : EIO);
        if (std::fclose(m_f) != 0 && ok) {
            ok = false;
            m_error = std::strerror(errno);
        }
        m_f = nullptr;
        return ok && m_error.empty();
    }
    // Closes and removes a file nothing was written into.
    void Discard() {
        if (m_f) std::fclose(m_f);
        m_f = nullptr;
        std::remove(m_path.c_str());
    }
    const std::string& Error() const { return m_error; }

private:
    std::FILE* m_f = nullptr;
    std::string m_path;
    std::string m_error;
};

// Every file the job writes: one dump per DUT in a socket, the read-back
// image when the job reads, and the report.
struct JobOutputs {
    OutputFile dumps[4];
    OutputFile readBack;
    OutputFile report;
};

bool OpenOutputs(const JobConfig& cfg, JobOutputs& o, std::string& error) {
    if (!cfg.dumpDir.empty()) {
        auto open = [&](OutputFile& f, const std::string& name) {
            if (f.Open(cfg.dumpDir + "/" + name, "wb")) return true;
            error = "cannot write into dump directory " + cfg.dumpDir + ": " + f.Error();
            return false;
        };
        for (int k = 0; k < 4; k++)
            if ((cfg.duts & (1u << k)) && !open(o.dumps[k], "dut" + std::to_string(k + 1) + ".bin")) return false;
        bool reads = false;
        for (const std::string& op : cfg.ops) reads = reads || op == "read";
        if (reads && !open(o.readBack, "read.bin")) return false;
    }
    if (!cfg.reportFile.empty() && !o.report.Open(cfg.reportFile, "w")) {
        error = "cannot write report " + cfg.reportFile + ": " + o.report.Error();
        return false;
    }
    return true;
}

// "1 page", "2 pages".
std::string Counted(u64 n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

// Reads the image file after checking, from one look at the opened file,
// that it can be an image: a regular file, no larger than the device, a
// whole number of pages. A last block of fewer pages is completed with
// erased pages (0xFF); padPages says how many.
bool LoadImageFile(const std::string& path, std::vector<u8>& image, u32& padPages, std::string& error) {
    // Non-blocking, so that a FIFO is refused rather than waited on.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read image file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { close(*f); });
    struct stat st;
    const std::string tooLarge = "image file " + path + " is larger than the device: ";
    const std::string holds = ", the device holds " + std::to_string(kDevBytes) + " (4096 blocks of 64 pages of " +
                              std::to_string(kPageBytes) + " bytes)";
    if (fstat(fd, &st) != 0) {
        error = errno == EOVERFLOW ? tooLarge + "more than 2 GB" + holds
                                   : "cannot read image file " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        const char* what = S_ISDIR(st.st_mode)                         ? "a directory"
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                        : "a pipe or socket";
        error = "image file " + path + " is not a regular file (" + what + ")";
        return false;
    }
    const u64 size = (u64)st.st_size;
    if (size == 0) {
        error = "image file " + path + " is empty";
        return false;
    }
    if (size > kDevBytes) {
        error = tooLarge + std::to_string(size) + " bytes" + holds;
        return false;
    }
    if (size % kPageBytes) {
        error = "image file " + path + " is not a whole number of pages: " + std::to_string(size) + " bytes is " +
                Counted(size / kPageBytes, "page") + " and " + Counted(size % kPageBytes, "byte") +
                " (a page is " + std::to_string(kPageBytes) + " bytes, main area then spare area)";
        return false;
    }
    const u64 whole = (size + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    padPages = (u32)((whole - size) / kPageBytes);
    // One buffer of the image's final size, read into in place.
    image.assign((size_t)whole, 0xFF);
    for (u64 done = 0; done < size;) {
        ssize_t n = read(fd, image.data() + done, (size_t)std::min<u64>(size - done, 1u << 24));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "error reading image file " + path + ": " +
                    (n < 0 ? std::strerror(errno) : "the file became shorter while it was read");
            return false;
        }
        done += (u64)n;
    }
    return true;
}

// The image as the host holds it: the file, or the generated one.
bool PrepareImage(const JobConfig& cfg, std::vector<u8>& image, std::string& error, std::ostream& out) {
    if (cfg.imagePath.empty()) {
        image = GenerateImage(cfg.generatedBlocks < kDevBlocks ? cfg.generatedBlocks : kDevBlocks);
        return true;
    }
    u32 pad = 0;
    if (!LoadImageFile(cfg.imagePath, image, pad, error)) return false;
    if (pad && !cfg.quiet) {
        u32 pages = (u32)(image.size() / kPageBytes) - pad;
        out << "Image " << cfg.imagePath << ": " << pages << " pages; block " << pages / kPagesPerBlock
            << " is completed with " << pad << " erased pages (0xFF)\n";
    }
    return true;
}

// The board: the controller, the DUTs in their sockets with their factory
// bad blocks and injected faults.
std::unique_ptr<SimBoard> BuildBoard(const JobConfig& cfg, SimFpgaVariant& variant, std::string& error) {
    SimBoardConfig bc;
    bc.variant = VariantOf(cfg.controller, bc.revision);
    bc.geometry = SimNandGeometry::X16(kDevBlocks);
    bc.presentDuts = cfg.duts;
    bc.activeDuts = cfg.duts;
    variant = bc.variant;
    auto board = std::make_unique<SimBoard>(bc);
    for (int k = 0; k < 4; k++)
        if (!(cfg.duts & (1u << k))) board->dut(k).SetPresent(false);
    for (const auto& e : cfg.bad)
        if (cfg.duts & (1u << (e.first - 1)))
            for (u32 b : e.second) board->dut(e.first - 1).PlaceBadBlockMark(b);
    for (const JobFault& f : cfg.faults) {
        FaultAction act;
        if (!DecodeFault(f, act, error)) return nullptr;
        act(board->dut(f.dut - 1));
    }
    return board;
}

// The host's options, settings, parameters, selection lists and image.
bool ConfigureHost(SimBoardHost& host, const JobConfig& cfg, std::vector<u8>&& image, std::string& error) {
    host.SetOption("Bad block handling type", cfg.schemeId);
    for (const auto& o : cfg.options) {
        u32 v = 0;
        OptionValue kind = ParseOptionValue(o.second, v);
        if (kind == OptionValue::OutOfRange) {
            error = OutOfRangeMessage(o.first, o.second);
            return false;
        }
        // A later value of the same option replaces the earlier one.
        host.ClearOption(o.first);
        if (kind == OptionValue::Number) host.SetOption(o.first, v);
        else host.SetTextOption(o.first, o.second);
    }
    for (const auto& h : cfg.hostFlags) host.SetHostFlag(h.first, h.second);
    for (const auto& p : cfg.params) host.SetParam(p.first, p.second);
    host.SetBlockCount(kDevBlocks);
    host.SetImage(std::move(image));
    host.SetJobType(1);
    return true;
}

// The progress line: one line per 64 blocks polled, rewritten in place on a
// terminal, else one line per 1024 blocks.
class Progress {
public:
    Progress(const JobConfig& cfg, u32 imageBlocks, SimBoard& board, std::ostream& out)
        : m_inPlace(cfg.progressInPlace), m_board(board), m_out(out) {
        u64 totalPolls = 0;
        for (const std::string& op : cfg.ops) {
            if (op == "erase") totalPolls += kDevBlocks;
            else if (op == "program" || op == "verify" || op == "read" || op == "blankcheck") totalPolls += imageBlocks;
        }
        m_show = cfg.progress && !cfg.quiet && totalPolls >= 256;
    }
    bool Shown() const { return m_show; }
    void Start(const std::string& op, u64 polls) {
        m_op = op;
        m_base = polls;
    }
    void Poll(u64 polls) {
        u64 n = polls - m_base;
        if (m_inPlace) {
            if (n % 64 == 0)
                m_out << "\r  " << m_op << ": " << n << " blocks, virtual time " << m_board.NowNs() / 1000000
                      << " ms   " << std::flush;
        } else if (n % 1024 == 0) {
            m_out << "  " << m_op << ": " << n << " blocks, virtual time " << m_board.NowNs() / 1000000 << " ms\n"
                  << std::flush;
        }
    }
    void Clear() {
        if (m_show && m_inPlace) m_out << "\r" << std::string(70, ' ') << "\r" << std::flush;
    }

private:
    bool m_show = false;
    bool m_inPlace;
    std::string m_op;
    u64 m_base = 0;
    SimBoard& m_board;
    std::ostream& m_out;
};

// The host's operation sequence on the loaded module: Initialize, PowerUp,
// the chosen operations, PowerDown. An error report ends it (the devices
// are powered down if they were up).
void RunOperations(ModuleSession& session, SimBoard& board, SimFpgaVariant variant, const JobConfig& cfg,
                   Progress& progress, JobResult& r, std::vector<u8>& readBack) {
    SimBoardHost& host = board.host;
    // The host holds the image; the slices below point into its copy.
    std::vector<u8>& hostImage = const_cast<std::vector<u8>&>(host.Image());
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
    if (variant == SimFpgaVariant::Streaming) info.kind = IMAGE_PAGE_KIND_STREAM;

    bool powered = false;
    try {
        ba->Initialize();
        ba->PowerUp();
        powered = true;
        for (const std::string& op : cfg.ops) {
            progress.Start(op, host.polls);
            u64 t0 = board.NowNs(), a0 = Bus::AccessCount();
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
            r.ops.push_back({op, res, board.NowNs() - t0, Bus::AccessCount() - a0});
            progress.Clear();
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
    progress.Clear();
}

// What the host saw, and the exit code it gives: 1 when an operation or a
// socket failed or an error report ended the job.
int CollectResults(const JobConfig& cfg, SimBoard& board, JobResult& r) {
    SimBoardHost& host = board.host;
    r.deviceTimeNs = board.NowNs();
    r.busAccesses = Bus::AccessCount();
    r.busCyclePs = board.clock.BusCyclePs();
    r.failures = host.failures;
    r.errors = host.errors;
    r.eventLog = host.eventLog;
    r.dutsInSockets = cfg.duts;
    for (const std::string& name : host.UnreadOptions())
        for (const auto& o : cfg.options)
            if (o.first == name) {
                r.unreadOptions.push_back(name);
                break;
            }
    int code = 0;
    for (const auto& f : r.failures) r.failedDuts |= f.dutMask;
    r.failedDuts &= cfg.duts;
    for (const auto& o : r.ops)
        if (o.result != 0) code = 1;
    if (r.aborted || !r.errors.empty() || r.failedDuts) code = 1;
    if (r.failedDuts == 0 && (r.aborted || !r.errors.empty())) r.failedDuts = cfg.duts;
    return code;
}

// Writes each DUT's device contents and the read-back image into the files
// opened for them. False when a write failed (said on out).
bool WriteDumps(SimBoard& board, const std::vector<u8>& readBack, JobOutputs& o,
                std::ostream& out) {
    bool ok = true;
    auto finish = [&](OutputFile& f, bool written) {
        bool closed = f.Check(written) && f.Close();
        if (!closed) {
            out << "nandjob: cannot write " << f.Path() << ": " << f.Error() << "\n";
            ok = false;
        }
    };
    for (int k = 0; k < 4; k++)
        if (o.dumps[k].IsOpen()) finish(o.dumps[k], board.dut(k).DumpTo(o.dumps[k].Get()));
    if (o.readBack.IsOpen()) {
        if (readBack.empty()) {
            o.readBack.Discard();  // the job ended before its read
        } else {
            finish(o.readBack, std::fwrite(readBack.data(), 1, readBack.size(), o.readBack.Get()) == readBack.size());
        }
    }
    return ok;
}

void PrintSummary(const JobConfig& cfg, const JobResult& r, std::ostream& out) {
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
    if (!r.unreadOptions.empty()) {
        out << "Options the module never read: ";
        for (size_t i = 0; i < r.unreadOptions.size(); i++) {
            const std::string& name = r.unreadOptions[i];
            out << (i ? ", " : "") << "\"" << name << "\"";
            for (const auto& o : cfg.options) {
                u32 v;
                if (o.first == name && ParseOptionValue(o.second, v) == OptionValue::Text)
                    out << " (text \"" << o.second << "\")";
            }
        }
        out << "\n";
    }
}

std::string JobReportJson(const JobConfig& cfg, const JobResult& r) {
    std::ostringstream f;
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
    f << "\n  ],\n  \"unread_options\": [";
    for (size_t i = 0; i < r.unreadOptions.size(); i++)
        f << (i ? ", " : "") << "\"" << JsonEscape(r.unreadOptions[i]) << "\"";
    f << "],\n  \"virtual_device_time_ns\": " << r.deviceTimeNs << "\n}\n";
    return f.str();
}

}  // namespace

int RunJob(const JobConfig& cfg, JobResult& r, std::ostream& out) {
    r = JobResult();
    std::vector<u8> image;
    if (!PrepareImage(cfg, image, r.setupError, out)) return 2;
    r.imageBlocks = (u32)(image.size() / kBlockBytes);

    Bus::Reset();
    SimFpgaVariant variant;
    std::unique_ptr<SimBoard> board = BuildBoard(cfg, variant, r.setupError);
    if (!board) return 2;
    SimBoardHost& host = board->host;
    if (!ConfigureHost(host, cfg, std::move(image), r.setupError)) return 2;
    JobOutputs outputs;
    if (!OpenOutputs(cfg, outputs, r.setupError)) return 2;

    Progress progress(cfg, r.imageBlocks, *board, out);
    if (progress.Shown()) host.onPoll = [&progress](u64 polls) { progress.Poll(polls); };

    board->ResetClock();
    Bus::ResetCounters();
    ModuleSession session;
    if (!session.Load(&host)) {
        r.setupError = "the module could not be loaded: " + session.Error();
        return 1;
    }
    std::vector<u8> readBack;
    RunOperations(session, *board, variant, cfg, progress, r, readBack);
    session.Unload();
    host.onPoll = nullptr;

    int code = CollectResults(cfg, *board, r);
    // A result the user asked for that could not be written gives exit 2,
    // even when a socket failed: the job's record is incomplete.
    if (!WriteDumps(*board, readBack, outputs, out)) code = 2;
    if (!cfg.quiet) PrintSummary(cfg, r, out);
    if (outputs.report.IsOpen()) {
        OutputFile& f = outputs.report;
        bool written = f.Write(JobReportJson(cfg, r));
        if (!f.Close() || !written) {
            out << "nandjob: cannot write report " << cfg.reportFile << ": " << f.Error() << "\n";
            code = 2;
        }
    }
    return code;
}

bool WriteJobReport(const std::string& path, const JobConfig& cfg, const JobResult& r) {
    OutputFile f;
    if (!f.Open(path, "w")) return false;
    bool written = f.Write(JobReportJson(cfg, r));
    return f.Close() && written;
}
