// Boot script text, image folders and the checks on values that reach a shell line.
#pragma once

#include "state.h"

namespace zsel {

enum Medium { kCf, kUsb, kHdd, kNfs };

// Image folder names: [A-Za-z0-9.=-], not empty, no leading '-', not "." or "..".
bool image_name_ok(const char* name);
// NFS server and box address: address or host name characters [A-Za-z0-9.-], no leading '-'.
bool host_value_ok(const char* value);
// NFS export path (without its leading '/'): [A-Za-z0-9._/=+-], no leading '-'.
bool export_value_ok(const char* value);
// NFS is on when the export is not "no" and the three values pass their checks.
bool nfs_wanted(const SelectorState& s);

// The medium of a picked entry (index > 0) from the ranges the menu recorded.
Medium entry_medium(const SelectorState& s, int index);
// "{root of medium}/ztsel/{name}"; returns the length or -1.
int image_dir(Medium m, const char* name, char* out, int cap);
// The shell line that unmounts the media the picked image does not use.
const char* unmount_line(Medium m);
// The file whose presence makes a folder bootable, relative to the folder.
const char* start_file(bool is_dm7020);

// The boot script for the model; returns its length or -1.
int boot_script_text(bool is_dm7020, const char* dir, char* out, int cap);

} // namespace zsel
