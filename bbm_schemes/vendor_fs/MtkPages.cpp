#include "bbm_schemes/vendor_fs/MtkPages.h"

#include <cstring>

namespace MtkPages {

namespace {

const char kFotaText[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";  // 31 bytes, no zero written

bool Has(const Layout& l, u32 p, u32 bit) { return p < MAX_PARTITIONS && (l.attr[p] & bit) != 0; }
u64 Last(const Layout& l, u32 p) { return (u64)l.start[p] + l.size[p] - 1; }
// The partition on which the layout-1 pages shorten the list: the U-image
// last, or in the V306 revision the B-image last.
bool LastIsSpecial(const Layout& l) {
    return l.n >= 1 && Has(l, l.n - 1, l.v306 ? ATTR_B_IMAGE : ATTR_U_IMAGE);
}
bool UImageBelow(const Layout& l, u32 limit) {
    return l.v306 && l.u_image > 0 && (u32)l.u_image < limit;
}
// A 16-bit value into page byte `at` of a page covering table bytes from
// lo, only the bytes that lie in the page.
void PutLE16In(u8* page, u32 page_bytes, u64 at, u16 v) {
    if (at < page_bytes) page[at] = (u8)v;
    if (at + 1 < page_bytes) page[at + 1] = (u8)(v >> 8);
}

}  // namespace

void BootRecords(u8* page, const Layout& l, const Refs& r, const u8* ex_record) {
    u32 ex = 0;
    if (ex_record)
        for (u32 w = 0; w < EX_RECORD_BYTES / 4; ++w) ex ^= GetLE32(ex_record + 4 * w);
    for (u32 k = 0; k < 8; ++k) {
        u8* rec = page + 64 * k;
        if (ex_record) PutLE32(rec + 24, GetLE32(rec + 24) ^ ex);
        for (u32 j = 1; j <= 6; ++j) {
            const u64 b = (u64)l.start[0] + j;
            PutLE16(rec + 50 + 2 * (j - 1), b < l.start[1] ? (u16)r.Phys(b) : 0);
        }
    }
}

void FotaHeader(u8* page) { std::memcpy(page, kFotaText, sizeof kFotaText - 1); }

void SpacePage(u8* page, const Layout& l, const Refs& r) {
    const u32 n = l.n;
    u32 f, e, limit, count;
    const bool layout1 = l.feature == 1;
    if (layout1) {
        f = 3;
        e = 17;
        const bool special = LastIsSpecial(l);
        limit = special ? n - 1 : n;
        count = special ? n - 4 : n - 3;
        if (UImageBelow(l, limit)) --count;
    } else {
        f = 2;
        e = 16;
        limit = n;
        count = n - 2;
    }
    PutLE32(page + 4, count);
    u8* out = page + 8;
    for (u32 i = f; i < e; ++i) {
        if (i - f == 10) {
            std::memset(out, 0xFF, 16);
            if (l.v306 && layout1) {
                if (UImageBelow(l, limit)) {
                    const u32 u = (u32)l.u_image;
                    PutLE32(out, r.Ref(l.start[u]));
                    PutLE32(out + 4, r.Ref(Last(l, u)));
                }
                if (Has(l, n - 1, ATTR_B_IMAGE)) {
                    PutLE32(out + 8, r.Ref(l.start[n - 1]));
                    PutLE32(out + 12, r.Ref(Last(l, n - 1)));
                }
            } else if (n >= 1 && Has(l, n - 1, ATTR_U_IMAGE)) {
                PutLE32(out, r.Ref(l.start[n - 1]));
                PutLE32(out + 4, r.Ref(Last(l, n - 1)));
            }
            out += 16;
        }
        std::memset(out, 0, 12);
        const bool u_slot = l.v306 && layout1 && l.u_image > 0 && (u32)l.u_image == i;
        if (i < limit && !u_slot) {
            const u32 first = r.Ref(l.start[i]);
            const u32 last = r.Ref(Last(l, i));
            PutLE32(out, first);
            PutLE32(out + 4, last);
            PutLE32(out + 8, l.max_blks[i] ? first + l.max_blks[i] - 1 : last);
        }
        out += 12;
    }
    std::memset(page + 192, 0, 268 - 192);
    u32 sum = 0;
    for (u32 w = 0; w < 67; ++w) sum += GetLE32(page + 4 * w);
    PutLE32(page + 268, sum);
}

void ListPage(u8* page, const Layout& l, const Refs& r) {
    const u32 n = l.n;
    u32 f = 2, limit = n, count = n - 2;
    if (l.feature == 3) {
        f = 1;
        count = n - 1;
    } else if (l.feature == 1) {
        if (LastIsSpecial(l)) {
            limit = n - 1;
            count = n - 3;
        }
        if (UImageBelow(l, limit)) --count;
    }
    for (u32 k = 0; k < 10; ++k) {
        const u32 i = f + k;
        u8* entry = page + 16 * k;
        if (l.v306 && l.feature == 1 && l.u_image > 0 && (u32)l.u_image == i) continue;
        const bool written = i < limit && !(l.feature == 1 && k == 0);
        const u32 v = written ? r.Ref(l.start[i]) : 0;
        PutLE32(entry + 8, v);
        if (written && Has(l, i, ATTR_ENTRY0)) PutLE32(page + 8, v);
        if (Has(l, i, ATTR_BLOCK_LIST))
            std::memcpy(entry + 12, "ENFB", 4);
        else if (Has(l, i, ATTR_RESB))
            std::memcpy(entry + 12, "RESB", 4);
    }
    PutLE32(page + 160, count);
}

bool BlockListPage(u8* page, const Layout& l, const Refs& r, u32 p, u32 q) {
    const u32 per_page = l.main_bytes / 4;
    u64 lo = (u64)q * per_page;
    if (l.feature == 1 && Has(l, p, ATTR_LIST_PAGE1)) {
        if (q == 0) return false;
        lo = (u64)(q - 1) * per_page;
    }
    if (lo > l.size[p]) return false;
    const u64 left = l.size[p] - lo;
    const u32 n = left < per_page ? (u32)left : per_page;
    for (u32 e = 0; e < n; ++e) PutLE32(page + 4 * e, r.Ref((u64)l.start[p] + lo + 1 + e));
    return true;
}

void PatchExHeader(u8* record, const Layout& l, const Refs& r, bool first_block_nonzero) {
    const u64 s = first_block_nonzero ? l.start[1] : 0;
    const u32 last = (u32)Last(l, 1);
    for (u32 k = 0; k < 10; ++k)
        if (s + k <= last) PutLE32(record + 32 + 8 * k, r.Ref(s + k));
    PutLE32(record + 108, r.Ref(last));
}

void PatternValue(u8* page, u32 v) {
    PutLE32(page + 64, v);
    PutLE32(page + 320, v);
}

bool MappingTablePage(u8* page, u32 main_bytes, u32 table_bytes, u32 q, const u8* records,
                      u32 count, u32 region) {
    const u64 lo = (u64)q * main_bytes, hi = lo + main_bytes;
    if (lo >= table_bytes) return false;
    const u64 trailer = (u64)table_bytes - 16;
    for (u32 i = 0; i < count; ++i) {
        const u8* rec = records + RECORD_BYTES * i;
        if (GetLE16(rec) != region) continue;
        const u64 entry = 2 * (u64)GetLE16(rec + 2);
        if (entry >= lo && entry < hi) PutLE16In(page, main_bytes, entry - lo, GetLE16(rec + 8));
        const u64 slot = trailer + 2 * (u64)rec[4];
        if (slot >= lo && slot < hi) PutLE16In(page, main_bytes, slot - lo, GetLE16(rec + 6));
    }
    return true;
}

ExPlace ExHeaderPlace(u32 addr, u32 main_bytes) {
    ExPlace x;
    x.h = addr / main_bytes;
    x.o = addr % main_bytes;
    x.first_part = main_bytes - x.o < (u32)EX_RECORD_BYTES ? main_bytes - x.o : (u32)EX_RECORD_BYTES;
    return x;
}

u32 ExHeaderPart(const ExPlace& x, u32 q, u8* page, u8* record, bool to_page) {
    u8* at;
    u8* rec;
    u32 n;
    if (q == x.h) {
        at = page + x.o;
        rec = record;
        n = x.first_part;
    } else if (q == x.h + 1) {
        at = page;
        rec = record + x.first_part;
        n = EX_RECORD_BYTES - x.first_part;
    } else {
        return 0;
    }
    if (to_page)
        std::memcpy(at, rec, n);
    else
        std::memcpy(rec, at, n);
    return n;
}

}  // namespace MtkPages
