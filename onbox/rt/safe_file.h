// Files in folders that other programs write too (/tmp): a name found there may have been
// planted as a symbolic link, a hard link, a FIFO or a device, and must neither lead a
// program's reads and writes somewhere else nor keep it waiting.
#pragma once

#include "sys.h"

namespace zrt {

// Added by open_regular to the caller's flags: a symbolic link as the last component is not
// followed, and a FIFO opens at once instead of waiting for its other end (O_NONBLOCK does
// nothing to reads and writes of a regular file).
constexpr int kONoLinkNoWait = kONoFollow | kONonBlock;

// Flags of create_new: a new file, never one that exists, never through a link.
constexpr int kOCreateNew = kOWrOnly | kOCreat | kOExcl | kONoFollow;

// Takes the result of an open made with kONoLinkNoWait: the descriptor when it is a regular
// file, else minus the error. A name that exists but is no regular file of its own (a
// symbolic link, folder, FIFO, device or socket) gives -kEInval, its descriptor closed
// with close_fd.
int keep_regular(int opened, int (*close_fd)(int));

// Opens path (kORdOnly, kORdWr, ...) only when it is a regular file of its own; -kEInval
// when it is not (see keep_regular).
int open_regular(const char* path, int flags);

// Removes whatever name lies at path (a file, link or FIFO; not a folder) and creates a new
// regular file there for writing: what a planted link led to, or a file hard-linked under
// that name, is never touched. Fails (-kEExist) when the name cannot be freed.
int create_new(const char* path, int mode);

} // namespace zrt
