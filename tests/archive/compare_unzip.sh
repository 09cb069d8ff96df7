#!/usr/bin/env bash
# Times the archive reader and writer as whole processes against the tools a user would
# otherwise take, interleaved run by run, and prints each median beside its goal:
#   tests/archive/compare_unzip.sh [build folder] [runs]
# Reading: ours (extracting into a fresh folder) against `unzip -p` and `7zz e -so` on a
# Shrunk 8 MiB text container, a flash-backup container (6 MiB random, Stored, and 1.75 MiB
# text) and an Imploded container of 272 members (the legacy fixture's Imploded members
# repeated; needs ../shared/fixtures or $ZT_SHARED_DIR/fixtures). Writing: ours against
# `zip -1` on the flash-backup members and on the text. Progress: ours with a progress
# receiver attached against ours without, reading and writing. The build folder (default build)
# must hold tests/archive/zt_archive_tool; runs defaults to 9 (at least 7 for the goals).
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
runs=${2:-9}
tool="$build/tests/archive/zt_archive_tool"
[ -x "$tool" ] || { echo "missing $tool: build the target zt_archive_tool first" >&2; exit 1; }
for t in unzip 7zz zip; do command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 1; }; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# English-like text that keeps the Shrink table filling and clearing.
text() {
  awk -v n="$1" -v seed="$2" 'BEGIN { srand(seed); split("the box flash image backup restore " \
    "channel list settings boot menu remote control picture satellite receiver network " \
    "folder medium selector partition kernel and of to with is a in for", w, " ");
    while (len < n) { s = w[int(rand() * 32) + 1]; if (rand() < 0.06) s = s int(rand() * 100000);
      s = s (++k % 12 ? " " : "\n"); if (len + length(s) > n) s = substr(s, 1, n - len);
      printf "%s", s; len += length(s) } }'
}

mkdir -p "$work/flash" "$work/text"
head -c 6291456 /dev/urandom > "$work/flash/cimg"
text 1835008 7 > "$work/flash/jimg"
text 8388608 8 > "$work/text/imgbkp"
"$tool" pack "$work/flash.ztz" "$work/flash/cimg" "$work/flash/jimg"
"$tool" pack "$work/text.ztz" "$work/text/imgbkp"
containers=("$work/text.ztz" "$work/flash.ztz")
fixtures="${ZT_SHARED_DIR:-$root/../shared}/fixtures/zip-legacy"
if [ -f "$fixtures/Zip.implode.zip" ]; then
  "$tool" replicate "$work/imploded.ztz" "$fixtures/Zip.implode.zip" 6 136
  containers+=("$work/imploded.ztz")
else
  echo "note: $fixtures is absent; the Imploded container is left out"
fi

# Wall time of one run in microseconds, from the shell's own clock (no process started
# around the command).
elapsed() {
  local s=$EPOCHREALTIME
  "$@" > /dev/null 2>&1 || true
  local e=$EPOCHREALTIME
  echo $(( (${e/./} - ${s/./}) ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR + 1) / 2; printf "%.1f", (v[int(m)] + v[int(m + 0.5)]) / 2000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

ours_extract() { "$tool" extract "$1" "$work/out"; }
ours_pack() { "$tool" pack "$work/packed.ztz" "$@"; }
zip_pack() { zip -q -1 "$work/packed.zip" "$@"; }

echo "reading: medians of $runs interleaved runs, ms; ratio = ours / theirs"
printf '%-14s %8s %9s %7s %6s %8s %7s %6s\n' container ours "unzip -p" ratio goal "7zz e" ratio goal
for c in "${containers[@]}"; do
  : > "$work/o" ; : > "$work/u" ; : > "$work/z"
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/out"
    elapsed ours_extract "$c" >> "$work/o"
    elapsed unzip -p "$c" >> "$work/u"
    elapsed 7zz e -so "$c" >> "$work/z"
  done
  o=$(median < "$work/o"); u=$(median < "$work/u"); z=$(median < "$work/z")
  printf '%-14s %8s %9s %7s %6s %8s %7s %6s\n' "$(basename "$c" .ztz)" "$o" "$u" \
    "$(ratio "$o" "$u")" "<=0.50" "$z" "$(ratio "$o" "$z")" "<=0.50"
done
rm -rf "$work/out"

echo "writing: medians of $runs interleaved runs, ms; ratio = ours / zip -1"
printf '%-14s %8s %9s %7s %6s\n' members ours "zip -1" ratio goal
for set in flash text; do
  files=("$work/$set"/*)
  : > "$work/o" ; : > "$work/u"
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/packed.ztz" "$work/packed.zip"
    elapsed ours_pack "${files[@]}" >> "$work/o"
    elapsed zip_pack "${files[@]}" >> "$work/u"
  done
  o=$(median < "$work/o"); u=$(median < "$work/u")
  goal="<=0.80"
  [ "$set" = flash ] || goal="-"
  printf '%-14s %8s %9s %7s %6s\n' "$set" "$o" "$u" "$(ratio "$o" "$u")" "$goal"
done

echo "progress receiver: medians of $runs interleaved runs, ms; ratio = with / without"
printf '%-22s %8s %9s %7s %6s\n' run with without ratio goal
ours_extract_progress() { "$tool" --progress extract "$1" "$work/out"; }
ours_pack_progress() { "$tool" --progress pack "$work/packed.ztz" "$@"; }
for what in "read text" "read flash" "write flash"; do
  : > "$work/o" ; : > "$work/u"
  for ((i = 0; i < runs; i++)); do
    case $what in
      "read text"|"read flash")
        c="$work/${what#read }.ztz"
        rm -rf "$work/out"; elapsed ours_extract_progress "$c" >> "$work/o"
        rm -rf "$work/out"; elapsed ours_extract "$c" >> "$work/u" ;;
      "write flash")
        rm -f "$work/packed.ztz"; elapsed ours_pack_progress "$work/flash"/* >> "$work/o"
        rm -f "$work/packed.ztz"; elapsed ours_pack "$work/flash"/* >> "$work/u" ;;
    esac
  done
  o=$(median < "$work/o"); u=$(median < "$work/u")
  printf '%-22s %8s %9s %7s %6s\n' "$what" "$o" "$u" "$(ratio "$o" "$u")" "<=1.05"
done
rm -rf "$work/out"
