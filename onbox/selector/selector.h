// The boot selector's main flow.
#pragma once

namespace zsel {

constexpr const char* kModelFile = "/proc/bus/dreambox";

// Clears every global record (tests run the flow more than once in one process).
void selector_reset();
// Returns the exit status: 0 boots the image in flash, 255 runs /tmp/ztp.
int ztsel_main(int argc, char** argv);

} // namespace zsel
