#!/usr/bin/env bash
# Fuzzes the archive reader for a bounded time (default 60 s):
#   tests/archive/run_fuzz.sh [seconds]
# Builds in build-archive-fuzz with clang, seeds the corpus with the legacy archives of
# ../shared/fixtures/zip-legacy (or $ZT_SHARED_DIR/fixtures/zip-legacy; given the 52-byte header) and containers of our own writer,
# and exits non-zero when the fuzzer finds a crash, a leak or undefined behaviour.
set -euo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-archive-fuzz"

cmake -S "$here/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" >/dev/null

corpus="$build/corpus"
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
header() { printf 'ZANTROVELLE FBKP'; head -c 36 /dev/zero; }

fixtures="${ZT_SHARED_DIR:-$root/../shared}/fixtures/zip-legacy"
if [ -d "$fixtures" ]; then
  for z in "$fixtures"/*.zip; do
    { header; cat "$z"; } > "$corpus/legacy-$(basename "$z" .zip).ztz"
  done
else
  echo "note: $fixtures is absent; seeding with our own containers only"
fi
head -c 3000 /dev/urandom > "$work/random"
{ yes 'the box flash image backup restore channel list' || true; } | head -c 20000 > "$work/text"
: > "$work/empty"
"$build/zt_archive_fuzz_pack" pack "$corpus/own-mixed.ztz" "$work/random" "$work/text" "$work/empty"
"$build/zt_archive_fuzz_pack" pack "$corpus/own-text.ztz" "$work/text"

cd "$build"
exec ./zt_archive_fuzz -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus"
