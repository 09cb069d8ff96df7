#!/usr/bin/env bash
# The settings merge SC_sss as a new image runs it at its first start: the box build under
# qemu in a BusyBox root that stands for the image (as root, for chroot).
# Usage: sc_sss_test.sh SCRIPTS_DIR BOX_DIR
set -u
scripts=$1
BOX=$(cd "$2" && pwd)
. "$(dirname "$0")/box_root.sh"

[ "$(id -u)" = 0 ] || cannot_run "needs root (chroot)"
need_tool qemu-ppc-static "$QEMU"
need_tool busybox "$BUSYBOX"
need_tool "box build of SC_sss" "$BOX/SC_sss"

work=$(mktemp -d /tmp/sc-sss-test-XXXXXX)
trap 'umount "$work"/root/proc 2>/dev/null; rm -rf --one-file-system "$work"' EXIT
R=$work/root
box_root "$R"
cfg=$R/var/tuxbox/config/enigma/config
long=$(head -c 2000 /dev/zero | tr '\0' x)

# the image as the control program leaves it: its own configuration, the previous one, the
# key list, the copied files and SC_go
setup() {
    rm -rf "$R/bin/SC_"* "$R/var/tuxbox" "$R/var/etc" "$R"/straces/*
    mkdir -p "$R/var/tuxbox/config/enigma" "$R/var/etc" "$R/bin/SC_/to_c/folder"
    printf 'i:/elitedvb/audio/volume=10\ns:/ezap/extra/comment=a\tb\ns:/other/long=%s\ni:/elitedvb/rfmod=1' \
        "$long" >"$cfg"
    printf 'i:/elitedvb/audio/volume=33\nu:/elitedvb/DVB/config/lnbs/0/lofH=10600\ns:/ezap/x=1\nu:/elitedvb/network/ip=7\n' \
        >"$R/bin/SC_old"
    cp "$scripts/SC_data" "$R/bin/SC_data"
    echo '<satellites/>' >"$R/bin/SC_/satellites.xml"
    echo 'bouquet' >"$R/bin/SC_/userbouquet.tv"
    echo 'services' >"$R/bin/SC_/lamedb"
    echo 'copied back by SC_go' >"$R/bin/SC_/to_c/folder/x"
    printf '#!/bin/sh\n[ -f /bin/SC_sss ] && /bin/SC_sss\n' >"$R/bin/SC_go"
    box_tool "$R" SC_sss /bin/SC_sss
}
run() {
    chroot "$R" /bin/SC_sss >"$work/out" 2>&1
    status=$?
}
all_removed() { ! ls -d "$R"/bin/SC_* >/dev/null 2>&1; }
files_in_place() {
    [ "$(cat "$R/var/etc/satellites.xml")" = '<satellites/>' ] &&
        [ "$(cat "$R/var/tuxbox/config/enigma/userbouquet.tv")" = bouquet ] &&
        [ "$(cat "$R/var/tuxbox/config/enigma/lamedb")" = services ]
}

setup
run
check "merge: status 0" [ "$status" = 0 ]
want=$(printf 's:/ezap/extra/comment=a\tb\ns:/other/long=%s\ni:/elitedvb/audio/volume=33\nu:/elitedvb/DVB/config/lnbs/0/lofH=10600\nu:/elitedvb/network/ip=7' "$long")
check "merge: the new image's unkeyed lines whole (tab, 2000 characters), then the keyed old ones" \
    [ "$(cat "$cfg")" = "$want" ]
check "merge: a keyed setting the old configuration lacks is gone" \
    bash -c "! grep -q rfmod '$cfg'"
check "merge: satellite list and settings files in place" files_in_place
check "merge: every /bin/SC_ file and folder removed, the program too" all_removed
check "merge: only 2.4 system calls" straces_ok "$R"

setup
rm "$R/bin/SC_data"
cp "$cfg" "$work/own"
run
check "no key list: status 0" [ "$status" = 0 ]
check "no key list: the image keeps its own configuration" cmp -s "$work/own" "$cfg"
check "no key list: the other files still in place" files_in_place
check "no key list: /bin/SC_ removed" all_removed

setup
: >"$R/bin/SC_data"
run
check "empty key list: the image keeps its own configuration" cmp -s "$work/own" "$cfg"

setup
mkdir "$R/bin/SC_out"
run
check "SC_out cannot be made: status 255" [ "$status" = 255 ]
check "SC_out cannot be made: everything stays for the next start" \
    bash -c "[ -f '$R/bin/SC_old' ] && [ -f '$R/bin/SC_data' ] && [ -f '$R/bin/SC_go' ] && [ -d '$R/bin/SC_/to_c' ]"
check "SC_out cannot be made: configuration untouched" cmp -s "$work/own" "$cfg"

if [ $fails != 0 ]; then
    say "$fails failures"
    exit 1
fi
say "all settings merge checks passed"
