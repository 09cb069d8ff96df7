#!/usr/bin/env bash
# The unpack scripts un (both variants) and nfiun as the box runs them: in a BusyBox root,
# as root, inside a mount namespace of their own, with the box builds of losetup, unc, ztcp
# and nfisplit running through qemu, a real loop device and a real squashfs mount. The
# JFFS2 partitions of an NFI need blkmtd.ko and an MTD, which no machine here has: a
# stand-in step (logged) lays the JFFS2 image out instead of mounting it. Hostile images
# must change nothing outside the image folder.
# Usage: unpack_scripts_test.sh SCRIPTS_DIR BOX_DIR JFFS2_STANDIN
set -u
scripts=$1
BOX=$2
standin=$3
. "$(dirname "$0")/box_root.sh"

[ "$(id -u)" = 0 ] || cannot_run "needs root (loop devices, mounts, chroot)"
# One run at a time on this machine: the free loop device picked below must stay ours.
exec 9>/tmp/zt-unpack-scripts-test.lock
flock -w 300 9 || cannot_run "another run of this test holds the machine's loop device lock"
need_tool qemu-ppc-static "$QEMU"
need_tool busybox "$BUSYBOX"
need_tool mksquashfs "$(command -v mksquashfs)"
need_tool mkfs.cramfs "$(command -v mkfs.cramfs)"
need_tool mkfs.jffs2 "$(command -v mkfs.jffs2)"
need_tool python3 "$(command -v python3)"
need_tool dash "$(command -v dash)"
need_tool unshare "$(command -v unshare)"
for t in losetup unc ztcp nfisplit; do need_tool "box build of $t" "$BOX/$t"; done
need_tool "JFFS2 stand-in" "$standin"

if [ -z "${ZT_UNPACK_NS:-}" ]; then
    unshare -m --propagation private true 2>/dev/null || cannot_run "no mount namespaces here"
    exec unshare -m --propagation private env ZT_UNPACK_NS=1 bash "$0" "$@"
fi
grep -qw squashfs /proc/filesystems || cannot_run "this kernel has no squashfs"

work=$(mktemp -d /tmp/unpack-test-XXXXXX)
loopdev=
finish() {
    local m
    [ -n "$loopdev" ] && losetup -d "$loopdev" 2>/dev/null
    # everything mounted below the work folder, deepest first
    for m in $(awk -v w="$work/" 'index($2, w) == 1 {print $2}' /proc/mounts | sort -r); do
        umount -l "$m"
    done
    rm -rf --one-file-system "$work"
}
trap finish EXIT

# A free loop device of this machine, which the roots know as /dev/loop/7.
loopdev=$(losetup -f 2>/dev/null) || cannot_run "no free loop device on this machine"
head -c 65536 /dev/zero >"$work/probe"
losetup "$loopdev" "$work/probe" 2>/dev/null || cannot_run "loop devices cannot be bound here"
losetup -d "$loopdev"
loop_major=$((0x$(stat -c %t "$loopdev")))
loop_minor=$((0x$(stat -c %T "$loopdev")))
loop_free() { ! losetup "$loopdev" >/dev/null 2>&1; }
say "loop device: $loopdev as /dev/loop/7"

# --- the roots: R runs BusyBox's ash as /bin/sh, as the box does; N runs dash, so that the
# stand-ins for insmod, rmmod, mount and umount are found (ash runs its own applets first).
R=$work/root
box_root "$R"
mkdir -p "$R/dev/loop" "$R/mnt/usb" "$R/hdd" "$R/etc/init.d" "$R/platform/kernel/os" "$R/boot"
mknod "$R/dev/loop/7" b "$loop_major" "$loop_minor"
echo "the box's own rcS" >"$R/etc/init.d/rcS"
echo "root:x:0:0::/:/bin/sh" >"$R/etc/passwd"
echo keep >"$R/platform/kernel/os/keep"
echo keep >"$R/var/keep"
echo keep >"$R/boot/keep"

N=$work/nfiroot
box_root "$N"
mkdir -p "$N/dev/loop" "$N/dev/mtdblock" "$N/mnt/usb" "$N/hdd" "$N/etc" "$N/boot" "$N/standin"
mknod "$N/dev/loop/7" b "$loop_major" "$loop_minor"
cp "$(command -v dash)" "$N/bin/dash"
for lib in $(ldd "$(command -v dash)" | grep -o '/[^ ]*'); do
    mkdir -p "$N$(dirname "$lib")"
    cp "$lib" "$N$lib"
done
ln -sf dash "$N/bin/sh"
echo "root:x:0:0::/:/bin/sh" >"$N/etc/passwd"
echo keep >"$N/boot/keep"
cp "$standin" "$N/standin/jffs2_standin"
echo "$loop_major $loop_minor" >"$N/standin/loopdev"
cat >"$N/standin/insmod" <<'EOF'
#!/bin/sh
# Stand-in: blkmtd.ko belongs to the box's 2.6 kernel and cannot load on this machine. Its
# MTD block device is played by the loop device itself.
echo "insmod $*" >>/standin/log
[ -f "$1" ] || exit 1
n=
for i in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do
    [ -e "/dev/mtdblock/$i" ] || { n=$i; break; }
done
[ -n "$n" ] || exit 1
read maj min </standin/loopdev
mknod "/dev/mtdblock/$n" b "$maj" "$min" || exit 1
echo "/dev/mtdblock/$n" >/standin/mtd
echo "stand-in: no MTD on this machine; /dev/mtdblock/$n is the loop device" >>/standin/log
EOF
cat >"$N/standin/rmmod" <<'EOF'
#!/bin/sh
echo "rmmod $*" >>/standin/log
[ -f /standin/mtd ] || exit 1
rm -f "$(cat /standin/mtd)" /standin/mtd
EOF
cat >"$N/standin/mount" <<'EOF'
#!/bin/sh
if [ "$1" = -t ] && [ "$2" = jffs2 ]; then
    echo "mount $*" >>/standin/log
    [ -b "$3" ] || exit 1
    d=$4
    case $d in /*) ;; *) d=$(pwd)/$d ;; esac
    /standin/jffs2_standin "$3" "$d" || exit 1
    echo "$d" >>/standin/mounted
    echo "stand-in: JFFS2 on $3 laid out in $4 instead of mounted" >>/standin/log
    exit 0
fi
exec /bin/busybox mount "$@"
EOF
cat >"$N/standin/umount" <<'EOF'
#!/bin/sh
d=$1
case $d in /*) ;; *) d=$(pwd)/$d ;; esac
if [ -f /standin/mounted ] && grep -qxF "$d" /standin/mounted; then
    echo "umount $1" >>/standin/log
    rm -rf "$d" && mkdir "$d"
    grep -vxF "$d" /standin/mounted >/standin/mounted.new
    mv /standin/mounted.new /standin/mounted
    exit 0
fi
exec /bin/busybox umount "$@"
EOF
chmod 755 "$N"/standin/*

# outside ROOT: what a hostile image must not change (all but the media, /tmp and the
# test's own state).
outside() {
    (
        cd "$1" || exit 1
        skip=(\( -path ./mnt -o -path ./hdd -o -path ./tmp -o -path ./proc -o -path ./straces
            -o -path ./standin -o -path ./dev/mtdblock \) -prune -o)
        find . "${skip[@]}" -printf '%P %y %m %l\n' | LC_ALL=C sort
        find . "${skip[@]}" -path ./bin -prune -o -type f -exec md5sum {} + | LC_ALL=C sort -k 2
    )
}
unchanged() { # unchanged BEFORE ROOT
    diff <(printf '%s\n' "$1") <(outside "$2") >"$work/outside.diff" || {
        sed 's/^/     /' "$work/outside.diff" | head -n 10
        return 1
    }
}
markers() { grep -E '^(--- |\*\*\* )' "$1"; }
same_lines() { # same_lines FILE LINE...
    local f=$1
    shift
    diff <(printf '%s\n' "$@") "$f" >/dev/null || {
        sed 's/^/     got: /' "$f"
        return 1
    }
}
gone() { # gone ROOT PATH...: none of them is left
    local r=$1 p
    shift
    for p in "$@"; do
        if [ -e "$r$p" ] || [ -L "$r$p" ]; then
            say "     still there: $p"
            return 1
        fi
    done
}

# --- images
src=$work/src
mkdir -p "$src"
# The squashfs part: most of the image.
sq=$src/sq
mkdir -p "$sq/usr/bin" "$sq/usr/share" "$sq/usr/empty" "$sq/bin" "$sq/etc" "$sq/var"
head -c 50000 /dev/urandom >"$sq/usr/bin/tool"
head -c 20000 /dev/zero >"$sq/usr/share/zeros"
ln -s tool "$sq/usr/bin/alias"
echo "from squashfs" >"$sq/bin/shared"
echo "proc /proc proc defaults 0 0" >"$sq/etc/fstab"
mkfifo "$sq/usr/fifo"
chown -R 1000:100 "$sq/usr/bin"
chmod 4755 "$sq/usr/bin/tool"
# The cramfs part: laid over the squashfs part.
cr=$src/cr
mkdir -p "$cr/etc/init.d" "$cr/bin" "$cr/var_init/tuxbox/config" "$cr/var" \
    "$cr/root/platform/kernel/os"
printf '#!/bin/sh\necho start\n' >"$cr/etc/init.d/rcS"
chmod 755 "$cr/etc/init.d/rcS"
echo "from cramfs" >"$cr/bin/shared"
echo "volume=3" >"$cr/var_init/tuxbox/config/enigma"
echo old >"$cr/var/placeholder"
echo kernel >"$cr/root/platform/kernel/os/module"
echo other >"$cr/root/platform/kernel/other"

# mkimage OUT CRAMFS_TREE SQUASHFS_TREE: a cramfs + squashfs image file
mkimage() {
    mkfs.cramfs "$2" "$work/cr.img" >/dev/null 2>&1 || return 1
    [ "$(stat -c %s "$work/cr.img")" -le 1179648 ] || return 1
    truncate -s 1179648 "$work/cr.img"
    rm -f "$work/sq.img"
    mksquashfs "$3" "$work/sq.img" -noappend -no-xattrs -quiet >/dev/null 2>&1 || return 1
    cat "$work/cr.img" "$work/sq.img" >"$1"
}
mkimage "$src/both.img" "$cr" "$sq" || {
    say "FAIL cannot make the test images"
    exit 1
}
mkfs.cramfs -N big "$cr" "$src/cramfs.img" >/dev/null 2>&1

# the image folder a good run makes from a cramfs tree laid over a squashfs tree (or alone)
expected() { # expected OUT CRAMFS_TREE [SQUASHFS_TREE]
    local e=$1
    rm -rf "$e"
    if [ $# -eq 3 ]; then
        cp -a "$3" "$e"
        cp -a "$2"/* "$e"
    else
        cp -a "$2" "$e"
    fi
    if [ -d "$e/var_init" ]; then
        rm -rf "$e/var"
        mv "$e/var_init" "$e/var"
    fi
    cp "$e/etc/init.d/rcS" "$e/etc/init.d/rcS_original"
    rm -rf "$e/root/platform/kernel/os"
}

# upload VARIANT IMAGE: what the control program puts on the medium before it runs un
upload() {
    cp "$scripts/$1" "$R/mnt/usb/un"
    chmod 755 "$R/mnt/usb/un"
    box_tool "$R" unc /mnt/usb/unc
    [ "$1" = un ] && box_tool "$R" losetup /mnt/usb/losetup
    box_tool "$R" ztcp /tmp/ztcp
    cp "$2" "$R/mnt/usb/img"
    mkdir -p "$R/mnt/usb/ztsel"
    rm -rf "$R/tmp/ztcp.err" "$R"/straces/*
}
run_un() { # run_un NAME: the control program's start line, in the root
    chroot "$R" /mnt/usb/un "ztsel/$1" /mnt/usb >"$work/out" 2>"$work/err"
    status=$?
    markers "$work/out" >"$work/markers"
}
leftovers="/mnt/usb/img /mnt/usb/un /mnt/usb/unc /mnt/usb/losetup /mnt/usb/sqsh.tmp /tmp/sqsh /tmp/ztcp"

# --- un, cramfs + squashfs
upload un "$src/both.img"
mkdir -p "$R/mnt/usb/ztsel/img1"
echo stale >"$R/mnt/usb/ztsel/img1/stale"
run_un img1
check "un: status 0" [ "$status" = 0 ]
check "un: markers DD, CPY, UNC, INI, DONE" same_lines "$work/markers" \
    "--- DD" "--- CPY" "--- UNC" "--- INI" "--- DONE!"
expected "$work/exp1" "$cr" "$sq"
check "un: the image folder is the squashfs tree with the cramfs tree laid over it" \
    same_tree "$work/exp1" "$R/mnt/usb/ztsel/img1"
check "un: the copy report names the file of zero bytes" \
    same_lines "$R/tmp/ztcp.err" "*** ztsel/img1/usr/share/zeros"
check "un: image file, work files and tools are gone" gone "$R" $leftovers
check "un: the loop device is free again" loop_free
check "un: box programs made only 2.4 system calls" straces_ok "$R"

# --- un, squashfs part that does not mount
head -c 1179648 "$src/both.img" >"$work/nosq.img"
head -c 300000 /dev/urandom >>"$work/nosq.img"
upload un "$work/nosq.img"
run_un img2
check "un, no squashfs: status 1" [ "$status" = 1 ]
check "un, no squashfs: markers DD, ERROR mnt sqsh" same_lines "$work/markers" \
    "--- DD" "*** ERROR mnt sqsh"
check "un, no squashfs: nothing left behind" gone "$R" $leftovers
check "un, no squashfs: the loop device is free again" loop_free

# --- un, squashfs parts with links to the running system where the cramfs part has files:
# etc itself, and etc/init.d/rcS (which a copy that opened it would write through)
hostile=$work/hostile
for case in etc rcS; do
    rm -rf "$hostile"
    cp -a "$sq" "$hostile"
    if [ $case = etc ]; then
        rm -rf "$hostile/etc"
        ln -s /etc "$hostile/etc"
    else
        mkdir -p "$hostile/etc/init.d"
        ln -s /etc/init.d/rcS "$hostile/etc/init.d/rcS"
    fi
    mkimage "$work/escape.img" "$cr" "$hostile"
    before=$(outside "$R")
    upload un "$work/escape.img"
    run_un "esc$case"
    if [ $case = etc ]; then
        check "un, etc a link to /etc: the overlay copy is refused" same_lines "$work/markers" \
            "--- DD" "--- CPY" "--- UNC" "*** ERR cp"
        check "un, etc a link to /etc: status 1" [ "$status" = 1 ]
    else
        check "un, rcS a link to the box's rcS: unpacked" [ "$status" = 0 ]
        check "un, rcS a link to the box's rcS: the cramfs rcS took the link's place" \
            cmp -s "$cr/etc/init.d/rcS" "$R/mnt/usb/ztsel/esc$case/etc/init.d/rcS"
    fi
    check "un, $case a link out of the image: nothing outside the image folder changed" \
        unchanged "$before" "$R"
    check "un, $case a link out of the image: the loop device is free again" loop_free
done

# --- un, cramfs only
upload un2 "$src/cramfs.img"
mkdir -p "$R/mnt/usb/ztsel/img4"
echo stale >"$R/mnt/usb/ztsel/img4/stale"
run_un img4
check "un2: status 0" [ "$status" = 0 ]
check "un2: markers DD, CPY, INI, UNC, DONE" same_lines "$work/markers" \
    "--- DD" "--- CPY" "--- INI" "--- UNC" "--- DONE!"
expected "$work/exp4" "$cr"
check "un2: the image folder is the big-endian cramfs tree" same_tree "$work/exp4" \
    "$R/mnt/usb/ztsel/img4"
check "un2: image file and tools are gone" gone "$R" /mnt/usb/img /mnt/usb/un /mnt/usb/unc
check "un2: box programs made only 2.4 system calls" straces_ok "$R"

noini=$work/noini
rm -rf "$noini"
cp -a "$cr" "$noini"
rm -rf "$noini/var_init"
mkfs.cramfs -N big "$noini" "$work/noini.img" >/dev/null 2>&1
upload un2 "$work/noini.img"
run_un img5
check "un2 without var_init: markers DD, CPY, NOINI, UNC, DONE" same_lines "$work/markers" \
    "--- DD" "--- CPY" "*** NOINI" "--- UNC" "--- DONE!"
expected "$work/exp5" "$noini"
check "un2 without var_init: var stays as it was" same_tree "$work/exp5" "$R/mnt/usb/ztsel/img5"

# hostile cramfs images: a fixed path of the script through a link out of the image folder
for case in etc root var_init; do
    h=$work/h-$case
    rm -rf "$h"
    cp -a "$cr" "$h"
    case $case in
    etc) rm -rf "$h/etc" && ln -s /etc "$h/etc" ;;
    root) rm -rf "$h/root" && ln -s / "$h/root" ;;
    var_init) rm -rf "$h/var_init" && ln -s /var "$h/var_init" ;;
    esac
    mkfs.cramfs -N big "$h" "$work/h.img" >/dev/null 2>&1
    before=$(outside "$R")
    upload un2 "$work/h.img"
    run_un "h$case"
    check "un2, $case a link out of the image: status 1" [ "$status" = 1 ]
    check "un2, $case a link out of the image: refused" grep -q '^\*\*\* ERR link' "$work/markers"
    check "un2, $case a link out of the image: nothing outside the image folder changed" \
        unchanged "$before" "$R"
done

# a damaged cramfs: one byte of file data changed, the CRC no longer matches
cp "$src/cramfs.img" "$work/damaged.img"
printf 'X' | dd of="$work/damaged.img" bs=1 seek=3000 conv=notrunc 2>/dev/null
upload un2 "$work/damaged.img"
run_un img6
check "un2, damaged cramfs: status 1" [ "$status" = 1 ]
check "un2, damaged cramfs: markers DD, CPY, ERR unc" same_lines "$work/markers" \
    "--- DD" "--- CPY" "*** ERR unc"
check "un2, damaged cramfs: unc says why" grep -q 'unc: img: damaged image: CRC mismatch' "$work/err"
check "un2, damaged cramfs: no image folder" gone "$R" /mnt/usb/ztsel/img6
check "un2, damaged cramfs: image file and tools are gone" gone "$R" /mnt/usb/img /mnt/usb/un \
    /mnt/usb/unc

# arguments
for args in "ztsel/x" "ztsel/.. /mnt/usb" "ztsel/ /mnt/usb" "ztsel/. /mnt/usb" "ztsel/x /nowhere"; do
    upload un2 "$src/cramfs.img"
    before=$(cd "$R/mnt/usb" && find . | sort)
    # shellcheck disable=SC2086
    chroot "$R" /mnt/usb/un $args >"$work/out" 2>&1
    status=$?
    check "un2 $args: refused with status 1" [ "$status" = 1 ]
    check "un2 $args: an error marker" grep -q '^\*\*\* ERR' "$work/out"
    check "un2 $args: the medium is untouched" [ "$before" = "$(cd "$R/mnt/usb" && find . | sort)" ]
done

# --- nfiun
nr=$src/nfi-root
nb=$src/nfi-boot
mkdir -p "$nr/bin" "$nr/etc/init.d" "$nr/usr/bin" "$nr/boot" "$nb/sub"
head -c 70000 /dev/urandom >"$nr/bin/busybox"
ln -s busybox "$nr/bin/sh"
printf '#!/bin/sh\n' >"$nr/etc/init.d/rcS"
chmod 755 "$nr/etc/init.d/rcS"
echo "exec enigma" >"$nr/usr/bin/enigma.sh"
mkfifo "$nr/etc/initctl"
chown 1000:100 "$nr/usr/bin/enigma.sh"
head -c 30000 /dev/urandom >"$nb/vmlinux.gz"
head -c 5000 /dev/urandom >"$nb/bootlogo.mvi"
echo loader >"$nb/second.elf"
echo script >"$nb/boot.bat"
echo deeper >"$nb/sub/kept.elf"

# mknfi OUT ROOT_TREE BOOT_TREE: an NFI of two big-endian JFFS2 partitions in NAND pages
mknfi() {
    mkfs.jffs2 -b -n -e 16KiB -x rtime -d "$2" -o "$work/root.jffs2" || return 1
    mkfs.jffs2 -b -n -e 16KiB -x rtime -d "$3" -o "$work/boot.jffs2" || return 1
    python3 - "$1" "$work/boot.jffs2" "$work/root.jffs2" <<'EOF'
import os, struct, sys
def pages(data):
    data += b'\xff' * (-len(data) % 512)
    return b''.join(data[i:i + 512] + b'\xff' * 16 for i in range(0, len(data), 512))
out, boot, root = sys.argv[1], open(sys.argv[2], 'rb').read(), open(sys.argv[3], 'rb').read()
body = b''
for block in (b'\x00' * 64, os.urandom(4096), pages(boot), pages(root)):
    body += struct.pack('>I', len(block)) + block
open(out, 'wb').write(struct.pack('>I', len(body)) + body)
EOF
}
mknfi "$src/good.nfi" "$nr" "$nb" || {
    say "FAIL cannot make the NFI"
    exit 1
}
expected_nfi() { # expected_nfi OUT ROOT_TREE BOOT_TREE
    rm -rf "$1"
    cp -a "$2" "$1"
    rm -rf "$1/boot"
    cp -a "$3" "$1/boot"
    rm -f "$1"/boot/*.elf "$1"/boot/*.bat
}

# upload_nfi ROOT IMAGE: the work folder /hdd as the control program fills it
upload_nfi() {
    local r=$1
    cp "$scripts/nfiun" "$r/hdd/nfiun"
    chmod 755 "$r/hdd/nfiun"
    box_tool "$r" nfisplit /hdd/nfisplit
    box_tool "$r" losetup /hdd/losetup
    echo "module of the box's kernel" >"$r/hdd/blkmtd.ko"
    cp "$2" "$r/hdd/img"
    echo "the user's own" >"$r/hdd/notes.tmp"
    echo "the user's own" >"$r/hdd/driver.ko"
    mkdir -p "$r/mnt/usb/ztsel"
    rm -rf "$r/tmp/nfi.error" "$r"/straces/* "$r/standin/log" "$r/standin/mounted"
    echo "reason of an earlier run" >"$r/tmp/nfi.error"
}
run_nfiun() { # run_nfiun ROOT NAME
    chroot "$1" /usr/bin/env PATH=/standin:/bin:/sbin:/usr/bin:/usr/sbin \
        /hdd/nfiun img "/mnt/usb/ztsel/$2" /hdd >"$work/out" 2>"$work/err"
    status=$?
    markers "$work/out" >"$work/markers"
}
nfi_leftovers="/hdd/img /hdd/nfiun /hdd/nfisplit /hdd/losetup /hdd/blkmtd.ko /hdd/bootsplit.tmp
/hdd/rootsplit.tmp /hdd/boot.tmp /hdd/root.tmp"
user_files_kept() { [ -f "$1/hdd/notes.tmp" ] && [ -f "$1/hdd/driver.ko" ]; }
error_link_replaced() { [ ! -L "$1/tmp/nfi.error" ] && [ "$(cat "$1/hdd/notes.tmp")" = "the user's own" ]; }

for i in 0 1 2 3; do : >"$N/dev/mtdblock/$i"; done
upload_nfi "$N" "$src/good.nfi"
run_nfiun "$N" nfi1
check "nfiun: status 0" [ "$status" = 0 ]
check "nfiun: markers DD, CPY, UNC, NOINI, DONE" same_lines "$work/markers" \
    "--- DD" "--- CPY" "--- UNC" "*** NOINI" "--- DONE!"
expected_nfi "$work/expn" "$nr" "$nb"
check "nfiun: the image folder is the root partition with the boot partition in boot/" \
    same_tree "$work/expn" "$N/mnt/usb/ztsel/nfi1"
check "nfiun: with mtdblock 0 to 3 present it mounts /dev/mtdblock/4" \
    grep -qx 'mount -t jffs2 /dev/mtdblock/4 root.tmp' "$N/standin/log"
check "nfiun: blkmtd.ko inserted on the loop device" \
    grep -qx 'insmod ./blkmtd.ko device=/dev/loop/7 erasesz=16' "$N/standin/log"
check "nfiun: the stand-in said what it did" grep -q '^stand-in: JFFS2 on' "$N/standin/log"
check "nfiun: work files and tools are gone" gone "$N" $nfi_leftovers
check "nfiun: the user's *.tmp and *.ko files in the work folder stay" user_files_kept "$N"
check "nfiun: no error file" gone "$N" /tmp/nfi.error
check "nfiun: the loop device is free again" loop_free
check "nfiun: box programs made only 2.4 system calls" straces_ok "$N"
say "     $(grep -c '^stand-in' "$N/standin/log") stand-in steps (no MTD here): $(grep -m1 '^stand-in: no MTD' "$N/standin/log")"
rm -f "$N"/dev/mtdblock/*

# a truncated NFI, under BusyBox's ash as on the box
head -c -1000 "$src/good.nfi" >"$work/short.nfi"
upload_nfi "$R" "$work/short.nfi"
rm -f "$R/tmp/nfi.error"
ln -s /hdd/notes.tmp "$R/tmp/nfi.error"
chroot "$R" /hdd/nfiun img /mnt/usb/ztsel/nfi2 /hdd >"$work/out" 2>"$work/err"
status=$?
check "nfiun, truncated NFI: status 1" [ "$status" = 1 ]
check "nfiun, truncated NFI: markers DD, ERR" same_lines <(markers "$work/out") "--- DD" "*** ERR"
check "nfiun, truncated NFI: the reason in /tmp/nfi.error" \
    same_lines "$R/tmp/nfi.error" "Error while splitting nfi image"
check "nfiun, truncated NFI: nfisplit says why" grep -q 'nfisplit: the image is truncated' "$work/err"
check "nfiun, truncated NFI: work files and tools are gone" gone "$R" $nfi_leftovers
check "nfiun, truncated NFI: the user's files stay" user_files_kept "$R"
check "nfiun, truncated NFI: a link planted as the error file is not written through" \
    error_link_replaced "$R"

# the root copy fails: the medium's ztsel is a file
upload_nfi "$N" "$src/good.nfi"
rm -rf "$N/mnt/usb/ztsel"
: >"$N/mnt/usb/ztsel"
run_nfiun "$N" nfi3
check "nfiun, failed root copy: status 1" [ "$status" = 1 ]
check "nfiun, failed root copy: markers DD, CPY, ERR" same_lines "$work/markers" \
    "--- DD" "--- CPY" "*** ERR"
check "nfiun, failed root copy: the reason in /tmp/nfi.error" \
    same_lines "$N/tmp/nfi.error" "Error while copying root part"
check "nfiun, failed root copy: unmounted, module out, loop free" \
    bash -c "[ ! -s '$N/standin/mounted' ] && [ ! -e '$N/standin/mtd' ] && ! losetup '$loopdev' >/dev/null 2>&1"
check "nfiun, failed root copy: work files and tools are gone" gone "$N" $nfi_leftovers
rm -f "$N/mnt/usb/ztsel"

# hostile root partitions: boot a link to the box's /boot; a boot logo that links to passwd
hr=$work/nfi-hostile
for case in boot logo; do
    rm -rf "$hr"
    cp -a "$nr" "$hr"
    if [ $case = boot ]; then
        rm -rf "$hr/boot"
        ln -s /boot "$hr/boot"
    else
        ln -s /etc/passwd "$hr/boot/bootlogo.mvi"
    fi
    mknfi "$work/hostile.nfi" "$hr" "$nb"
    before=$(outside "$N")
    upload_nfi "$N" "$work/hostile.nfi"
    run_nfiun "$N" "nfih$case"
    if [ $case = boot ]; then
        check "nfiun, boot a link out of the image: refused" same_lines "$work/markers" \
            "--- DD" "--- CPY" "--- UNC" "*** ERR"
    else
        check "nfiun, boot logo a link out of the image: the logo of the boot partition" \
            cmp -s "$nb/bootlogo.mvi" "$N/mnt/usb/ztsel/nfih$case/boot/bootlogo.mvi"
    fi
    check "nfiun, hostile $case: nothing outside the image folder changed" \
        unchanged "$before" "$N"
done

if [ $fails != 0 ]; then
    say "$fails failures"
    exit 1
fi
say "all unpack script checks passed"
