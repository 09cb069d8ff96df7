// Fixed-width integer types for the on-box programs; no C library headers, so the same
// code builds freestanding for the box and hosted for the unit tests.
#pragma once

namespace zrt {

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef unsigned long long u64;
typedef int s32;
typedef long long s64;
typedef unsigned long ulong; // register width: 32 bits on the box

} // namespace zrt
