// The built-in stroke font: offsets by character code into one glyph stream.
#pragma once

namespace zsel {

extern const unsigned int kFontOffsets[128];
extern const unsigned char kFontStream[];
extern const int kFontStreamSize;

} // namespace zsel
