#!/bin/bash
# A box started and stopped by hand, as the README shows.
set -u
script=$1
n=$2
fail() { echo "FAIL: $*"; bash "$script" stop "$n"; exit 1; }
dir=$(bash "$script" start "$n" --model DM500 --timeout 120) || fail "start"
bash "$script" status "$n" | grep -q "^running" || fail "status"
out=$(bash "$script" exec "$n" 'cat /proc/bus/dreambox')
[ "$out" = "type=DM500" ] || fail "model file: $out"
bash "$script" exec "$n" 'mkdir /tmp/jf && mount /dev/mtdblock/3 /tmp/jf && insmod /lib/modules/blkmtd.o' ||
    fail "stand-ins"
grep -q '^mount /dev/mtdblock/3 /tmp/jf$' "$dir/root/var/log/standins.log" || fail "stand-in log"
holder=$(cat "$dir/pids/holder")
bash "$script" stop "$n"
[ ! -e "$dir" ] || fail "folder left"
st=$(sed 's/.*) //' "/proc/$holder/stat" 2>/dev/null | cut -d' ' -f1)
[ -n "$st" ] && [ "$st" != Z ] && fail "holder left"
bash "$script" status "$n" >/dev/null && fail "still running"
# A box whose folder is removed under it ends as well (its supervisor noted its PIDs).
dir=$(bash "$script" start "$n" --timeout 120) || fail "second start"
holder=$(cat "$dir/pids/holder")
ftpd=$(cat "$dir/pids/ftpd")
rm -rf "$dir"
ended() {
    local p st
    for p in "$@"; do
        st=$(sed 's/.*) //' "/proc/$p/stat" 2>/dev/null | cut -d' ' -f1)
        [ -n "$st" ] && [ "$st" != Z ] && return 1
    done
    return 0
}
for i in $(seq 1 50); do ended "$holder" "$ftpd" && break; sleep 0.1; done
ended "$holder" "$ftpd" || fail "box outlived its folder"
echo PASS
