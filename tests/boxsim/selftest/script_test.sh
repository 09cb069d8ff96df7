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
bash "$script" exec "$n" 'mount /dev/mtdblock/3 /tmp/jf && sfdisk /dev/ide/host0/bus0/target0/lun0/disc' ||
    fail "stand-ins"
grep -q '^mount /dev/mtdblock/3 /tmp/jf$' "$dir/root/var/log/standins.log" || fail "stand-in log"
holder=$(cat "$dir/pids/holder")
bash "$script" stop "$n"
[ ! -e "$dir" ] || fail "folder left"
st=$(sed 's/.*) //' "/proc/$holder/stat" 2>/dev/null | cut -d' ' -f1)
[ -n "$st" ] && [ "$st" != Z ] && fail "holder left"
bash "$script" status "$n" >/dev/null && fail "still running"
echo PASS
