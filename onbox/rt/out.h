// Output of the on-box programs: a small buffered writer for standard output (flush after
// every status line) and unbuffered texts for standard error. Write errors are ignored:
// a program whose telnet session has gone must go on with its work.
#pragma once

#include "types.h"

namespace zrt {

// Writes all n bytes unless the descriptor fails; returns bytes written or minus the error.
int write_all(int fd, const void* buf, u32 n);
// Writes all n bytes: 0, or minus the error that stopped it (kENoSpc when the file system
// took nothing more), for callers that must name the reason.
int write_whole(int fd, const void* buf, u32 n);
// Reads until n bytes or end of file; returns bytes read or minus the error.
int read_full(int fd, void* buf, u32 n);

struct Out {
    int fd;
    u32 used;
    char buf[512];

    void put(const char* text);
    void put(const char* data, u32 n);
    void put_char(char c);
    // Text from outside (a file name): control bytes shown as '?', so that it cannot make
    // lines of its own.
    void put_printable(const char* text);
    // Decimal, right-aligned to width columns ("%3d" is put_dec(v, 3)).
    void put_dec(s64 v, u32 width = 0);
    void flush();
};

// Standard output of the program (buffered: call flush).
Out& out();
// Writes text to standard error at once.
void err_text(const char* text);
// One error line "{program}: {what}: {why}" on standard error, after standard output is
// flushed; what (a file name from outside) is written as put_printable writes it.
void err_line(const char* program, const char* what, const char* why);

} // namespace zrt
