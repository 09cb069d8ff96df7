#!/usr/bin/env bash
# Times the archive reader against `unzip -p` and `7zz e -so` on the same containers, in one
# run, and prints each tool's best time with the ratio to ours:
#   tests/archive/compare_unzip.sh [build folder] [runs]
# The build folder (default build-archive) must hold tests/archive/zt_archive_tool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-archive}
runs=${2:-5}
tool="$build/tests/archive/zt_archive_tool"
[ -x "$tool" ] || { echo "missing $tool: build the target zt_archive_tool first" >&2; exit 1; }
for t in unzip 7zz; do command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 1; }; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# English-like text that keeps the Shrink table filling and clearing.
text() {
  awk -v n="$1" 'BEGIN { srand(7); split("the box flash image backup restore channel list " \
    "settings boot menu remote control picture satellite receiver network folder medium " \
    "selector partition kernel and of to with is a in for", w, " ");
    while (len < n) { s = w[int(rand() * 32) + 1]; if (rand() < 0.06) s = s int(rand() * 100000);
      printf "%s%s", s, (++k % 12 ? " " : "\n"); len += length(s) + 1 } }' | head -c "$1"
}

mkdir -p "$work/flash" "$work/text"
head -c 6291456 /dev/urandom > "$work/flash/cimg"
text 1835008 > "$work/flash/jimg"
text 8388608 > "$work/text/imgbkp"
"$tool" pack "$work/flash.ztz" "$work/flash/cimg" "$work/flash/jimg"
"$tool" pack "$work/text.ztz" "$work/text/imgbkp"
containers=("$work/flash.ztz" "$work/text.ztz")

fixtures="$root/../shared/fixtures/zip-legacy"
if [ -d "$fixtures" ]; then
  for z in implode reduce4 shrink; do
    { printf 'ZANTROVELLE FBKP'; head -c 36 /dev/zero; cat "$fixtures/Zip.$z.zip"; } > "$work/legacy-$z.ztz"
    containers+=("$work/legacy-$z.ztz")
  done
fi

# Best wall time in milliseconds of `runs` runs of a command.
best() {
  local b=""
  for ((i = 0; i < runs; i++)); do
    local s e
    s=$(date +%s%N)
    "$@" > /dev/null 2>&1 || true
    e=$(date +%s%N)
    local ms=$(( (e - s) / 1000000 ))
    if [ -z "$b" ] || [ "$ms" -lt "$b" ]; then b=$ms; fi
  done
  echo "$b"
}

ours_extract() { rm -rf "$work/out"; "$tool" extract "$1" "$work/out"; }

printf '%-22s %9s %12s %10s %12s %10s\n' container "ours ms" "unzip -p ms" ratio "7zz e ms" ratio
for c in "${containers[@]}"; do
  o=$(best ours_extract "$c")
  u=$(best unzip -p "$c")
  z=$(best 7zz e -so "$c")
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }'; }
  printf '%-22s %9s %12s %10s %12s %10s\n' "$(basename "$c")" "$o" "$u" "$(ratio "$u" "$o")" \
    "$z" "$(ratio "$z" "$o")"
done
echo "ratio = the other tool's time / ours (above 1: ours is faster)"
