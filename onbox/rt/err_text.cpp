/*
 * Turns a Linux error number into fixed English text through one switch, with no table, buffer or
 * state.
 */
#include "err_text.h"

namespace zrt {

// The calls in this runtime report failure as a negative number, so callers must flip the sign
// first: a result of -2 is passed as 2 and gives "No such file or directory", while -2 itself
// would reach the default. The result points to a string literal, so it stays valid for the whole
// run and must not be freed or changed.
const char* error_text(int err) {
    switch (err) {
    case 1:
        return "Operation not permitted";
    case 2:
        return "No such file or directory";
    case 4:
        return "Interrupted system call";
    case 5:
        return "Input/output error";
    case 6:
        return "No such device or address";
    case 9:
        return "Bad file descriptor";
    case 11:
        return "Resource temporarily unavailable";
    case 12:
        return "Cannot allocate memory";
    case 13:
        return "Permission denied";
    case 14:
        return "Bad address";
    case 15:
        return "Block device required";
    case 16:
        return "Device or resource busy";
    case 17:
        return "File exists";
    case 18:
        return "Invalid cross-device link";
    case 19:
        return "No such device";
    case 20:
        return "Not a directory";
    case 21:
        return "Is a directory";
    case 22:
        return "Invalid argument";
    case 23:
        return "Too many open files in system";
    case 24:
        return "Too many open files";
    case 25:
        return "Inappropriate ioctl for device";
    case 26:
        return "Text file busy";
    case 27:
        return "File too large";
    case 28:
        return "No space left on device";
    case 30:
        return "Read-only file system";
    case 31:
        return "Too many links";
    case 36:
        return "File name too long";
    case 38:
        return "Function not implemented";
    case 39:
        return "Directory not empty";
    case 40:
        return "Too many levels of symbolic links";
    case 75:
        return "Value too large for defined data type";
    case 122:
        return "Disk quota exceeded";
    // Zero, negative values and the gaps in the list, such as 3 or 29, end here, so the result is
    // never null.
    default:
        return "Unknown error";
    }
}

} // namespace zrt
