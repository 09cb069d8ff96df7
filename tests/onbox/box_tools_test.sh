#!/usr/bin/env bash
# The box builds of the tools under the PowerPC emulator as a 2.4 kernel:
#   box_tools_test.sh REAL_DIR SIM_DIR
# Each binary must be a small static 32-bit big-endian PowerPC program without FPU
# instructions; each simulation-backend tool runs a case against a simulated flash, and
# the system calls it makes must all be calls a 2.4 kernel has. A glibc program fails the
# same check (shown at the end, so the check is known to bite).
set -u
REAL=$(cd "$1" && pwd)
SIM=$(cd "$2" && pwd)
TOOLS="er bk re rb reboot df2 unc losetup ztcp nfisplit SC_sss"
QEMU=$(command -v qemu-ppc-static) || { echo "qemu-ppc-static missing"; exit 77; }
OBJDUMP=$(command -v powerpc-linux-gnu-objdump) || { echo "objdump missing"; exit 77; }
command -v file >/dev/null || { echo "file missing"; exit 77; }
Q="$QEMU -cpu 405 -r 2.4.20"

. "$(dirname "$0")/syscalls_2_4.sh"

W=$(mktemp -d /tmp/onbox-box-XXXXXX)
trap 'rm -rf "$W"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }


# PID namespace for reboot: with a user namespace, or as root without one
NS=""
if unshare --user --map-root-user --pid --fork true 2>/dev/null; then
    NS="unshare --user --map-root-user --pid --fork"
elif [ "$(id -u)" = 0 ] && unshare --pid --fork true 2>/dev/null; then
    NS="unshare --pid --fork"
fi

# Files: static PowerPC, small, no FPU instruction
for dir in "$REAL" "$SIM"; do
    for t in $TOOLS; do
        f=$dir/$t
        [ -f "$f" ] || { fail "$f missing"; continue; }
        desc=$(file -b "$f")
        case "$desc" in
        *"ELF 32-bit MSB executable, PowerPC"*"statically linked"*) ;;
        *) fail "$f: $desc" ;;
        esac
        size=$(stat -c %s "$f")
        [ "$size" -le 65536 ] || fail "$f is $size bytes"
        fpu=$(fpu_insns "$f")
        [ -z "$fpu" ] || fail "$f has FPU instructions: $(echo $fpu)"
        echo "$f: $size bytes"
    done
done

# A simulated flash: 64 KiB blocks, /dev/mtd/3 over /dev/mtd/0 and /dev/mtd/1.
make_root() {
    local r=$1
    mkdir -p "$r/dev/mtd" "$r/dev/dbox" "$r/tmp" "$r/var/tmp"
    printf '0 262144 65536 0\n1 131072 65536 262144\n3 393216 65536 0\n' >"$r/dev/mtd/layout"
    for i in 0 1 3; do head -c $((i == 1 ? 131072 : i == 0 ? 262144 : 393216)) /dev/zero >"$r/dev/mtd/$i"; done
    : >"$r/dev/dbox/fp0"
    # rb as the tools start it, the emulated box build with its own system-call log
    printf '#!/bin/sh\nexec %s -d strace -D %s %s\n' "$Q" "$r/rb.strace" "$SIM/rb" >"$r/tmp/rb"
    chmod 755 "$r/tmp/rb"
}

# run NAME TOOL ROOT EXPECTED_STATUS [ARGS]: runs the simulation build, checks status and calls;
# a tool still running after LIMIT seconds (default 60) is stopped (status 124)
run() {
    local name=$1 tool=$2 root=$3 want=$4
    shift 4
    ZT_SIM_ROOT=$root timeout "${LIMIT:-60}" $Q -d strace -D "$W/$name.strace" "$tool" "$@" \
        >"$W/$name.out" 2>"$W/$name.err"
    local st=$?
    [ "$st" = "$want" ] || fail "$name: status $st, expected $want: $(cat "$W/$name.err")"
    calls_ok "$W/$name.strace" || fail "$name: system calls"
}

# er: image with one bit that reads back wrong once
R=$W/er
make_root "$R"
head -c 150000 /dev/urandom >"$R/tmp/img"
echo "flip-once 0 70000 3" >"$R/dev/mtd/faults"
run er "$SIM/er" "$R" 0
grep -q '^\*\*\* Wr  87 % - VERIFY ERROR!$' "$W/er.out" || fail "er: no verify error line"
[ "$(tail -n 5 "$W/er.out" | od -c)" = "$(printf -- '--- Wr 100 %% - FINISHED OK!\n--- Wr 100 %% - FINISHED OK!\n\n--- REBOOT ---\n\n' | od -c)" ] ||
    fail "er: end lines: $(tail -n 5 "$W/er.out")"
cmp -s -n 150000 "$R/tmp/img" "$R/dev/mtd/0" || fail "er: image not in /dev/mtd/0"
[ "$(cat "$R/dev/dbox/fp0.requests" 2>/dev/null)" = "2 0" ] || fail "er: rb did not ask for the restart"
calls_ok "$R/rb.strace" || fail "rb (from er): system calls"
grep -q '^[0-9]* setpriority(0,0,-10[,)]' "$W/er.strace" || fail "er: priority not raised"

# er without an image leaves the flash alone
R=$W/er0
make_root "$R"
run er0 "$SIM/er" "$R" 1
[ "$(cat "$W/er0.err")" = "$(printf '\n*** IMG OPEN ERROR!')" ] || fail "er0: $(cat "$W/er0.err")"
cmp -s "$R/dev/mtd/3" <(head -c 393216 /dev/zero) || fail "er0: flash touched"

# refused NAME TOOL TEXT: the tool, run in the prepared root $R, stops at once with the
# failure text and leaves the flash as it was
refused() {
    LIMIT=20 run "$1" "$2" "$R" 1
    [ "$(cat "$W/$1.err")" = "$(printf '\n*** %s!' "$3")" ] || fail "$1: $(cat "$W/$1.err")"
    cmp -s "$R/dev/mtd/3" <(head -c 393216 /dev/zero) || fail "$1: flash touched"
}

# Planted hand-over files (a link to a partition; a FIFO, which must not block) and a
# partition er cannot write are refused before anything is erased.
R=$W/er-link
make_root "$R"
ln -s "$R/dev/mtd/0" "$R/tmp/img"
refused er-link "$SIM/er" "IMG NOT A REGULAR FILE"
R=$W/er-fifo
make_root "$R"
mkfifo "$R/tmp/img"
refused er-fifo "$SIM/er" "IMG NOT A REGULAR FILE"
R=$W/er-ro
make_root "$R"
head -c 1000 /dev/urandom >"$R/tmp/img"
echo "read-only 0" >"$R/dev/mtd/faults"
refused er-ro "$SIM/er" "MTD WRITE OPEN ERROR"
R=$W/re-link
make_root "$R"
ln -s "$R/dev/mtd/1" "$R/tmp/jimg"
refused re-link "$SIM/re" "JIMG NOT A REGULAR FILE"

# bk with the hand-over file present
R=$W/bk
make_root "$R"
head -c 131072 /dev/urandom >"$R/dev/mtd/1"
head -c 262144 /dev/urandom >"$R/dev/mtd/0"
: >"$R/tmp/goc"
run bk "$SIM/bk" "$R" 0
cmp -s "$R/dev/mtd/1" "$R/tmp/jimg" || fail "bk: /tmp/jimg differs"
cmp -s "$R/dev/mtd/0" "$R/tmp/cimg" || fail "bk: /tmp/cimg differs"
[ "$(grep -c END "$W/bk.out")" = 2 ] || fail "bk: END lines"

# bk replaces a planted /tmp/jimg link and leaves what it led to alone
R=$W/bk-link
make_root "$R"
head -c 131072 /dev/urandom >"$R/dev/mtd/1"
echo keep >"$R/keep"
ln -s "$R/keep" "$R/tmp/jimg"
: >"$R/tmp/goc"
run bk-link "$SIM/bk" "$R" 0
echo keep | cmp -s - "$R/keep" || fail "bk-link: the link's target was written"
[ ! -L "$R/tmp/jimg" ] && cmp -s "$R/dev/mtd/1" "$R/tmp/jimg" || fail "bk-link: /tmp/jimg is no new copy"

# re back from those files
R2=$W/re
make_root "$R2"
cp "$R/tmp/jimg" "$R/tmp/cimg" "$R2/tmp/"
: >"$R2/tmp/goc"
run re "$SIM/re" "$R2" 0
cmp -s "$R/dev/mtd/1" "$R2/dev/mtd/1" || fail "re: /dev/mtd/1 differs"
cmp -s "$R/dev/mtd/0" "$R2/dev/mtd/0" || fail "re: /dev/mtd/0 differs"
grep -q '^--- RecW END - FINISHED OK!$' "$W/re.out" || fail "re: no finish line"

# rb alone, and refused
R=$W/rb
make_root "$R"
run rb "$SIM/rb" "$R" 0
[ "$(cat "$R/dev/dbox/fp0.requests")" = "2 0" ] || fail "rb: request not recorded"
: >"$R/dev/dbox/fp0.refuse"
run rbno "$SIM/rb" "$R" 2
[ "$(cat "$W/rbno.out")" = "FP_IOCTL_REBOOT sucks." ] || fail "rbno: $(cat "$W/rbno.out")"

# df2 against real folders, both builds; the same figures as the host build's
for flavour in sim real; do
    dir=$SIM
    [ $flavour = real ] && dir=$REAL
    for d in / "$W"; do
        run "df2-$flavour" "$dir/df2" "$W" 0 "$d"
        [ "$(wc -l <"$W/df2-$flavour.out")" = 4 ] || fail "df2 $d: $(cat "$W/df2-$flavour.out")"
        grep -qx '[0-9]*%' <(tail -n 1 "$W/df2-$flavour.out") || fail "df2 $d: percentage line"
        total=$(df -k --output=size "$d" | tail -n 1 | tr -d ' ')
        [ "$(head -n 1 "$W/df2-$flavour.out")" = "$total" ] || fail "df2 $d: total $(head -n 1 "$W/df2-$flavour.out"), df says $total"
    done
done
run df2-none "$SIM/df2" "$W" 255
[ ! -s "$W/df2-none.out" ] || fail "df2 without argument printed something"

# rb of the real build finds no front processor on this machine
if [ ! -e /dev/dbox/fp0 ]; then
    run rb-real "$REAL/rb" "$W" 1
    [ "$(cat "$W/rb-real.out")" = "failed open .." ] || fail "rb-real: $(cat "$W/rb-real.out")"
fi

# reboot: only ever inside a PID namespace of its own. The real build ends every process
# of the namespace and halts it (the kernel ends the namespace's init by SIGINT); the
# simulation build records what it would have done.
if [ -n "$NS" ]; then
    $NS $Q -d strace -D "$W/halt.strace" -0 /sbin/halt "$REAL/reboot" >/dev/null 2>&1
    st=$?
    [ "$st" = 130 ] || fail "halt: status $st (the namespace's init ends by SIGINT on halt)"
    calls_ok "$W/halt.strace" || fail "halt: system calls"
    grep -q '^[0-9]* kill(-1,SIGKILL)' "$W/halt.strace" || fail "halt: no SIGKILL to all"
    grep -q '^[0-9]* reboot(-18751827,672274793,-839974621' "$W/halt.strace" ||
        fail "halt: no halt request: $(grep reboot "$W/halt.strace")"
    R=$W/poweroff
    make_root "$R"
    ZT_SIM_ROOT=$R $NS $Q -d strace -D "$W/poweroff.strace" -0 poweroff "$SIM/reboot" >/dev/null 2>&1
    st=$?
    [ "$st" = 0 ] || fail "poweroff (simulation): status $st"
    calls_ok "$W/poweroff.strace" || fail "poweroff: system calls"
    [ "$(cat "$R/dev/reboot.requests")" = "$(printf 'kill -1 15\nkill -1 9\nreboot POWER_OFF')" ] ||
        fail "poweroff (simulation): $(cat "$R/dev/reboot.requests")"
else
    echo "no PID namespaces: reboot not run"
fi

# unc of a 6 MiB big-endian cramfs, as the box's images are, gives the source tree back;
# ztcp copies that tree again; nfisplit splits a small NFI; all under the emulator
list() { (cd "$1" && find . -printf '%P %y %m %l\n' | sort && find . -type f -exec md5sum {} + | sort -k 2); }
if command -v mkfs.cramfs >/dev/null; then
    T=$W/unc-src
    mkdir -p "$T/lib/modules" "$T/etc/init.d" "$T/dev"
    for i in 1 2 3; do head -c 2000000 /dev/urandom >"$T/lib/modules/part$i"; done
    yes 'enigma settings line' | head -c 200000 >"$T/etc/enigma.conf"
    printf '#!/bin/sh\n' >"$T/etc/init.d/rcS"
    chmod 755 "$T/etc/init.d/rcS"
    ln -s ../etc/init.d/rcS "$T/dev/rcS"
    mkfifo "$T/dev/initctl"
    mkfs.cramfs -N big "$T" "$W/big.img" >/dev/null 2>&1
    size=$(stat -c %s "$W/big.img")
    [ "$size" -gt 6000000 ] || fail "unc: the test image is only $size bytes"
    (cd "$W" && $Q -d strace -D "$W/unc.strace" "$REAL/unc" unc-out big.img) || fail "unc: status"
    calls_ok "$W/unc.strace" || fail "unc: system calls"
    [ "$(list "$T")" = "$(list "$W/unc-out")" ] || fail "unc: the tree differs from its source"
    echo "unc: a $size-byte big-endian image extracted under the emulator"
    (cd "$W" && $Q -d strace -D "$W/ztcp.strace" "$REAL/ztcp" -a unc-out ztcp-out) ||
        fail "ztcp: status"
    calls_ok "$W/ztcp.strace" || fail "ztcp: system calls"
    [ "$(list "$T")" = "$(list "$W/ztcp-out")" ] || fail "ztcp: the copy differs"
elif [ "${CI:-}" = true ]; then
    fail "mkfs.cramfs is missing (scripts/install-deps.sh installs it)"
fi
{
    for block in aaaaaaaa bbbbbbbbbbbbbbbb; do
        printf "\\x00\\x00\\x00\\x$(printf %02x ${#block})%s" "$block"
    done
    printf '\x00\x00\x06\x30'
    for p in 1 2 3; do head -c 512 /dev/zero | tr '\0' B; head -c 16 /dev/zero | tr '\0' '\377'; done
    printf '\x00\x00\x04\x20'
    for p in 1 2; do head -c 512 /dev/zero | tr '\0' R; head -c 16 /dev/zero | tr '\0' '\377'; done
} >"$W/body"
{ printf "\\x00\\x$(printf %02x $(($(stat -c %s "$W/body") / 65536)))\\x$(printf %02x $(($(stat -c %s "$W/body") / 256 % 256)))\\x$(printf %02x $(($(stat -c %s "$W/body") % 256)))"; cat "$W/body"; } >"$W/t.nfi"
(cd "$W" && $Q -d strace -D "$W/nfisplit.strace" "$REAL/nfisplit" t.nfi) || fail "nfisplit: status"
calls_ok "$W/nfisplit.strace" || fail "nfisplit: system calls"
[ "$(cat "$W/bootsplit.tmp")" = "$(head -c 1536 /dev/zero | tr '\0' B)" ] || fail "nfisplit: boot data"
[ "$(cat "$W/rootsplit.tmp")" = "$(head -c 1024 /dev/zero | tr '\0' R)" ] || fail "nfisplit: root data"

# The check bites: a glibc program does not pass it.
if echo 'int main(void){return 0;}' >"$W/g.c" &&
    powerpc-linux-gnu-gcc -static -O2 -o "$W/g" "$W/g.c" 2>/dev/null; then
    ($Q -d strace -D "$W/glibc.strace" "$W/g" >/dev/null 2>&1; true) 2>/dev/null
    if calls_ok "$W/glibc.strace" >/dev/null; then fail "a glibc program passed the check"; fi
    [ -n "$(fpu_insns "$W/g")" ] || fail "the FPU check finds nothing in a glibc program"
fi

if [ $fails != 0 ]; then
    echo "$fails failures"
    exit 1
fi
echo "all box checks passed"
