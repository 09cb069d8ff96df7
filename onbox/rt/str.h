// String and number-formatting helpers of the on-box programs (no C library).
#pragma once

#include "types.h"

namespace zrt {

u32 str_len(const char* s);
bool str_eq(const char* a, const char* b);
bool str_starts_with(const char* s, const char* prefix);
// True when s is at least as long as suffix and its last characters equal it.
bool str_ends_with(const char* s, const char* suffix);
// Copies src into dst of cap bytes, always terminated; returns false when cut short.
bool str_copy(char* dst, u32 cap, const char* src);
// Appends src to the text in dst of cap bytes; returns false when cut short.
bool str_cat(char* dst, u32 cap, const char* src);
void mem_copy(void* dst, const void* src, u32 n);
void mem_set(void* dst, u8 v, u32 n);
// Index of the first differing byte, or n when equal.
u32 mem_diff(const void* a, const void* b, u32 n);

// Decimal text of v into buf (at least 21 bytes), terminated; returns its length.
u32 fmt_u64(char* buf, u64 v);
u32 fmt_s64(char* buf, s64 v);
// As fmt_s64, right-aligned with spaces to width columns (printf "%3d" for width 3).
u32 fmt_s64_width(char* buf, s64 v, u32 width);
// Lower-case hexadecimal without prefix.
u32 fmt_hex(char* buf, u64 v);

// Parses an unsigned decimal, or hexadecimal after "0x"; moves *s past it. False when no
// digit is there or the value overflows.
bool parse_u64(const char** s, u64* v);
// Skips blanks and tabs.
void skip_blanks(const char** s);

} // namespace zrt
