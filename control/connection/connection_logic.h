// Window-free rules of the box connection: the prompt wait's passes, the model fields, the
// transfer progress percentage, reading a fetched file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "connection/box_wait.h"

struct TForm1State;

namespace conn {

// The box's model information file; its first line reads "type=" and the model.
inline constexpr const char* kModelFile = "/proc/bus/dreambox";
inline constexpr const char* kModelFileName = "dreambox"; // name of its local copy
inline constexpr const char* kCfPrefixDM7020 = "/dev/ide/host1/bus0/target0/lun0/";
inline constexpr const char* kCfPrefixOther = "/dev/ide/host0/bus0/target0/lun0/";

// Model fields as they stand when nothing is known about the box.
void ResetModel(TForm1State& s);
// Sets the model fields from the first line of the model file. enigmaShSize gives the size of
// /usr/bin/enigma.sh on the box (or -1); it is asked only on a DM7020 and may throw.
void ApplyModelLine(TForm1State& s, const std::string& firstLine,
                    const std::function<int64_t()>& enigmaShSize);
// SelectorDir and InitDir for the model (the flash file system is mounted at /tmp/jf).
void SetLayoutDirs(TForm1State& s);

// Percentage shown for count bytes of a transfer of size bytes: the share rounded up, in
// 0..100; nothing when the size is unknown (0 or negative).
std::optional<int> WorkPercent(int64_t size, int64_t count);

// Where the transfer progress goes.
enum class WorkTarget {
    WaitBar,   // the wait window's bar
    Multiboot, // the multiboot page's bar and its Kb label
    Flash,     // the flash page's bar and its byte label
};
WorkTarget ChooseWorkTarget(bool multibootShown, const TForm1State& s);

// The lines of a local file (LF ends; a CR before the LF is dropped). Throws
// std::runtime_error when the file cannot be read.
std::vector<std::string> ReadTextLines(const std::string& path);

// A scratch file name usable as /tmp/{name} on the box and in the PC scratch folder.
bool IsScratchName(const std::string& name);

} // namespace conn
