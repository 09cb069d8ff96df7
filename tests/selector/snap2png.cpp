// snap2png BASE OUT.png [CHECK...]: converts a display snapshot of the simulated selector and
// checks colours in it, as the television would show them (through the colour map):
//   X,Y=R,G,B       the pixel at (X, Y) has that colour
//   X,Y=T           the pixel at (X, Y) is transparent (the video shows through)
//   X,Y,W,H~R,G,B   some pixel of the box of W by H at (X, Y) has that colour
// Exit status 1 when the snapshot cannot be read or converted or a check fails.
#include "snap_png.h"

#include <cstdio>
#include <string>

namespace {

// The colour shown at (x, y): "T" for a transparent entry, else "R,G,B".
std::string shown(const zseltest::Snapshot& s, int x, int y) {
    const uint16_t* c = s.cmap[s.at(x, y)];
    if (c[3] == 0xFFFF)
        return "T";
    return std::to_string(c[0] >> 8) + "," + std::to_string(c[1] >> 8) + "," +
           std::to_string(c[2] >> 8);
}

bool inside(const zseltest::Snapshot& s, int x, int y) {
    return x >= 0 && y >= 0 && x < s.width && y < s.height;
}

// One check; false with a message when it fails or cannot be read.
bool check(const zseltest::Snapshot& s, const std::string& c) {
    int x, y, w, h, n = 0;
    const size_t box = c.find('~');
    if (box != std::string::npos) {
        if (std::sscanf(c.c_str(), "%d,%d,%d,%d~%n", &x, &y, &w, &h, &n) != 4 || n == 0 ||
            !inside(s, x, y) || !inside(s, x + w - 1, y + h - 1)) {
            std::fprintf(stderr, "snap2png: bad check %s\n", c.c_str());
            return false;
        }
        const std::string want = c.substr(static_cast<size_t>(n));
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (shown(s, i, j) == want)
                    return true;
        std::fprintf(stderr, "snap2png: no pixel of %s\n", c.c_str());
        return false;
    }
    if (std::sscanf(c.c_str(), "%d,%d=%n", &x, &y, &n) != 2 || n == 0 || !inside(s, x, y)) {
        std::fprintf(stderr, "snap2png: bad check %s\n", c.c_str());
        return false;
    }
    const std::string want = c.substr(static_cast<size_t>(n)), got = shown(s, x, y);
    if (got == want)
        return true;
    std::fprintf(stderr, "snap2png: %s, but the pixel shows %s\n", c.c_str(), got.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: snap2png SNAPSHOT_BASE OUT.png [CHECK...]\n");
        return 2;
    }
    zseltest::Snapshot s = zseltest::load_snapshot(argv[1]);
    if (!s.ok || !zseltest::snapshot_to_png(s, argv[2])) {
        std::fprintf(stderr, "snap2png: cannot convert %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    for (int i = 3; i < argc; ++i)
        ok = check(s, argv[i]) && ok;
    if (!ok)
        std::fprintf(stderr, "snap2png: %s does not show what it should\n", argv[1]);
    return ok ? 0 : 1;
}
