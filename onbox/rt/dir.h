// Folder listing over getdents.
#pragma once

#include "types.h"

namespace zrt {

// Calls each(name, ctx) for every entry of the folder except "." and ".."; returns the
// count, or minus the error number when path is no readable folder.
int list_dir(const char* path, void (*each)(const char* name, void* ctx), void* ctx);

} // namespace zrt
