#!/bin/bash
# The simulated box: a BusyBox tree with its own user, pid, mount, net and uts namespaces,
# busybox telnetd and pyftpdlib on 127.0.0.N (ports 23 and 21), busybox httpd on the box's
# own port 80, PowerPC programs run through qemu-ppc-static, logging stand-ins for what
# must not touch the host (standin.sh). Needs root. See README.md.
#
#   boxsim.sh start ID [options]  start a box (prints its folder); ID is N for 127.0.0.N,
#                                 a loopback address 127.A.B.C, or "auto": a free address
#                                 (its folder's boxsim.conf names it in ADDR=)
#   boxsim.sh stop N              stop it and remove its folder
#   boxsim.sh status N            "running DIR" or "stopped" (exit status 0 / 1)
#   boxsim.sh exec N CMD...       run a shell command inside the box (as its root shell)
#   boxsim.sh drop N              drop every telnet session, as a reboot does
#   boxsim.sh fault N NAME on|off switch a fault (see --fault)
#   boxsim.sh freeze N / thaw N   the box stops answering / answers again
#   boxsim.sh dir N               print the box folder
#
# start options:
#   --model M        DM7000 (default), DM7020, DM500, DM5620, or none (no model file)
#   --user U         login (default root)
#   --password P     password (default quilvent)
#   --no-password    the box asks no password (FTP then takes any password)
#   --media LIST     media the box has: cf, usb, hdd, each with =SIZE (default 512M, 256M,
#                    80G) and :STATE words, e.g. cf,hdd=30G or usb=1G:blank:busy; their
#                    devices mount for real (a folder of the box). STATE: blank (no file
#                    system), disc (ext3 on the whole device), part1 (ext3 on the first
#                    partition), busy (does not unmount); without one both devices mount
#   --nfs SPEC       an NFS export: SERVER:/EXPORT[=SIZE] mounts (default 1G), any other
#                    export fails; "hang": every NFS mount hangs until it is interrupted
#   --image M/NAME   an image folder M/ztsel/NAME with its imagename file on medium M (cf,
#                    usb, hdd, nfs; repeatable); NAME is taken as it stands
#   --dir D          box folder (default $BOXSIM_BASE/zt-boxsim.ADDR, BOXSIM_BASE=/tmp)
#   --file SRC:DEST  copy a host file into the box tree at DEST (repeatable)
#   --fault NAME[=V] ftp-login (FTP refuses the login), ftp-drop[=BYTES] (FTP drops the
#                    connection once a transfer has moved BYTES, default 65536),
#                    ftp-pasv-address=ADDR (PASV replies name ADDR instead of the box),
#                    telnet-drop (a new telnet connection is closed at once)
#   --owner PID      stop the box when process PID ends
#   --timeout S      stop the box after S seconds (default: none; 0 none)
#
# The commands other than start take the box's number or address. A running box holds a lock
# on its address (in $BOXSIM_LOCKS, default /tmp/zt-boxsim-locks) for as long as it lives, so
# boxes of several test runs on one machine never share an address.
set -u

SELF=$(readlink -f "$0")
HERE=$(dirname "$SELF")
PY=/usr/bin/python3
BB=/usr/bin/busybox
QEMU=/usr/bin/qemu-ppc-static
# Host programs the mount stand-in lays squashfs and JFFS2 images out with (bound read-only
# into the box at /.boxsim): unsquashfs with the folder of its libraries, and the JFFS2
# extractor of the tests (BOXSIM_JFFS2, else the default build's).
UNSQUASHFS=$(command -v unsquashfs 2>/dev/null || true)
HOSTLIBS=$(dirname "$(readlink -f /lib64/ld-linux-x86-64.so.2 2>/dev/null)" 2>/dev/null)
JFFS2_TOOL=${BOXSIM_JFFS2:-$HERE/../../build/tests/onbox/jffs2_standin}
# Box-only commands replaced by logging stand-ins (busybox applets among them are renamed).
STANDIN_APPLETS="mount umount insmod rmmod modprobe ifconfig killall mke2fs reboot halt poweroff
    uname df"
STANDINS="bin/mount bin/umount sbin/insmod sbin/rmmod sbin/modprobe sbin/ifconfig
    usr/bin/killall sbin/mke2fs sbin/reboot sbin/halt sbin/poweroff sbin/sfdisk sbin/mkfs.ext3
    bin/df"

die() { echo "boxsim: $*" >&2; exit 1; }

# The box folder is $BOXSIM_BASE/zt-boxsim.ADDR, or a link there to the folder given at start.
boxlink_of() { echo "${BOXSIM_BASE:-/tmp}/zt-boxsim.$1"; }
boxdir_of() {
    if [ -n "${BOXSIM_DIR:-}" ]; then echo "$BOXSIM_DIR"; return; fi
    local link
    link=$(boxlink_of "$1")
    if [ -L "$link" ]; then readlink -f "$link"; else echo "$link"; fi
}

# The box's address from its number (1..254 for 127.0.0.N) or from a loopback address.
address_of() {
    local id=$1 a b c
    case "$id" in
    '' | *[!0-9.]*) ;;
    *.*.*.*)
        IFS=. read -r _ a b c <<<"$id"
        if [ "${id%%.*}" = 127 ] && [ -n "$a$b$c" ] && [ "$a" -le 255 ] && [ "$b" -le 255 ] &&
            [ "$c" -ge 1 ] && [ "$c" -le 254 ] && [ "$id" = "127.$((10#$a)).$((10#$b)).$((10#$c))" ]; then
            echo "$id"
            return
        fi ;;
    *.*) ;;
    *) if [ "$id" -ge 1 ] && [ "$id" -le 254 ]; then echo "127.0.0.$((id))"; return; fi ;;
    esac
    die "box number must be 1..254 or a loopback address 127.A.B.C (C 1..254), not '$id'"
}

# The lock a box holds on its address while it runs (fd 200 of start, kept by the supervisor).
LOCKS=${BOXSIM_LOCKS:-/tmp/zt-boxsim-locks}
take_address() { # ADDR [SECONDS]: claims the address (as fd 200) or fails
    mkdir -p "$LOCKS" 2>/dev/null
    exec 200<>"$LOCKS/$1.lock" || return 1
    if [ -n "${2:-}" ]; then flock -w "$2" 200; else flock -n 200; fi || {
        exec 200>&-
        return 1
    }
}
# Takes (as take_address does) an address of 127.77.0.0/22 that no box holds and nothing
# listens on, into CLAIMED; starts of several boxes at once each get their own.
claim_free_address() {
    local i k addr start=$((RANDOM % 1000))
    for i in $(seq 0 999); do
        k=$(((start + i) % 1000))
        addr=127.77.$((k / 250)).$((k % 250 + 1))
        port_listening "$addr" 21 || port_listening "$addr" 23 && continue
        if take_address "$addr"; then
            CLAIMED=$addr
            return 0
        fi
    done
    return 1
}
# Who holds a port, for the message when it is taken.
port_user() { # ADDR PORT
    ss -Hltnp "src $1:$2" 2>/dev/null | sed -n 's/.*users:((\(.*\))).*/\1/p' | head -n 1
}

# A zombie counts as ended: orphans here may wait long for their reaper.
pid_alive() {
    [ -n "$1" ] && kill -0 "$1" 2>/dev/null || return 1
    local st
    st=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
    [ -n "$st" ] && [ "$st" != Z ] && [ "$st" != X ]
}

readpid() { [ -f "$1" ] && cat "$1" 2>/dev/null; }

# Bounded wait: wait_for SECONDS COMMAND...
wait_for() {
    local limit=$(($1 * 20)) i=0
    shift
    while ! "$@" 2>/dev/null; do
        i=$((i + 1))
        [ $i -ge $limit ] && return 1
        sleep 0.05
    done
    return 0
}

port_listening() { # ADDR PORT: a listening socket on ADDR:PORT (host namespace)
    local hex
    hex=$(echo "$1" | awk -F. '{ printf "%02X%02X%02X%02X", $4, $3, $2, $1 }'):$(printf '%04X' "$2")
    awk -v a="$hex" '$2 == a && $4 == "0A" { f = 1 } END { exit !f }' /proc/net/tcp
}

# Every process whose network namespace is the box's.
box_ns_pids() {
    local holder=$1 ns
    ns=$(readlink "/proc/$holder/ns/net" 2>/dev/null) || return 0
    [ -n "$ns" ] || return 0
    find /proc -mindepth 3 -maxdepth 3 -path '/proc/[0-9]*/ns/net' -printf '%h %l\n' 2>/dev/null |
        awk -v ns="$ns" -v h="$holder" '$2 == ns { split($1, a, "/"); if (a[3] != h) print a[3] }'
}

drop_sessions() {
    local dir=$1 f sid pids
    for f in "$dir"/sessions/*; do
        [ -e "$f" ] || continue
        sid=${f##*/}
        # Parents stop before their children die, so no shell prints a last prompt.
        pids=$(pgrep -s "$sid" 2>/dev/null | sort -n)
        [ -n "$pids" ] && kill -STOP $pids 2>/dev/null
        pkill -KILL -s "$sid" 2>/dev/null
        kill -KILL "$sid" 2>/dev/null
        rm -f "$f"
    done
}

box_pids() { # all processes of the box, daemons first
    local dir=$1 h f
    for f in telnetd ftpd; do readpid "$dir/pids/$f"; done
    readpid "$dir/pids/unshare"
    h=$(readpid "$dir/pids/holder")
    if [ -n "$h" ]; then
        box_ns_pids "$h"
        echo "$h"
    fi
}

cmd_stop() {
    local n=$1 dir w i p left
    dir=$(boxdir_of "$n")
    [ -d "$dir" ] || return 0
    [ -f "$dir/boxsim.conf" ] || [ -f "$dir/holder.sh" ] || die "$dir is no box folder"
    w=$(readpid "$dir/pids/watchdog")
    if [ -n "$w" ] && [ "$w" != "${BOXSIM_WATCHDOG_SELF:-}" ]; then kill -KILL "$w" 2>/dev/null; fi
    # The supervisor held the address; it stays held until the last process and the folder
    # are gone, so that no new box starts on it meanwhile.
    if [ -z "${BOXSIM_WATCHDOG_SELF:-}" ] && [ "${BOXSIM_HOLDING:-}" != 1 ]; then
        case "$n" in 127.*) take_address "$n" 5 ;; esac
    fi
    drop_sessions "$dir"
    # SIGKILL ends stopped (frozen) processes too; the end of the holder, the first process
    # of the box's pid namespace, ends every other process in it.
    for i in $(seq 1 100); do
        left=
        for p in $(box_pids "$dir"); do
            if pid_alive "$p"; then
                kill -KILL "$p" 2>/dev/null
                left=1
            fi
        done
        [ -z "$left" ] && break
        sleep 0.05
    done
    # The tree holds mounts only in the box's mount namespace, gone with its last process.
    rm -rf --one-file-system "$dir"
    local link
    link=$(boxlink_of "$n")
    if [ -L "$link" ] && [ ! -e "$link" ]; then rm -f "$link"; fi
}

cmd_status() {
    local dir h
    dir=$(boxdir_of "$1")
    h=$(readpid "$dir/pids/holder")
    if [ -n "$h" ] && pid_alive "$h"; then echo "running $dir"; return 0; fi
    echo "stopped"
    return 1
}

box_enter() { # DIR CMD...: run CMD in the box's namespaces, chrooted into its tree
    local dir=$1 h
    shift
    h=$(readpid "$dir/pids/holder")
    pid_alive "$h" || die "box is not running"
    nsenter -t "$h" -U -m -n -u -p -- /usr/sbin/chroot "$dir/root" /usr/bin/env -i \
        PATH=/bin:/sbin:/usr/bin:/usr/sbin HOME=/ QEMU_CPU=405 "$@"
}

cmd_exec() {
    local n=$1
    shift
    box_enter "$(boxdir_of "$n")" /bin/sh -c "$*"
}

cmd_fault() {
    local dir name=$2 state=${3:-on} value=
    dir=$(boxdir_of "$1")
    [ -d "$dir/faults" ] || die "box is not running"
    case "$name" in *=*) value=${name#*=}; name=${name%%=*} ;; esac
    case "$name" in ftp-login | ftp-drop | ftp-pasv-address | telnet-drop) ;; *) die "unknown fault $name" ;; esac
    if [ "$state" = on ]; then echo "$value" >"$dir/faults/$name"; else rm -f "$dir/faults/$name"; fi
}

cmd_signal() { # DIR SIG: every process of the box but its holder and supervisor
    local dir=$1 sig=$2 p
    for p in $(readpid "$dir/pids/telnetd") $(readpid "$dir/pids/ftpd") \
        $(box_ns_pids "$(readpid "$dir/pids/holder")"); do
        kill "-$sig" "$p" 2>/dev/null
    done
}

make_tree() { # DIR MODEL USER PASSWORD NOPASS
    local dir=$1 model=$2 user=$3 pass=$4 nopass=$5 r=$1/root l d hash
    mkdir -p "$r"/{bin,sbin,usr/bin,usr/sbin,etc,dev/pts,dev/mtd,dev/mtdblock,proc/bus,tmp,var/log,var/run}
    mkdir -p "$r"/{root,hdd,mnt/cf,mnt/usb,mnt/nfs,var/tuxbox/config/enigma,var/etc,lib/modules}
    chmod 1777 "$r/tmp"
    "$PY" "$HERE/patch_busybox.py" "$BB" "$r" $STANDIN_APPLETS || die "busybox copy failed"
    # Device files: mknod fails in a user namespace, so the box's devices are the bind
    # mounts made at start (null, zero, tty, ...) and plain files for flash and drivers.
    for l in null zero tty random urandom ptmx; do : >"$r/dev/$l"; done
    # Loop devices: plain files naming the file bound to them (onbox/rt/dev_sim.cpp).
    mkdir -p "$r/dev/loop"
    for l in 0 1 2 3 4 5 6 7; do : >"$r/dev/loop/$l"; done
    # Mount points of the stand-ins' tools (bound at start).
    mkdir -p "$r/.boxsim/bin" "$r/.boxsim/lib"
    : >"$r/.boxsim/bin/unsquashfs"
    : >"$r/.boxsim/bin/jffs2"
    # Flash for the simulation backend of the box tools (onbox/rt/dev_sim.cpp): plain
    # partition files and their geometry, "N SIZE ERASESIZE BASE"; /dev/mtd/3 is the region
    # over the image and settings partitions, mirrored by the simulation.
    local layout
    case "$model" in
    DM7020) layout="0 4194304 131072 0
1 262144 131072 4194304
2 4194304 131072 4456448
3 24117248 131072 8650752" ;;
    *) layout="0 6291456 131072 0
1 1835008 131072 6291456
2 262144 131072 8126464
3 8126464 131072 0" ;;
    esac
    printf '%s\n' "$layout" >"$r/dev/mtd/layout"
    local num size es base
    while read -r num size es base; do
        truncate -s "$size" "$r/dev/mtd/$num"
        ln -sf "../mtd/$num" "$r/dev/mtdblock/$num"
    done <<<"$layout"
    # Front processor: requests are appended to fp0.requests by the tools ("2 0" restarts).
    mkdir -p "$r/dev/dbox" "$r/var/tmp"
    : >"$r/dev/dbox/fp0"
    # Model information file; /proc is not mounted in the box, so this file is what the
    # shell sees.
    if [ "$model" != none ]; then
        printf 'type=%s\n' "$model" >"$r/proc/bus/dreambox"
    fi
    printf 'rootfs / rootfs rw 0 0\n/dev/root / cramfs ro 0 0\nproc /proc proc rw 0 0\n' >"$r/proc/mounts"
    printf 'processor\t: 0\ncpu\t\t: STB04xxx\nrevision\t: 9.80 (pvr 4181 0950)\nbogomips\t: 252.92\n' >"$r/proc/cpuinfo"
    # Accounts
    local home=/root
    [ "$user" = root ] || home=/home/$user
    mkdir -p "$r$home"
    if [ "$user" = root ]; then
        printf 'root:x:0:0:root:/root:/bin/sh\n' >"$r/etc/passwd"
    else
        printf 'root:x:0:0:root:/root:/bin/sh\n%s:x:0:0:%s:%s:/bin/sh\n' "$user" "$user" "$home" >"$r/etc/passwd"
    fi
    if [ "$nopass" = 1 ]; then
        hash=
    else
        hash=$(printf '%s' "$pass" | "$BB" mkpasswd -m sha512 -P 0 2>/dev/null) ||
            die "mkpasswd failed"
    fi
    : >"$r/etc/shadow"
    chmod 600 "$r/etc/shadow"
    awk -F: -v u="$user" -v h="$hash" '{ printf "%s:%s:19000:0:99999:7:::\n", $1, ($1 == u ? h : "*") }' \
        "$r/etc/passwd" >"$r/etc/shadow"
    printf 'root:x:0:\n' >"$r/etc/group"
    printf '127.0.0.1 localhost\n127.0.0.1 box\n' >"$r/etc/hosts"
    local release=2.4.20
    [ "$model" = DM7020 ] && release=2.6.12
    printf 'export PATH=/bin:/sbin:/usr/bin:/usr/sbin\nexport QEMU_CPU=405 QEMU_UNAME=%s\nexport HOME=%s\ncd ~\n' \
        "$release" "$home" >"$r/etc/profile"
    # The box's kernel, not the host's.
    rm -f "$r/bin/uname"
    cat >"$r/bin/uname" <<EOF
#!/bin/sh
case "\$*" in
"" | -s) echo Linux ;;
-r) echo $release ;;
-m) echo ppc ;;
-n) hostname ;;
*) echo "Linux \$(hostname) $release #1 Thu Jan 1 00:00:00 UTC 2004 ppc unknown" ;;
esac
EOF
    chmod 755 "$r/bin/uname"
    printf '/bin/sh\n' >"$r/etc/shells"
    # Enigma settings the box keeps
    printf 'i:/elitedvb/network/dhcp=00000000\ns:/elitedvb/network/hostname=box\n' \
        >"$r/var/tuxbox/config/enigma/config"
    make_standins "$r"
}

make_standins() { # ROOT: box-only commands that must not touch the host (standin.sh)
    local r=$1 c
    cp "$HERE/standin.sh" "$r/bin/boxsim-standin"
    chmod 755 "$r/bin/boxsim-standin"
    for c in $STANDINS; do
        rm -f "$r/$c"
        ln -s /bin/boxsim-standin "$r/$c"
    done
    : >"$r/var/log/standins.log"
}

make_media() { # ROOT MODEL LIST: media the box has (cf, usb, hdd, each [=SIZE][:STATE]...)
    local r=$1 model=$2 list=$3 item m size prefix cf=0 sizes= base words w state busy
    mkdir -p "$r/.media"
    : >"$r/.media/map"
    : >"$r/.media/sizes"
    make_flash_tree "$r" "$model"
    case ",$list," in *,cf,* | *,cf=* | *,cf:*) cf=1 ;; esac
    for item in ${list//,/ }; do
        base=${item%%:*}
        words=
        [ "$base" != "$item" ] && words=${item#*:}
        m=${base%%=*}
        size=${base#*=}
        [ "$size" = "$base" ] && size=
        state=any busy=0
        for w in ${words//:/ }; do
            case "$w" in
            blank | disc | part1) state=$w ;;
            busy) busy=1 ;;
            *) die "unknown state $w for $m" ;;
            esac
        done
        case "$m" in
        cf)
            size=${size:-512M}
            prefix=/dev/ide/host0/bus0/target0/lun0/
            [ "$model" = DM7020 ] && prefix=/dev/ide/host1/bus0/target0/lun0/ ;;
        usb)
            size=${size:-256M}
            prefix=/dev/scsi/host0/bus0/target0/lun0/ ;;
        hdd)
            size=${size:-80G}
            prefix=/dev/ide/host0/bus0/target0/lun0/
            # Beside a CF card the disk is the second target of the first IDE channel.
            [ $cf = 1 ] && [ "$model" != DM7020 ] && prefix=/dev/ide/host0/bus0/target1/lun0/ ;;
        *) die "unknown medium $m" ;;
        esac
        case "$size" in *[!0-9kKmMgG]* | '') die "bad size $size for $m" ;; esac
        mkdir -p "$r$prefix" "$r/.media/$m"
        # What the medium holds, at the start of its devices (standin.sh).
        : >"$r${prefix}disc"
        : >"$r${prefix}part1"
        case "$state" in
        any) printf 'boxsim:any\n' >"$r${prefix}disc" ;;
        disc) printf 'boxsim:ext3\n' >"$r${prefix}disc" ;;
        part1)
            printf 'boxsim:table\n' >"$r${prefix}disc"
            printf 'boxsim:ext3\n' >"$r${prefix}part1" ;;
        esac
        [ $busy = 1 ] && : >"$r/.media/$m.busy"
        printf '%sdisc %s\n%spart1 %s\n' "$prefix" "$m" "$prefix" "$m" >>"$r/.media/map"
        echo "$m $size" >>"$r/.media/sizes"
    done
}

# The flash file system that the program mounts at /tmp/jf (mount -t jffs2 of /dev/mtdblock/1,
# /dev/mtdblock/3 on a DM7020): a medium "jffs2" of the settings partition's size, holding
# what the box keeps there: the start-up script etc/init, or on a DM7020 the box's own
# /sbin/init, and the selector's folder. Its files are seeded into its tmpfs at start.
make_flash_tree() { # ROOT MODEL
    local r=$1 model=$2 seed=${1%/root}/seed/jffs2 dev=/dev/mtdblock/1 size
    size=$(awk '$1 == 1 { print $2 }' "$r/dev/mtd/layout")
    if [ "$model" = DM7020 ]; then
        dev=/dev/mtdblock/3
        size=$(awk '$1 == 3 { print $2 }' "$r/dev/mtd/layout")
        mkdir -p "$seed/sbin" "$seed/usr/bin" "$seed/etc"
        printf '#!/bin/sh\n# the box'"'"'s own init (simulated)\nexec /bin/sh\n' >"$seed/sbin/init"
        chmod 755 "$seed/sbin/init"
    else
        mkdir -p "$seed/etc" "$seed/tuxbox/plugins" "$seed/tuxbox/config"
        printf '#!/bin/sh\n# start-up of the image in flash (simulated)\n/bin/mount -t proc proc /proc\n/etc/init.d/rcS\n' \
            >"$seed/etc/init"
        chmod 755 "$seed/etc/init"
    fi
    mkdir -p "$r/.media/jffs2"
    echo "$dev jffs2" >>"$r/.media/map"
    echo "jffs2 $size" >>"$r/.media/sizes"
}

check_nfs() { # SPEC: fails unless it is SERVER:/EXPORT[=SIZE] or "hang"
    local spec=$1 size=1G
    [ "$spec" = hang ] && return
    case "$spec" in *=*) size=${spec##*=}; spec=${spec%=*} ;; esac
    case "$spec" in ?*:/*) ;; *) die "--nfs wants SERVER:/EXPORT[=SIZE] or hang, not $spec" ;; esac
    case "$size" in *[!0-9kKmMgG]* | '') die "bad size $size for nfs" ;; esac
}

make_nfs() { # ROOT SPEC: the NFS export the box can mount (SERVER:/EXPORT[=SIZE]) or "hang"
    local r=$1 spec=$2 size=1G
    if [ "$spec" = hang ]; then
        : >"$r/.media/nfs.hang"
        return
    fi
    case "$spec" in *=*) size=${spec##*=}; spec=${spec%=*} ;; esac
    printf '%s\n' "$spec" >"$r/.media/nfs.export"
    mkdir -p "$r/.media/nfs"
    echo "nfs $size" >>"$r/.media/sizes"
}

check_image() { # MEDIUM/NAME MEDIA NFS: fails unless the image can go on a medium of the box
    local m=${1%%/*} name=${1#*/}
    [ "$m" != "$1" ] && [ -n "$name" ] || die "--image wants MEDIUM/NAME, not $1"
    case "$name" in */* | . | ..) die "unusable image folder name $name" ;; esac
    case "$m:,$2," in
    cf:*,cf,* | cf:*,cf=* | cf:*,cf:* | usb:*,usb,* | usb:*,usb=* | usb:*,usb:* | hdd:*,hdd,* | \
        hdd:*,hdd=* | hdd:*,hdd:*) ;;
    nfs:*) [ -n "$3" ] && [ "$3" != hang ] || die "--image $1: the box has no NFS export" ;;
    *) die "--image $1: the box has no medium $m" ;;
    esac
}

make_image() { # ROOT MEDIUM/NAME: an image folder with its name file, seeded into the medium
    local r=$1 m=${2%%/*} name=${2#*/} seed
    seed=${r%/root}/seed/$m/ztsel/$name
    mkdir -p "$seed/bin" "$seed/etc/init.d"
    printf '%s\n' "$name" >"$seed/imagename"
    printf '#!/bin/sh\n# start-up of the image %s (simulated)\n' "$name" >"$seed/etc/init.d/rcS"
}

make_www() { # DIR USER PASSWORD NOPASS
    local dir=$1 user=$2 pass=$3 nopass=$4 c
    mkdir -p "$dir/www/cgi-bin"
    cat >"$dir/www/cgi-bin/boxsim-cgi" <<EOF
#!/bin/sh
# Web interface of the box: log the call, answer like the box's web server.
name=\${SCRIPT_NAME##*/}
echo "\$REQUEST_METHOD \$SCRIPT_NAME\${QUERY_STRING:+?\$QUERY_STRING} user=\$REMOTE_USER" >>"$dir/web.log"
printf 'Content-Type: text/html\r\n\r\n<html><body>ok</body></html>\n'
case "\$name:\$QUERY_STRING" in
admin:*command=reboot*) : >"$dir/drop-request" ;;
esac
exit 0
EOF
    chmod 755 "$dir/www/cgi-bin/boxsim-cgi"
    for c in xmessage admin reloadSettings reloadUserBouquets reloadTimerList message status; do
        ln -sf boxsim-cgi "$dir/www/cgi-bin/$c"
    done
    echo '<html><body>box</body></html>' >"$dir/www/index.html"
    if [ "$nopass" = 1 ]; then
        : >"$dir/httpd.conf"
    else
        # httpd reads the password field up to a blank: store its hash, not the clear text.
        printf '/:%s:%s\n' "$user" "$($BB httpd -m "$pass")" >"$dir/httpd.conf"
        chmod 600 "$dir/httpd.conf"
    fi
    : >"$dir/web.log"
}

cmd_start() {
    local n=$1
    shift
    local model=DM7000 user=root pass=quilvent nopass=0 dir= owner= timeout=0 media= nfs=
    local files=() faults=() images=()
    while [ $# -gt 0 ]; do
        case "$1" in
        --model) model=$2; shift 2 ;;
        --user) user=$2; shift 2 ;;
        --password) pass=$2; shift 2 ;;
        --no-password) nopass=1; shift ;;
        --media) media=$2; shift 2 ;;
        --nfs) nfs=$2; shift 2 ;;
        --image) images+=("$2"); shift 2 ;;
        --dir) dir=$2; shift 2 ;;
        --file) files+=("$2"); shift 2 ;;
        --fault) faults+=("$2"); shift 2 ;;
        --owner) owner=$2; shift 2 ;;
        --timeout) timeout=$2; shift 2 ;;
        *) die "unknown option $1" ;;
        esac
    done
    case "$model" in DM7000 | DM7020 | DM500 | DM5620 | none) ;; *) die "unknown model $model" ;; esac
    case "$user" in '' | *[!A-Za-z0-9_.-]*) die "user must be letters, digits, _ . -" ;; esac
    case "$pass" in *"
"*) die "password must not hold a line break" ;; esac
    [ -z "$nfs" ] || check_nfs "$nfs"
    local img
    for img in "${images[@]}"; do check_image "$img" "$media" "$nfs"; done
    [ "$(id -u)" = 0 ] || die "needs root"
    local addr
    if [ "$n" = auto ]; then
        claim_free_address || die "no free loopback address for a simulated box"
        addr=$CLAIMED
    else
        addr=$(address_of "$n") || exit 1
        # A box that has just been stopped may still hold its lock for a moment.
        take_address "$addr" 3 ||
            die "$addr is taken by another simulated box: $(cat "$LOCKS/$addr.lock" 2>/dev/null)"
    fi
    n=$addr
    export BOXSIM_HOLDING=1
    local port who
    for port in 21 23; do
        if port_listening "$addr" "$port"; then
            who=$(port_user "$addr" "$port")
            die "$addr:$port is in use already by ${who:-a process of another network user}"
        fi
    done
    [ -n "$dir" ] || dir=$(boxdir_of "$n")
    export BOXSIM_DIR=$dir
    if [ -e "$dir" ]; then
        # A box whose owner has ended is left over (its supervisor may not have seen it yet).
        local old_owner
        old_owner=$(sed -n 's/^OWNER=//p' "$dir/boxsim.conf" 2>/dev/null)
        if cmd_status "$n" >/dev/null && { [ -z "$old_owner" ] || [ "$old_owner" = 0 ] ||
            pid_alive "$old_owner"; }; then
            die "box $n is running already in $dir"
        fi
        cmd_stop "$n"
    fi
    mkdir -p "$dir"/{pids,sessions,faults}
    dir=$(readlink -f "$dir")
    export BOXSIM_DIR=$dir
    local link
    link=$(boxlink_of "$n")
    if [ "$dir" != "$(readlink -f "$link")" ]; then
        rm -f "$link" 2>/dev/null
        ln -s "$dir" "$link" 2>/dev/null
    fi
    cat >"$dir/boxsim.conf" <<EOF
ADDR=$addr
MODEL=$model
USER=$user
NOPASS=$nopass
OWNER=${owner:-0}
EOF
    printf 'box folder %s, started by process %s for owner %s\n' "$dir" "$$" "${owner:-none}" \
        >"$LOCKS/$addr.lock"
    make_tree "$dir" "$model" "$user" "$pass" "$nopass"
    make_www "$dir" "$user" "$pass" "$nopass"
    make_media "$dir/root" "$model" "$media"
    [ -z "$nfs" ] || make_nfs "$dir/root" "$nfs"
    for img in "${images[@]}"; do make_image "$dir/root" "$img"; done
    local f
    for f in "${files[@]}"; do
        local src=${f%%:*} dst=${f#*:}
        mkdir -p "$dir/root$(dirname "$dst")"
        cp -a "$src" "$dir/root$dst" || die "cannot copy $src"
    done
    for f in "${faults[@]}"; do cmd_fault "$n" "$f" on; done
    : >"$dir/ftp.log"
    printf '\n%s (simulated)\n\n' "${model/none/Box}" >"$dir/issue"

    # The holder owns the namespaces: it sets them up, starts the web server inside and
    # then sleeps until it is killed.
    cat >"$dir/holder.sh" <<EOF
#!/bin/sh
i=0
while [ "\$(cat /proc/self/uid_map 2>/dev/null | awk '{print \$1; exit}')" != 0 ]; do
    i=\$((i + 1)); [ \$i -gt 200 ] && exit 1; sleep 0.025
done
set -e
# A /proc of the box's own processes, so that nothing in the box can name a host process.
mount -t proc proc /proc 2>/dev/null || echo "no own /proc" >>"$dir/holder.log"
ip link set lo up
hostname box
for d in null zero tty random urandom ptmx; do mount --bind /dev/\$d "$dir/root/dev/\$d"; done
mount --bind /dev/pts "$dir/root/dev/pts"
# The stand-ins' tools, read-only: nothing in the box can change them.
bindro() { mount --bind "\$1" "\$2" && mount -o remount,bind,ro "\$2"; }
if [ -x "$UNSQUASHFS" ] && [ -d "$HOSTLIBS" ]; then
    bindro "$UNSQUASHFS" "$dir/root/.boxsim/bin/unsquashfs" &&
        bindro "$HOSTLIBS" "$dir/root/.boxsim/lib" || echo "no unsquashfs" >>"$dir/holder.log"
fi
if [ -x "$JFFS2_TOOL" ]; then
    bindro "$JFFS2_TOOL" "$dir/root/.boxsim/bin/jffs2" || echo "no JFFS2 tool" >>"$dir/holder.log"
fi
# Each medium is a tmpfs of its size, kept while the box runs, with its seeded files.
while read -r m size; do
    mount -t tmpfs -o size=\$size tmpfs "$dir/root/.media/\$m"
    if [ -d "$dir/seed/\$m" ]; then cp -a "$dir/seed/\$m/." "$dir/root/.media/\$m/"; fi
done <"$dir/root/.media/sizes"
if mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null; then
    echo ':boxsim-ppc:M::\x7fELF\x01\x02\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x14:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff:$QEMU:F' \
        >/proc/sys/fs/binfmt_misc/register || echo "no binfmt entry" >>"$dir/holder.log"
else
    echo "no binfmt_misc" >>"$dir/holder.log"
fi
set +e
$BB httpd -f -p 80 -h "$dir/www" -c "$dir/httpd.conf" >>"$dir/httpd.out" 2>&1 </dev/null &
: >"$dir/ready"
exec sleep 2147483647
EOF
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        unshare --user --pid --fork --net --uts --mount --propagation private -- \
        /bin/sh "$dir/holder.sh" >>"$dir/holder.log" 2>&1 </dev/null 200>&- &
    local ushare=$! holder
    echo "$ushare" >"$dir/pids/unshare"
    wait_for 5 test -e "/proc/$ushare/uid_map" || die "namespace holder did not start"
    holder=$ushare
    # The map can only be written once the child has unshared.
    local ok=0
    for i in $(seq 1 100); do
        if [ "$(readlink /proc/$holder/ns/user)" != "$(readlink /proc/self/ns/user)" ]; then
            if echo "0 0 65536" >"/proc/$holder/uid_map" 2>/dev/null &&
                echo "0 0 65536" >"/proc/$holder/gid_map" 2>/dev/null; then
                ok=1
                break
            fi
        fi
        sleep 0.02
    done
    [ $ok = 1 ] || { cmd_stop "$n"; die "cannot map the box's user namespace"; }
    wait_for 5 test -e "$dir/ready" || { cat "$dir/holder.log" >&2; cmd_stop "$n"; die "box set-up failed"; }
    # The holder proper is the first process of the box's pid namespace.
    holder=$(cat "/proc/$ushare/task/$ushare/children" 2>/dev/null | awk '{print $1}')
    [ -n "$holder" ] || { cmd_stop "$n"; die "box holder vanished"; }
    echo "$holder" >"$dir/pids/holder"

    # Telnet: the login program enters the box and runs the tree's own login.
    cat >"$dir/login.sh" <<EOF
#!/bin/sh
[ -e "$dir/faults/telnet-drop" ] && exit 0
: >"$dir/sessions/\$\$"
exec nsenter -t $holder -U -m -n -u -p -- /usr/sbin/chroot "$dir/root" /usr/bin/env -i TERM=\${TERM:-vt100} /bin/login
EOF
    chmod 755 "$dir/login.sh"
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin $BB telnetd -F -b "$addr:23" -l "$dir/login.sh" -f "$dir/issue" >>"$dir/telnetd.out" 2>&1 </dev/null 200>&- &
    echo $! >"$dir/pids/telnetd"

    # FTP on the same tree, inside the box's mount namespace so that it sees the box's mounts;
    # the password goes in a file, not on a command line everyone can read.
    (umask 077 && printf '%s' "$pass" >"$dir/ftp.pass")
    local pyfault=$dir/faults
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin nsenter -t "$holder" -m -- "$PY" "$HERE/boxsim_ftpd.py" --addr "$addr" --root "$dir/root" \
        --user "$user" --password-file "$dir/ftp.pass" --no-password "$nopass" --faults "$pyfault" \
        --log "$dir/ftp.log" >>"$dir/ftpd.out" 2>&1 </dev/null 200>&- &
    echo $! >"$dir/pids/ftpd"

    if ! wait_for 10 port_listening "$addr" 23 || ! wait_for 10 port_listening "$addr" 21; then
        cat "$dir/telnetd.out" "$dir/ftpd.out" >&2
        cmd_stop "$n"
        die "box $n did not come up"
    fi

    # Supervisor: drops the telnet sessions when the box reboots, and makes sure the box
    # never outlives its owner or its time limit.
    # Its PIDs go on its command line: the folder may be gone before it has read them.
    BOXSIM_DIR=$dir setsid "$SELF" watchdog "$n" "${owner:-0}" "$timeout" "$holder" "$ushare" \
        "$(readpid "$dir/pids/telnetd")" "$(readpid "$dir/pids/ftpd")" >/dev/null 2>&1 </dev/null &
    echo $! >"$dir/pids/watchdog"
    echo "$dir"
}

# Kills PID if it is alive and its command line holds TEXT (a PID may have been reused).
kill_if_ours() {
    local pid=$1 text=$2
    pid_alive "$pid" || return 0
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$text" && kill -KILL "$pid" 2>/dev/null
}

cmd_watchdog() { # N OWNER TIMEOUT HOLDER UNSHARE TELNETD FTPD
    local n=$1 owner=$2 timeout=$3 h=$4 u=$5 td=$6 fd=$7 t=0 restarts=0 reqs
    export BOXSIM_WATCHDOG_SELF=$$
    local dir=$BOXSIM_DIR
    while :; do
        sleep 0.2
        t=$((t + 1))
        if [ ! -f "$dir/boxsim.conf" ]; then
            kill_if_ours "$td" "$dir/"
            kill_if_ours "$fd" "$dir/"
            kill_if_ours "$u" "$dir/"
            kill_if_ours "$h" "sleep"
            exit 0
        fi
        # A restart through the front processor (rb) or the reboot tool, as the simulation
        # backend of the box tools records them.
        reqs=$(cat "$dir/root/dev/dbox/fp0.requests" "$dir/root/dev/reboot.requests" \
            2>/dev/null | grep -c -e '^2 ' -e '^reboot ')
        if [ "${reqs:-0}" -gt "$restarts" ]; then
            restarts=$reqs
            : >"$dir/drop-request"
        fi
        if [ -e "$dir/drop-request" ]; then
            sleep 0.3 # the web call that asked for it still gets its answer
            rm -f "$dir/drop-request"
            drop_sessions "$dir"
        fi
        [ $((t % 5)) = 0 ] || continue
        if [ "$owner" != 0 ] && ! pid_alive "$owner"; then break; fi
        if [ "$timeout" != 0 ] && [ $((t / 5)) -ge "$timeout" ]; then break; fi
        pid_alive "$h" || break
    done
    cmd_stop "$n"
}

[ $# -ge 1 ] || { sed -n '2,30p' "$SELF" | sed 's/^# \{0,1\}//'; exit 2; }
cmd=$1
shift
case "$cmd" in
drop-dir) drop_sessions "$1"; exit 0 ;;
esac
[ $# -ge 1 ] || die "box number missing"
if [ "$cmd" = start ] && [ "$1" = auto ]; then
    cmd_start "$@"
    exit
fi
id=$(address_of "$1") || exit 1
shift
set -- "$id" "$@"
case "$cmd" in
start) cmd_start "$@" ;;
stop) cmd_stop "$1" ;;
status) cmd_status "$1" ;;
exec) cmd_exec "$@" ;;
drop) drop_sessions "$(boxdir_of "$1")" ;;
fault) cmd_fault "$@" ;;
freeze) cmd_signal "$(boxdir_of "$1")" STOP ;;
thaw) cmd_signal "$(boxdir_of "$1")" CONT ;;
dir) boxdir_of "$1" ;;
watchdog) cmd_watchdog "$@" ;;
*) die "unknown command $cmd" ;;
esac
