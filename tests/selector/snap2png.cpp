// snap2png BASE OUT.png: converts a display snapshot of the simulated selector.
#include "snap_png.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: snap2png SNAPSHOT_BASE OUT.png\n");
        return 2;
    }
    zseltest::Snapshot s = zseltest::load_snapshot(argv[1]);
    if (!s.ok || !zseltest::snapshot_to_png(s, argv[2])) {
        std::fprintf(stderr, "snap2png: cannot convert %s\n", argv[1]);
        return 1;
    }
    return 0;
}
