#!/usr/bin/env bash
# The box builds of ztsel under the PowerPC emulator: size, version query, and a whole run
# of each backend with every system call checked against the calls a 2.4 kernel has.
# Usage: box_test.sh REAL_BUILD SIM_BUILD   (exits 77 when the emulator is missing)
set -u
real=$1
sim=$2
qemu=$(command -v qemu-ppc-static || true)
[ -n "$qemu" ] || { echo "skipped: no qemu-ppc-static"; exit 77; }
run_ppc=("$qemu" -cpu 405 -r 2.6.12)
fail=0
check() {
    local what=$1; shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/../onbox/syscalls_2_4.sh" # calls_ok, fpu_insns

size=$(stat -c %s "$real/ztsel")
echo "     ztsel (real backend): $size bytes"
check "the box build is larger than 30,000 bytes" test "$size" -gt 30000
check "-v prints 1.8" test "$("${run_ppc[@]}" "$real/ztsel" -v)" = "1.8"
"${run_ppc[@]}" -strace "$real/ztsel" -v > /dev/null 2> "$work/v.strace"
check "-v: only 2.4 calls" calls_ok "$work/v.strace"
if OBJDUMP=$(command -v powerpc-linux-gnu-objdump); then
    check "no floating-point instruction" test -z "$(fpu_insns "$real/ztsel")"
fi

# simulation backend: one CF image, down and OK
r=$work/sim
mkdir -p "$r"/sim "$r"/dev/fb "$r"/dev/dbox "$r"/dev/dvb/card0 "$r"/proc/bus "$r"/tmp \
    "$r"/var/tuxbox/plugins "$r"/mnt/cf/ztsel/img
touch "$r"/dev/fb/0 "$r"/dev/dbox/saa0 "$r"/dev/dbox/avs0 "$r"/dev/dvb/card0/video0 \
    "$r"/dev/video "$r"/mnt/cf/ztsel/img/go
echo type=DM7000 > "$r/proc/bus/dreambox"
printf -- '-\n5C0F\nsnap menu\n5C30\n' > "$r/sim/keys"
(cd "$work" && ZT_SIM_ROOT=$r "${run_ppc[@]}" -strace "$sim/ztsel" > "$work/sim.out" 2> "$work/sim.strace")
status=$?
check "simulated run boots the picked image" test $status = 255
check "simulated run: boot script" grep -qx 'chroot /mnt/cf/ztsel/img ../go' "$r/tmp/ztp"
check "simulated run: configuration" test "$(sed -n 2p "$r/var/tuxbox/plugins/ztsel.cfg")" = img
check "simulated run: a display with rows longer than its width" \
    test "$(cat "$r/snap/menu.info")" = "720 576 736"
check "simulated run: only 2.4 calls" calls_ok "$work/sim.strace"

# real backend in a BusyBox root whose box commands are logging stand-ins (needs root)
if [ "$(id -u)" = 0 ]; then
    b=$work/box
    mkdir -p "$b"/bin "$b"/sbin "$b"/usr/bin "$b"/tmp "$b"/proc/bus "$b"/var/tuxbox/plugins \
        "$b"/hdd "$b"/mnt/cf "$b"/mnt/usb "$b"/dev
    cp "$(command -v busybox)" "$b/bin/busybox"
    for a in sh cat rm ls grep; do ln -s busybox "$b/bin/$a"; done
    for a in mount umount df; do
        printf '#!/bin/sh\necho "%s $*" >> /log\nexit 1\n' "$a" > "$b/bin/$a"
        chmod 755 "$b/bin/$a"
    done
    printf '#!/bin/sh\necho 2.4.2x\n' > "$b/bin/uname"
    chmod 755 "$b/bin/uname"
    echo type=DM7000 > "$b/proc/bus/dreambox"
    cp "$qemu" "$b/qemu"
    cp "$real/ztsel" "$b/usr/bin/ztsel"
    chroot "$b" /qemu -cpu 405 -r 2.6.12 -strace /usr/bin/ztsel > "$work/real.out" 2> "$work/real.strace"
    status=$?
    check "real run without a display boots the flash" test $status = 0
    check "real run: configuration written" \
        test "$(sed -n 2p "$b/var/tuxbox/plugins/ztsel.cfg")" = FlashImage
    check "real run: model read through the shell" test "$(cat "$b/tmp/db.tmp")" = type=DM7000
    check "real run: reports the missing display" grep -q 'failed - open /dev/fb/0' "$work/real.strace"
    check "real run: only 2.4 calls" calls_ok "$work/real.strace"
fi
[ -n "${KEEP_STRACE:-}" ] && cp "$work"/*.strace "$KEEP_STRACE"/
exit $fail
