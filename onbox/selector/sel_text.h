// Byte-string helpers for the selector: freestanding, no libc.
#pragma once

namespace zsel {

inline int slen(const char* s) {
    int n = 0;
    while (s[n])
        ++n;
    return n;
}

inline bool seq(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

inline bool sstarts(const char* s, const char* prefix) {
    while (*prefix) {
        if (*s++ != *prefix++)
            return false;
    }
    return true;
}

inline bool scontains(const char* s, const char* part) {
    for (; *s; ++s) {
        if (sstarts(s, part))
            return true;
    }
    return *part == 0;
}

// Copies at most cap - 1 bytes and always terminates.
inline void scopy(char* dst, int cap, const char* src) {
    int i = 0;
    if (cap <= 0)
        return;
    while (i < cap - 1 && src[i]) {
        dst[i] = src[i];
        ++i;
    }
    dst[i] = 0;
}

// Appends to a bounded output; returns false when the text did not fit whole.
struct Out {
    char* buf;
    int cap;
    int len;
    bool ok;
    Out(char* b, int c) : buf(b), cap(c), len(0), ok(c > 0) {
        if (c > 0)
            b[0] = 0;
    }
    Out& put(const char* s) {
        while (*s) {
            if (len + 1 >= cap) {
                ok = false;
                break;
            }
            buf[len++] = *s++;
        }
        if (cap > 0)
            buf[len] = 0;
        return *this;
    }
    Out& put(char c) {
        char t[2] = {c, 0};
        return put(t);
    }
};

} // namespace zsel
