/*
 * Checks a module's configuration block, turns its text into settings and starts the module's main
 * process from them. LmLoad drives the sequence: parse, write the self pointer, restore load-time
 * data, create the block, create the process in it, start it. A parse failure stops the sequence
 * before the first write to the block, with the reason in err. Restore functions come from
 * LmLoadState objects, which register them in a shared list as they are constructed.
 */
#include "loader.h"

#include <cstdio>
#include <cstring>

namespace {

std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...) {
    // Longer messages are cut to 255 characters.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Decimal, or hexadecimal after 0x; no sign, no blanks, fits 32 bits.
bool ParseNumber(const std::string& s, u32& out) {
    if (s.empty()) return false;
    u64 v = 0;
    size_t i = 0;
    int base = 10;
    // A bare "0x" stays decimal and is refused at the x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    }
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * (u64)base + (u64)d;
        // Tested after each digit, so v is below 2^32 before the next multiplication and the
        // 64-bit arithmetic cannot overflow.
        if (v > 0xFFFFFFFFull) return false;
    }
    out = (u32)v;
    return true;
}

bool ParseList(const std::string& s, std::vector<u32>& out) {
    out.clear();
    size_t at = 0;
    for (;;) {
        size_t comma = s.find(',', at);
        u32 v;
        // An empty item fails in ParseNumber, so "", "1,,2" and "1," are refused, while
        // "512,0x400" gives 512 and 1024. On failure out keeps the numbers read so far.
        if (!ParseNumber(s.substr(at, comma == std::string::npos ? std::string::npos : comma - at), v)) return false;
        out.push_back(v);
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

bool IsHex8(const std::string& s) {
    if (s.size() != 8) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

const std::string* LmConfig::Find(const std::string& key) const {
    for (const auto& e : entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

bool LmConfigParse(const u8* block, size_t size, LmConfig& cfg, std::string& err) {
    cfg = LmConfig();
    if (!block || size < LM_CONFIG_HEADER_SIZE) {
        err = Fmt("configuration block too short: %u bytes, the header alone is %u", (unsigned)size,
                  (unsigned)LM_CONFIG_HEADER_SIZE);
        return false;
    }
    u32 magic = GetBE32(block);
    if (magic != LM_CONFIG_MAGIC) {
        err = Fmt("bad configuration block magic 0x%08X (expected 0x%08X)", (unsigned)magic, (unsigned)LM_CONFIG_MAGIC);
        return false;
    }
    cfg.textAreaSize = GetBE32(block + 4);
    cfg.textLength = GetBE32(block + 8);
    // The length check above keeps this subtraction from wrapping.
    if (cfg.textAreaSize > size - LM_CONFIG_HEADER_SIZE) {
        err = Fmt("text area of %u bytes does not fit the configuration block of %u bytes",
                  (unsigned)cfg.textAreaSize, (unsigned)size);
        return false;
    }
    if (cfg.textLength > cfg.textAreaSize) {
        err = Fmt("key/value text of %u bytes is longer than its area of %u bytes", (unsigned)cfg.textLength,
                  (unsigned)cfg.textAreaSize);
        return false;
    }
    const char* title = reinterpret_cast<const char*>(block + 36);
    size_t tlen = strnlen(title, LM_CONFIG_TITLE_SIZE);
    // strnlen gives the full 32 when it finds no NUL, so a title has at most 31 characters.
    if (tlen == LM_CONFIG_TITLE_SIZE) {
        err = "configuration block title is not terminated within its 32 bytes";
        return false;
    }
    cfg.title.assign(title, tlen);

    const char* text = reinterpret_cast<const char*>(block + LM_CONFIG_HEADER_SIZE);
    for (u32 i = cfg.textLength; i < cfg.textAreaSize; ++i) {
        if (text[i] != 0) {
            err = Fmt("text area holds data after the %u bytes of key/value text (offset %u)",
                      (unsigned)cfg.textLength, (unsigned)i);
            return false;
        }
    }
    // With the last byte known to be a line feed, the memchr below finds one for each line and
    // never returns null.
    if (cfg.textLength > 0 && text[cfg.textLength - 1] != '\n') {
        err = "last key/value line is not ended by a line feed";
        return false;
    }
    int lineNo = 0;
    for (u32 at = 0; at < cfg.textLength;) {
        ++lineNo;
        const char* lf = static_cast<const char*>(std::memchr(text + at, '\n', cfg.textLength - at));
        std::string line(text + at, (size_t)(lf - (text + at)));
        at = (u32)(lf - text) + 1;
        if (line.find('\0') != std::string::npos) {
            err = Fmt("key/value line %d holds a NUL byte", lineNo);
            return false;
        }
        // Splits at the first '=': "A=B=C" has key A and value B=C. An empty value passes here, an
        // empty key does not.
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            err = Fmt("key/value line %d is not of the form key=value: \"%s\"", lineNo, line.c_str());
            return false;
        }
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // Keys are kept unique, so the first match in Find is the only one.
        if (cfg.Find(key)) {
            err = "key " + key + " given twice";
            return false;
        }
        cfg.entries.push_back({key, value});
    }

    static const char* const kRequired[] = {
        "OSE_LM_IDENTITY",        "OSE_LM_STACK_SIZES", "OSE_LM_SIGNAL_SIZES",    "OSE_LM_POOL_SIZE",
        "OSE_LM_SUPERVISOR_MODE", "OSE_LM_MAIN_NAME",   "OSE_LM_MAIN_STACK_SIZE", "OSE_LM_MAIN_PRIORITY",
    };
    // Presence is settled here because the code below dereferences Find's result without a test.
    for (const char* k : kRequired) {
        if (!cfg.Find(k)) {
            err = Fmt("configuration key %s is missing", k);
            return false;
        }
    }
    // Returns false so that a check can set err and leave in one statement.
    auto bad = [&](const char* key) {
        err = Fmt("configuration key %s has a bad value \"%s\"", key, cfg.Find(key)->c_str());
        return false;
    };
    cfg.identity = *cfg.Find("OSE_LM_IDENTITY");
    if (!IsHex8(cfg.identity)) return bad("OSE_LM_IDENTITY");
    if (!ParseList(*cfg.Find("OSE_LM_STACK_SIZES"), cfg.stackSizes)) return bad("OSE_LM_STACK_SIZES");
    if (!ParseList(*cfg.Find("OSE_LM_SIGNAL_SIZES"), cfg.signalSizes)) return bad("OSE_LM_SIGNAL_SIZES");
    if (!ParseNumber(*cfg.Find("OSE_LM_POOL_SIZE"), cfg.poolSize) || cfg.poolSize == 0)
        return bad("OSE_LM_POOL_SIZE");
    const std::string& sup = *cfg.Find("OSE_LM_SUPERVISOR_MODE");
    if (sup != "YES" && sup != "NO") return bad("OSE_LM_SUPERVISOR_MODE");
    cfg.supervisorMode = sup == "YES";
    cfg.mainName = *cfg.Find("OSE_LM_MAIN_NAME");
    if (cfg.mainName.empty()) return bad("OSE_LM_MAIN_NAME");
    if (!ParseNumber(*cfg.Find("OSE_LM_MAIN_STACK_SIZE"), cfg.mainStackSize) || cfg.mainStackSize == 0)
        return bad("OSE_LM_MAIN_STACK_SIZE");
    // Priority 0 is accepted, unlike a pool size or stack size of 0.
    if (!ParseNumber(*cfg.Find("OSE_LM_MAIN_PRIORITY"), cfg.mainPriority) || cfg.mainPriority > 31)
        return bad("OSE_LM_MAIN_PRIORITY");
    err.clear();
    return true;
}

namespace {
std::vector<void (*)()>& LoadStates() {
    // A local static is built on first use, so an LmLoadState constructed during another file's
    // static initialisation already finds the list.
    static std::vector<void (*)()> restores;
    return restores;
}
}  // namespace

LmLoadState::LmLoadState(void (*restore)()) { LoadStates().push_back(restore); }

void LmLoadStateRestore() {
    // Runs in order of registration, which C++ leaves open between source files; a restore
    // function cannot count on another having run.
    for (void (*restore)() : LoadStates()) restore();
}

bool LmLoad(u8* block, size_t size, OSENTRYPOINT* mainEntry, LmLoadedModule& out, std::string& err) {
    out = LmLoadedModule();
    if (!mainEntry) {
        err = "no main process entry";
        return false;
    }
    if (!LmConfigParse(block, size, out.cfg, err)) return false;
    // Relocate the self pointer; on a 64-bit build the word keeps the low
    // 32 bits of the address. Nothing here reads it back.
    PutBE32(block + LM_CONFIG_SELF_OFFSET, (u32)(uintptr_t)block);
    // Must come before start, or the main process could see data left by an earlier load.
    LmLoadStateRestore();
    out.block = create_block(out.cfg.identity.c_str());
    out.mainPid = create_process(OS_PRI_PROC, out.cfg.mainName.c_str(), mainEntry, out.cfg.mainStackSize,
                                 out.cfg.mainPriority, 0, out.block, nullptr, 0, 0);
    // Until this call the process is a record without a thread.
    start(out.mainPid);
    return true;
}
