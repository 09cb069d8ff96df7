#!/usr/bin/env bash
# The start-up wrapper `init` and the image start script `go` in a BusyBox root with
# logging stand-ins; `init` runs as process 1 of its own PID namespace.
# Usage: scripts_test.sh SCRIPTS_DIR   (needs root; exits 77 to be skipped otherwise)
set -u
scripts=$1
busybox=$(command -v busybox || echo /bin/busybox)
fail=0
say() { printf '%s\n' "$*"; }
check() { # check WHAT CONDITION...
    local what=$1; shift
    if "$@"; then say "ok   $what"; else say "FAIL $what"; fail=1; fi
}

for s in init go; do
    check "$s has LF line ends only" bash -c "! grep -q \$'\\r' '$scripts/$s'"
    check "$s ends with a line feed" bash -c "[ \"\$(tail -c1 '$scripts/$s' | od -An -c | tr -d ' ')\" = '\\n' ]"
done

if [ "$(id -u)" != 0 ] || [ ! -x /bin/dash ] || ! unshare --pid --fork --mount-proc true 2>/dev/null; then
    say "skipped: needs root and PID namespaces"
    [ $fail = 0 ] && exit 77 || exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# a root with busybox, its applets, and stand-ins that log what they were asked
make_root() { # make_root DIR
    local r=$1
    mkdir -p "$r"/bin "$r"/sbin "$r"/usr/bin "$r"/usr/sbin "$r"/tmp "$r"/var "$r"/proc "$r"/dev
    mknod -m 666 "$r/dev/null" c 1 3
    cp "$busybox" "$r/bin/busybox"
    for a in sh ash cat echo mkdir rm chmod chroot test [ sleep kill; do
        ln -sf busybox "$r/bin/$a"
    done
    for a in mount umount insmod rmmod; do
        printf '#!/bin/sh\necho "%s $*" >> /log\n' "$a" > "$r/bin/$a"
        chmod 755 "$r/bin/$a"
    done
    printf '#!/bin/sh\necho 2.6.9\n' > "$r/bin/uname"
    chmod 755 "$r/bin/uname"
}

# BusyBox's shell runs some of its own applets (umount, insmod) even when PATH finds a
# program of that name first, which would bypass the logging stand-ins; the wrapper's root
# therefore gets dash, a plain POSIX shell, as /bin/sh.
use_plain_shell() { # use_plain_shell DIR
    local r=$1 lib
    cp /bin/dash "$r/bin/dash"
    for lib in $(ldd /bin/dash | grep -o '/[^ ]*'); do
        mkdir -p "$r$(dirname "$lib")"
        cp "$lib" "$r$lib"
    done
    ln -sf dash "$r/bin/sh"
}

# the flash root of a DM7020: wrapper as /sbin/init, the kept init, a selector stand-in
flash=$work/flash
make_root "$flash"
use_plain_shell "$flash"
cp "$scripts/init" "$flash/sbin/init"
chmod 755 "$flash/sbin/init"
printf '#!/bin/sh\necho "init.orig pid=$$ args=[$*] argc=$#" >> /log\n' > "$flash/sbin/init.orig"
chmod 755 "$flash/sbin/init.orig"
cat > "$flash/usr/bin/ztsel" <<'STAND'
#!/bin/sh
echo "ztsel" >> /log
mode=$(cat /ztsel.mode)
dir=/mnt/cf/ztsel/img
case $mode in
0) exit 0 ;;
die) kill -9 $$ ;;
255-noscript) exit 255 ;;
255)
    cat > /tmp/ztp <<ZTP
#!/bin/sh

rm -f $dir/lib/modules/\$(uname -r)/.*
mount -n -t devfs none $dir/dev
rm -f /tmp/ztp
if chroot $dir /bin/sh -c '[ -x /sbin/init ]'; then
   exec chroot $dir /sbin/init "\$*"
fi
umount -n $dir/dev
ZTP
    chmod 755 /tmp/ztp
    exit 255 ;;
esac
STAND
chmod 755 "$flash/usr/bin/ztsel"
# the image folder, a root of its own
img=$flash/mnt/cf/ztsel/img
make_root "$img"
printf '#!/bin/sh\necho "image-init pid=$$ args=[$*] argc=$#" >> /log\n' > "$img/sbin/init"
chmod 755 "$img/sbin/init"

reset_flash() {
    : > "$flash/log"
    : > "$img/log"
    rm -rf "$flash/tmp/"* "$flash/var/"*
    echo "$1" > "$flash/ztsel.mode"
}
boot() { # boot as process 1 with two boot arguments
    unshare --pid --fork --mount-proc chroot "$flash" /sbin/init single quiet \
        > "$work/boot.out" 2>&1
}
has() { grep -qxF -- "$2" "$1"; }
hasnt() { ! grep -qF -- "$2" "$1"; }
same() { # same FILE LINE...: the file holds exactly these lines
    local f=$1; shift
    diff <(printf '%s\n' "$@") "$f" > /dev/null
}

reset_flash 0
boot
check "exit 0: set-up steps in order, then the kept init as process 1" same "$flash/log" \
    'mount -n -t proc proc /proc' 'mount -n -t tmpfs none /var' \
    'insmod /lib/modules/2.6.9/extra/head.ko' ztsel 'umount /var /proc' \
    'init.orig pid=1 args=[single quiet] argc=1'
check "exit 0: /var/tmp made" test -d "$flash/var/tmp"

reset_flash 255
boot
check "exit 255: the image's init runs as process 1 with the arguments as one word" \
    has "$img/log" "image-init pid=1 args=[single quiet] argc=1"
check "exit 255: devfs mounted in the folder" has "$flash/log" "mount -n -t devfs none /mnt/cf/ztsel/img/dev"
check "exit 255: /proc and /var stay mounted" hasnt "$flash/log" "umount /var /proc"
check "exit 255: flash init not started" hasnt "$flash/log" "init.orig"
check "exit 255: the boot script removed itself" test ! -e "$flash/tmp/ztp"

reset_flash 255
mv "$img/sbin/init" "$img/sbin/init.away"
boot
mv "$img/sbin/init.away" "$img/sbin/init"
check "failed change of root: flash init runs as process 1" \
    has "$flash/log" "init.orig pid=1 args=[single quiet] argc=1"
check "failed change of root: devfs unmounted again" has "$flash/log" "umount -n /mnt/cf/ztsel/img/dev"
check "failed change of root: /var and /proc unmounted" has "$flash/log" "umount /var /proc"

for mode in die 255-noscript; do
    reset_flash $mode
    boot
    check "selector $mode: flash init runs as process 1" \
        has "$flash/log" "init.orig pid=1 args=[single quiet] argc=1"
    check "selector $mode: no image init" hasnt "$img/log" "image-init"
done

reset_flash 0
chroot "$flash" /sbin/init 3 > "$work/boot.out" 2>&1
check "not process 1: straight to the kept init" grep -qE '^init.orig pid=[0-9]+ args=\[3\] argc=1$' "$flash/log"
check "not process 1: nothing else" test "$(wc -l < "$flash/log")" = 1

# go, inside an image folder of a DM7000-family box
g=$work/goimg
make_root "$g"
mkdir -p "$g/etc/init.d"
cp "$scripts/go" "$g/go"
chmod 755 "$g/go"
printf '#!/bin/sh\necho "rcS" >> /log\n' > "$g/etc/init.d/rcS"
chmod 755 "$g/etc/init.d/rcS"
cat > "$g/sbin/lsmod" <<'LSMOD'
#!/bin/sh
echo "Module                  Size  Used by    Tainted: P"
echo "fb                     12345   0"
echo "head                    2000   1  (autoclean)"
echo "dvb                     3000   0 [head]"
LSMOD
chmod 755 "$g/sbin/lsmod"
ln -sf ../bin/rmmod "$g/sbin/rmmod"
run_go() {
    : > "$g/log"
    (cd / && chroot "$g" ../go)
    for _ in $(seq 50); do grep -q rcS "$g/log" && break; sleep 0.1; done
}

# go runs under BusyBox's shell, whose own uname reports the running kernel
release=$(uname -r)
mkdir -p "$g/lib/modules/$release"
run_go
check "go: every module but fb removed once, then rcS" same "$g/log" \
    'mount -t devfs dev /dev' 'mount -n -t proc proc /proc' 'rmmod Module' 'rmmod head' \
    'rmmod dvb' 'umount /proc' rcS
check "go: module listing removed" test ! -e "$g/tmp/mod"

rm -rf "$g/lib/modules/$release"
run_go
check "go: no module folder for the release, no module removed" same "$g/log" \
    'mount -t devfs dev /dev' 'mount -n -t proc proc /proc' 'umount /proc' rcS

[ -n "${SHOW_LOGS:-}" ] && cat "$flash/log" "$g/log"
exit $fail
