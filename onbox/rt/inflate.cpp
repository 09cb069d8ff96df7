// A small one-shot DEFLATE decoder: canonical Huffman codes decoded bit by bit, which keeps
// the code short; the box decodes a few MiB at most.
#include "inflate.h"

namespace zrt {

namespace {

constexpr int kMaxBits = 15;
constexpr int kMaxSymbols = 288; // the fixed literal/length code
constexpr u32 kMaxLitLen = 286;
constexpr u32 kMaxDist = 30;

// Base values and extra bits of the length symbols 257..285 and the distance symbols.
const u16 kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const u8 kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const u16 kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                           33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const u8 kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Order in which the lengths of the code-length code are sent.
const u8 kCodeLenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Reader {
    const u8* src;
    u32 n;
    u32 pos;
    u32 buf; // bits not yet used, first bit lowest; fewer than 8 between calls
    u32 count;
    bool ran_out;

    // The next k bits (k <= 16), first bit lowest; 0 and ran_out once the input ends.
    u32 bits(u32 k) {
        while (count < k) {
            if (pos == n) {
                ran_out = true;
                return 0;
            }
            buf |= u32(src[pos++]) << count;
            count += 8;
        }
        u32 v = buf & ((1u << k) - 1);
        buf >>= k;
        count -= k;
        return v;
    }
};

struct Output {
    u8* dst;
    u32 cap;
    u32 len;
};

// A canonical Huffman code: how many codes each length has, and the symbols in code order.
struct Code {
    u16 count[kMaxBits + 1];
    u16 symbol[kMaxSymbols];
};

// Builds the code of the given lengths (0 = symbol unused). Returns how many codes of the
// longest length are left unassigned (0: the code is complete), or -1 when the lengths
// need more codes than exist.
int build(Code& c, const u8* len, u32 n) {
    for (int l = 0; l <= kMaxBits; ++l)
        c.count[l] = 0;
    for (u32 s = 0; s < n; ++s)
        ++c.count[len[s]];
    int left = 1;
    for (int l = 1; l <= kMaxBits; ++l) {
        left = (left << 1) - c.count[l];
        if (left < 0)
            return -1;
    }
    u16 next[kMaxBits + 1];
    next[1] = 0;
    for (int l = 1; l < kMaxBits; ++l)
        next[l + 1] = static_cast<u16>(next[l] + c.count[l]);
    for (u32 s = 0; s < n; ++s)
        if (len[s])
            c.symbol[next[len[s]]++] = static_cast<u16>(s);
    return left;
}

// An incomplete literal/length or distance code is allowed only when it has a single code of
// one bit (the one case an encoder may leave incomplete).
bool usable(const Code& c, int left) {
    if (left < 0)
        return false;
    if (left == 0)
        return true;
    for (int l = 2; l <= kMaxBits; ++l)
        if (c.count[l])
            return false;
    return true;
}

// The next symbol, or -1 for an unassigned code or the end of the input.
int decode(Reader& r, const Code& c) {
    int code = 0;  // the bits read so far
    int first = 0; // first code of the current length
    int index = 0; // its place in c.symbol
    for (int l = 1; l <= kMaxBits; ++l) {
        code |= static_cast<int>(r.bits(1));
        if (r.ran_out)
            return -1;
        int n = c.count[l];
        if (code - first < n)
            return c.symbol[index + code - first];
        index += n;
        first = (first + n) << 1;
        code <<= 1;
    }
    return -1;
}

InflateStatus failed(const Reader& r) {
    return r.ran_out ? kInflateTruncated : kInflateBadData;
}

InflateStatus codes(Reader& r, Output& o, const Code& lit, const Code& dist) {
    for (;;) {
        int sym = decode(r, lit);
        if (sym < 0)
            return failed(r);
        if (sym < 256) {
            if (o.len == o.cap)
                return kInflateOverflow;
            o.dst[o.len++] = static_cast<u8>(sym);
            continue;
        }
        if (sym == 256)
            return kInflateOk;
        sym -= 257;
        if (sym >= 29)
            return kInflateBadData;
        u32 len = kLenBase[sym] + r.bits(kLenExtra[sym]);
        if (r.ran_out)
            return kInflateTruncated;
        int ds = decode(r, dist);
        if (ds < 0)
            return failed(r);
        if (ds >= static_cast<int>(kMaxDist))
            return kInflateBadData;
        u32 d = kDistBase[ds] + r.bits(kDistExtra[ds]);
        if (r.ran_out)
            return kInflateTruncated;
        if (d > o.len)
            return kInflateBadData;
        if (len > o.cap - o.len)
            return kInflateOverflow;
        u8* to = o.dst + o.len;
        const u8* from = to - d;
        for (u32 i = 0; i < len; ++i)
            to[i] = from[i];
        o.len += len;
    }
}

InflateStatus stored(Reader& r, Output& o) {
    r.buf = 0; // the rest of the current byte is padding
    r.count = 0;
    if (r.n - r.pos < 4) {
        r.ran_out = true;
        return kInflateTruncated;
    }
    const u8* p = r.src + r.pos;
    u32 len = p[0] | (u32(p[1]) << 8);
    u32 nlen = p[2] | (u32(p[3]) << 8);
    r.pos += 4;
    if (len != (~nlen & 0xffff))
        return kInflateBadData;
    if (r.n - r.pos < len)
        return kInflateTruncated;
    if (len > o.cap - o.len)
        return kInflateOverflow;
    for (u32 i = 0; i < len; ++i)
        o.dst[o.len + i] = r.src[r.pos + i];
    o.len += len;
    r.pos += len;
    return kInflateOk;
}

Code g_fixed_lit;
Code g_fixed_dist;
bool g_fixed_built = false;

InflateStatus fixed(Reader& r, Output& o) {
    if (!g_fixed_built) {
        u8 len[kMaxSymbols];
        u32 s = 0;
        for (; s < 144; ++s)
            len[s] = 8;
        for (; s < 256; ++s)
            len[s] = 9;
        for (; s < 280; ++s)
            len[s] = 7;
        for (; s < kMaxSymbols; ++s)
            len[s] = 8;
        build(g_fixed_lit, len, kMaxSymbols);
        for (s = 0; s < 32; ++s)
            len[s] = 5;
        build(g_fixed_dist, len, 32);
        g_fixed_built = true;
    }
    return codes(r, o, g_fixed_lit, g_fixed_dist);
}

InflateStatus dynamic(Reader& r, Output& o) {
    u32 nlen = r.bits(5) + 257;
    u32 ndist = r.bits(5) + 1;
    u32 ncode = r.bits(4) + 4;
    if (r.ran_out)
        return kInflateTruncated;
    if (nlen > kMaxLitLen || ndist > kMaxDist)
        return kInflateBadData;

    u8 len[kMaxLitLen + kMaxDist];
    for (u32 i = 0; i < 19; ++i)
        len[i] = 0;
    for (u32 i = 0; i < ncode; ++i)
        len[kCodeLenOrder[i]] = static_cast<u8>(r.bits(3));
    if (r.ran_out)
        return kInflateTruncated;
    Code lencode;
    if (build(lencode, len, 19) != 0)
        return kInflateBadData;

    u32 have = 0;
    while (have < nlen + ndist) {
        int sym = decode(r, lencode);
        if (sym < 0)
            return failed(r);
        if (sym < 16) {
            len[have++] = static_cast<u8>(sym);
            continue;
        }
        u8 value = 0;
        u32 repeat;
        if (sym == 16) {
            if (have == 0)
                return kInflateBadData;
            value = len[have - 1];
            repeat = 3 + r.bits(2);
        } else if (sym == 17) {
            repeat = 3 + r.bits(3);
        } else {
            repeat = 11 + r.bits(7);
        }
        if (r.ran_out)
            return kInflateTruncated;
        if (repeat > nlen + ndist - have)
            return kInflateBadData;
        while (repeat--)
            len[have++] = value;
    }
    if (len[256] == 0) // no end-of-block code
        return kInflateBadData;

    Code lit;
    Code dist;
    if (!usable(lit, build(lit, len, nlen)) || !usable(dist, build(dist, len + nlen, ndist)))
        return kInflateBadData;
    return codes(r, o, lit, dist);
}

} // namespace

InflateStatus inflate_raw(const u8* src, u32 n, u8* dst, u32 cap, u32* out_len, u32* in_used) {
    Reader r{src, n, 0, 0, 0, false};
    Output o{dst, cap, 0};
    u32 last;
    do {
        last = r.bits(1);
        u32 type = r.bits(2);
        if (r.ran_out)
            return kInflateTruncated;
        InflateStatus s;
        if (type == 0)
            s = stored(r, o);
        else if (type == 1)
            s = fixed(r, o);
        else if (type == 2)
            s = dynamic(r, o);
        else
            return kInflateBadData;
        if (s != kInflateOk)
            return s;
    } while (!last);
    *out_len = o.len;
    *in_used = r.pos;
    return kInflateOk;
}

InflateStatus inflate_zlib(const u8* src, u32 n, u8* dst, u32 cap, u32* out_len) {
    if (n < 2)
        return kInflateTruncated;
    u32 cmf = src[0];
    u32 flg = src[1];
    // Method 8 with a window of at most 32 KiB, header check, no preset dictionary.
    if ((cmf & 15) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20))
        return kInflateBadData;
    u32 len = 0;
    u32 used = 0;
    InflateStatus s = inflate_raw(src + 2, n - 2, dst, cap, &len, &used);
    if (s != kInflateOk)
        return s;
    const u8* t = src + 2 + used;
    if (n - 2 - used < 4)
        return kInflateTruncated;
    u32 want = (u32(t[0]) << 24) | (u32(t[1]) << 16) | (u32(t[2]) << 8) | t[3];
    if (want != adler32(dst, len))
        return kInflateBadData;
    *out_len = len;
    return kInflateOk;
}

u32 adler32(const u8* data, u32 n) {
    constexpr u32 kMod = 65521;
    u32 a = 1;
    u32 b = 0;
    while (n) {
        u32 k = n < 5552 ? n : 5552; // the most bytes before b can overflow 32 bits
        n -= k;
        while (k--) {
            a += *data++;
            b += a;
        }
        a %= kMod;
        b %= kMod;
    }
    return (b << 16) | a;
}

} // namespace zrt
