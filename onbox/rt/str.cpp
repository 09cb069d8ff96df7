/*
 * Works on zero-terminated text and raw bytes with plain loops, and keeps no state between calls.
 * The number writers collect digits backwards in a local array and then reverse them into the
 * caller's buffer; signed and padded numbers pass through fmt_u64 in the end. str_cat leaves its
 * limit and terminator to str_copy. parse_u64 goes the other way and touches the caller's cursor
 * and value only on success.
 */
#include "str.h"

namespace zrt {

u32 str_len(const char* s) {
    u32 n = 0;
    while (s[n])
        ++n;
    return n;
}

bool str_eq(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // Equal only if both stopped at their terminator: "ab" against "abc" compares 0 with 'c' and
    // gives false.
    return *a == *b;
}

bool str_starts_with(const char* s, const char* prefix) {
    while (*prefix)
        if (*s++ != *prefix++)
            return false;
    return true;
}

bool str_ends_with(const char* s, const char* suffix) {
    u32 n = str_len(s);
    u32 m = str_len(suffix);
    // The length test comes first so that s + n - m cannot point before s.
    return n >= m && str_eq(s + n - m, suffix);
}

bool str_copy(char* dst, u32 cap, const char* src) {
    if (cap == 0)
        return false;
    u32 i = 0;
    for (; src[i]; ++i) {
        // One byte stays reserved for the terminator: with cap 4, "abcd" stops at i = 3, leaving
        // "abc".
        if (i + 1 >= cap) {
            dst[i] = 0;
            return false;
        }
        dst[i] = src[i];
    }
    dst[i] = 0;
    return true;
}

bool str_cat(char* dst, u32 cap, const char* src) {
    u32 n = str_len(dst);
    // No terminator within cap: dst is left as it was.
    if (n >= cap)
        return false;
    return str_copy(dst + n, cap - n, src);
}

void mem_copy(void* dst, const void* src, u32 n) {
    u8* d = static_cast<u8*>(dst);
    const u8* s = static_cast<const u8*>(src);
    for (u32 i = 0; i < n; ++i)
        d[i] = s[i];
}

void mem_set(void* dst, u8 v, u32 n) {
    u8* d = static_cast<u8*>(dst);
    for (u32 i = 0; i < n; ++i)
        d[i] = v;
}

u32 mem_diff(const void* a, const void* b, u32 n) {
    const u8* x = static_cast<const u8*>(a);
    const u8* y = static_cast<const u8*>(b);
    for (u32 i = 0; i < n; ++i)
        if (x[i] != y[i])
            return i;
    return n;
}

u32 fmt_u64(char* buf, u64 v) {
    char tmp[24];
    u32 n = 0;
    // Runs at least once, so 0 gives "0"; the largest u64 has 20 digits.
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    for (u32 i = 0; i < n; ++i)
        buf[i] = tmp[n - 1 - i];
    buf[n] = 0;
    return n;
}

u32 fmt_s64(char* buf, s64 v) {
    if (v >= 0)
        return fmt_u64(buf, static_cast<u64>(v));
    buf[0] = '-';
    // Negate in unsigned arithmetic so that the smallest value needs no special case.
    return 1 + fmt_u64(buf + 1, 0 - static_cast<u64>(v));
}

u32 fmt_s64_width(char* buf, s64 v, u32 width) {
    char tmp[24];
    u32 n = fmt_s64(tmp, v);
    u32 pad = n < width ? width - n : 0;
    for (u32 i = 0; i < pad; ++i)
        buf[i] = ' ';
    // i <= n copies the terminator too, so buf needs the larger of width and n, plus one byte.
    for (u32 i = 0; i <= n; ++i)
        buf[pad + i] = tmp[i];
    return pad + n;
}

u32 fmt_hex(char* buf, u64 v) {
    char tmp[20];
    u32 n = 0;
    do {
        tmp[n++] = "0123456789abcdef"[v & 15];
        v >>= 4;
    } while (v);
    for (u32 i = 0; i < n; ++i)
        buf[i] = tmp[n - 1 - i];
    buf[n] = 0;
    return n;
}

void skip_blanks(const char** s) {
    while (**s == ' ' || **s == '\t')
        ++*s;
}

bool parse_u64(const char** s, u64* v) {
    const char* p = *s;
    u64 r = 0;
    bool any = false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        for (;; ++p) {
            u32 d;
            if (*p >= '0' && *p <= '9')
                d = static_cast<u32>(*p - '0');
            else if (*p >= 'a' && *p <= 'f')
                d = static_cast<u32>(*p - 'a' + 10);
            else if (*p >= 'A' && *p <= 'F')
                d = static_cast<u32>(*p - 'A' + 10);
            else
                break;
            // A further shift would push out set top bits; leading zeros cost nothing.
            if (r >> 60)
                return false;
            r = (r << 4) | d;
            any = true;
        }
    } else {
        for (; *p >= '0' && *p <= '9'; ++p) {
            u64 d = static_cast<u64>(*p - '0');
            // Tests before multiplying: after 1844674407370955161 a final 5 is accepted and a 6
            // refused.
            if (r > (~0ull - d) / 10)
                return false;
            r = r * 10 + d;
            any = true;
        }
    }
    if (!any)
        return false;
    *s = p;
    *v = r;
    return true;
}

} // namespace zrt
