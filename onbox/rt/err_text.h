// The system's text for an error number, as the box's C library words it.
#pragma once

namespace zrt {

// err is the positive error number; "Unknown error" for one not listed.
const char* error_text(int err);

} // namespace zrt
