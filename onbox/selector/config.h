// The selector's configuration file: eight LF-ended lines.
#pragma once

#include "state.h"

namespace zsel {

class LineReader;

// Takes the configuration from the file's lines (in is null when the file did not open).
// Applies the defaults unless line 1 is exactly the version.
void config_parse(SelectorState& s, LineReader* in);

// Sets the defaults (also used when there is no readable file).
void config_defaults(SelectorState& s);

// The eight lines to write; returns the length, or -1 when cap is too small.
int config_format(const SelectorState& s, char* out, int cap);

} // namespace zsel
