// Turns a display snapshot of the simulated frame buffer into a picture: pixels through
// the colour map, transparent entries (where the video shows through) as a dark check.
#pragma once

#include "png_writer.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zseltest {

// Holds one loaded display snapshot. load_snapshot sets ok as its last step, and snapshot_to_png
// reads pixels and cmap without looking at ok, so ok has to be tested between the two. at does no
// bounds check.
struct Snapshot {
    int width = 0, height = 0, line_length = 0;
    std::vector<uint8_t> pixels; // width x height colour indexes
    uint16_t cmap[256][4] = {};  // red, green, blue, transparency
    bool ok = false;
    int at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Snapshot load_snapshot(const std::string& base) {
    Snapshot s;
    std::ifstream info(base + ".info");
    if (!(info >> s.width >> s.height >> s.line_length))
        return s;
    std::ifstream fb(base + ".fb", std::ios::binary);
    std::vector<uint8_t> mem((std::istreambuf_iterator<char>(fb)), {});
    // A shorter dump would let the copy below read past its end, so the function returns with ok
    // still false.
    if (mem.size() < static_cast<size_t>(s.line_length) * s.height)
        return s;
    s.pixels.resize(static_cast<size_t>(s.width) * s.height);
    // Rows lie line_length bytes apart in the dump but width apart in pixels: with 768 and 720,
    // row 1 moves from offset 768 to 720.
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.pixels[static_cast<size_t>(y) * s.width + x] =
                mem[static_cast<size_t>(y) * s.line_length + x];
    std::ifstream cm(base + ".cmap");
    for (int i = 0; i < 256; ++i)
        cm >> s.cmap[i][0] >> s.cmap[i][1] >> s.cmap[i][2] >> s.cmap[i][3];
    // One missing or unreadable number among the 1024 leaves the stream failed, and ok false with
    // it.
    s.ok = static_cast<bool>(cm);
    return s;
}

inline bool snapshot_to_png(const Snapshot& s, const std::string& path) {
    std::vector<uint8_t> rgb(static_cast<size_t>(s.width) * s.height * 3);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const uint16_t* c = s.cmap[s.at(x, y)];
            uint8_t* p = &rgb[(static_cast<size_t>(y) * s.width + x) * 3];
            if (c[3] == 0xFFFF) {
                // Squares of 16 pixels: (0,0) gives 22, (16,0) gives 34 and (16,16) gives 22
                // again.
                uint8_t v = ((x / 16 + y / 16) & 1) ? 34 : 22;
                p[0] = p[1] = p[2] = v;
            } else {
                // The high byte of the 16 bits is kept, so 0x8000 becomes 128.
                p[0] = c[0] >> 8;
                p[1] = c[1] >> 8;
                p[2] = c[2] >> 8;
            }
        }
    }
    return write_png(path, s.width, s.height, rgb);
}

} // namespace zseltest
