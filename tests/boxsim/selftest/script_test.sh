#!/bin/bash
# A box started and stopped by hand, as the README shows.
set -u
script=$1
n=
fail() { echo "FAIL: $*"; [ -z "$n" ] || bash "$script" stop "$n"; exit 1; }
addr_of() { sed -n 's/^ADDR=//p' "$1/boxsim.conf"; }
dir=$(bash "$script" start auto --model DM500 --timeout 120) || fail "start"
n=$(addr_of "$dir")
case "$n" in 127.77.*) ;; *) fail "free address: $n" ;; esac
# The address is held while the box runs: a second box cannot take it.
out=$(bash "$script" start "$n" --timeout 10 2>&1) && fail "second box on $n"
case "$out" in *"taken by another simulated box"*) ;; *) fail "message for a taken address: $out" ;; esac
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
dir=$(bash "$script" start auto --timeout 120) || fail "second start"
n=$(addr_of "$dir")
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
