// Shared steps of the flash tools er, bk and re: status lines, priority, erase and copy
// passes and the wait for the hand-over file.
#pragma once

#include "dev.h"
#include "types.h"

namespace zflash {

using zrt::s64;
using zrt::u32;
using zrt::u64;

// Fixed denominators of bk and re, whatever the partitions' real sizes.
constexpr s64 kJffsSize = 1835008;
constexpr s64 kCramfsSize = 6291456;
// Largest erase block the tools handle (their copy buffers).
constexpr u32 kMaxChunk = 0x40000;
// Writes of one chunk before a verify error is final.
constexpr int kMaxWriteTries = 5;
// Pause between looks for /tmp/goc.
constexpr u32 kGocPollMs = 100;

// Work that must not stop half done: the telnet session may end at any time.
void ignore_hangup();

// "{prefix}%3d{suffix}" on standard output, flushed.
void pct_line(const char* prefix, s64 pct, const char* suffix);
// text and a line feed on standard output, flushed.
void line(const char* text);
// A failure text on standard error (after what standard output holds).
void fail(const char* text);

// Raises the priority by 10 steps; lower() returns to the niceness found by raise().
struct Priority {
    int normal = 0;
    bool raised = false;
    void raise();
    void lower();
};

// Handles a tool holds open; close_all closes every one still open (fatal exits too).
struct Handles {
    int h[4] = {-1, -1, -1, -1};
    int& operator[](int i) { return h[i]; }
    void close_all();
};

// Opens a hand-over file for reading and finds its size by seeking to its end and back;
// < 0 on failure, -kEInval when the name is no regular file of its own (a planted link to
// a partition must not become the data written into the flash).
int open_sized(const char* path, s64* size);

// MEMGETINFO; false when it fails or the erase size is no usable chunk size.
bool mtd_info(int h, zrt::MtdInfo* info);

// Erase pass: one line "{prefix}%3d %%\n" before each block (blocks already erased * 100 /
// size), the failure text for a block that does not erase, and on.
void erase_pass(int h, const zrt::MtdInfo& info, const char* prefix, const char* fail_text);

enum CopyResult { kCopyOk, kCopyReadFailed, kCopyWriteFailed, kCopyVerifyFailed };

// Copy pass from src to dst in chunks, a line "{prefix}%3d %%\n" after each, counted
// against den.
CopyResult copy_pass(int src, int dst, u32 chunk, s64 den, const char* prefix);

struct VerifyLines {
    const char* ok_prefix;  // "--- Wr "
    const char* bad_prefix; // "*** Wr "
    const char* erase_fail; // failure text of a block that does not erase again
};

// Verified copy pass from src into the partition (write handle wh, independent read-back
// handle rh): each chunk is read back and compared. A chunk that differs gets its VERIFY
// ERROR line, its block is erased again (NOR flash cannot set a 0 bit back to 1) and it
// is written again, at most kMaxWriteTries times in all.
CopyResult verified_pass(int src, int wh, int rh, const zrt::MtdInfo& info, s64 den,
                         const VerifyLines& lines);

// Waits until /tmp/goc can be opened, looking every kGocPollMs.
void wait_goc();

// The reboot announcement and the reboot through rb (its second copy when the first one
// returns).
void reboot_box();

} // namespace zflash
