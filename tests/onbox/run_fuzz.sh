#!/usr/bin/env bash
# Fuzzes the box's inflate (against zlib) and cramfs reader for a bounded time each (default
# 60 s): tests/onbox/run_fuzz.sh [seconds]
# Builds in build-onbox-fuzz with clang, seeds the corpora with zlib streams and mkfs.cramfs
# images, and exits non-zero when a fuzzer finds a disagreement, a crash or undefined
# behaviour.
set -euo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-onbox-fuzz"

cmake -S "$here/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/inflate-corpus" "$build/cramfs-corpus"
python3 - "$build/inflate-corpus" <<'PY'
import os, sys, zlib
text = b''.join(b'i:/elitedvb/network/ip=%d\n' % i for i in range(300))
for name, data in (('text', text), ('random', os.urandom(2000)), ('zeros', bytes(5000))):
    for level in (0, 1, 9):
        for wbits in (-15, 15):
            c = zlib.compressobj(level, zlib.DEFLATED, wbits)
            open(os.path.join(sys.argv[1], '%s-%d%s' % (name, level, 'raw' if wbits < 0 else 'z')),
                 'wb').write(c.compress(data) + c.flush())
PY
mkdir -p "$work/tree/etc/init.d" "$work/tree/bin"
printf '#!/bin/sh\n' >"$work/tree/etc/init.d/rcS"
head -c 9000 /dev/urandom >"$work/tree/bin/tool"
ln -s tool "$work/tree/bin/link"
mkfs.cramfs "$work/tree" "$build/cramfs-corpus/little.img" >/dev/null
mkfs.cramfs -N big "$work/tree" "$build/cramfs-corpus/big.img" >/dev/null

cd "$build"
for target in inflate cramfs; do
  ./zt_${target}_fuzz -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$build/$target-corpus"
done
