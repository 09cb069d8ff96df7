#!/bin/sh
# Stand-in for the box-only commands of the simulated box (installed as /bin/boxsim-standin,
# called under the command's name). Every call is logged to /var/log/standins.log. Nothing
# here reaches the host: media are folders of the box (/.media/NAME, each a tmpfs of its
# size) listed in /.media/map as "DEVICE NAME" (the flash file system too, as "jffs2");
# the NFS export is /.media/nfs, mounted as the one export named in /.media/nfs.export, and
# every NFS mount hangs while /.media/nfs.hang exists; /proc/mounts is a plain file kept here.
#
# What a medium holds is written at the start of its device files, as on a disk: "disc"
# starts with "boxsim:ext3" (a file system on the whole device), "boxsim:table" (a partition
# table; "part1" then holds "boxsim:ext3" once formatted) or "boxsim:any" (both devices
# mount, the state of a medium started without one). Anything else, zeros from dd above all,
# is a blank medium that does not mount. A file /.media/NAME.busy makes the medium busy: it
# does not unmount. A line "COMMAND SECONDS" in /var/run/boxsim-slow makes that stand-in
# work silently for so long before it does anything (a large medium, a slow box).
name=${0##*/}

# df prints a device and its figures on one line, as the box's does (this BusyBox puts a long
# device name on a line of its own).
if [ "$name" = df ]; then
    /bin/busybox dg -P "$@" | sed '1s/1024-blocks/1k-blocks/; 1s/Capacity/Use%/'
    exit 0
fi

echo "$name $*" >>/var/log/standins.log
slow=$(awk -v n="$name" '$1 == n { print $2; exit }' /var/run/boxsim-slow 2>/dev/null)
[ -n "$slow" ] && sleep "$slow"

last() { for a in "$@"; do :; done; echo "$a"; }
medium_of() { awk -v d="$1" '$1 == d { print $2; exit }' /.media/map 2>/dev/null; }
mounted() { awk -v t="$1" '$1 == t || $2 == t { f = 1 } END { exit !f }' /proc/mounts; }
unlist() {
    awk -v t="$1" '!($1 == t || $2 == t)' /proc/mounts >/proc/mounts.new
    mv /proc/mounts.new /proc/mounts
}
marker() { head -c 16 "$1" 2>/dev/null | tr -d '\000'; }
disc_of() { echo "${1%part*}disc"; }
# The device holds a file system the box can mount.
has_fs() {
    case "$1" in
    /dev/mtdblock/*) return 0 ;; # the flash's own file system
    *disc) case "$(marker "$1")" in boxsim:any* | boxsim:ext3*) return 0 ;; esac ;;
    *part[0-9]*)
        case "$(marker "$(disc_of "$1")")" in
        boxsim:any*) return 0 ;;
        boxsim:table*) case "$(marker "$1")" in boxsim:ext3*) return 0 ;; esac ;;
        esac ;;
    esac
    return 1
}
# A partition exists only on a device with a partition table.
has_device() {
    [ -e "$1" ] || return 1
    case "$1" in
    *part[0-9]*) case "$(marker "$(disc_of "$1")")" in boxsim:any* | boxsim:table*) ;; *) return 1 ;; esac ;;
    esac
    return 0
}

case "$name" in
mount)
    [ $# -eq 0 ] && exec cat /proc/mounts
    dev= mp= type=auto prev= real=
    for a in "$@"; do
        case "$prev" in
        -t) type=$a ;;
        -o) ;;
        *)
            case "$a" in
            -*) ;;
            *) if [ -z "$dev" ]; then dev=$a; elif [ -z "$mp" ]; then mp=$a; fi ;;
            esac
            ;;
        esac
        case "$a" in tmpfs | bind | --bind | -obind | *,bind | bind,*) real=1 ;; esac
        prev=$a
    done
    # Mounts that stay inside the box (tmpfs, binds) are made for real.
    if [ -n "$real" ]; then
        /bin/busybox mounu "$@" || exit $?
        echo "$mp" >>/var/run/boxsim-mounts
        echo "$dev $mp $type rw 0 0" >>/proc/mounts
        exit 0
    fi
    [ -n "$mp" ] || exit 0 # "mount /mp" from an fstab the box does not have
    if [ ! -d "$mp" ]; then
        echo "mount: mounting $dev on $mp failed: No such file or directory" >&2
        exit 255
    fi
    case "$type:$dev" in
    nfs:*)
        if [ -e /.media/nfs.hang ]; then
            # A server that never answers: the mount waits until it is interrupted (Ctrl-C
            # on the box's terminal), or gives up after five minutes.
            i=0
            while [ $i -lt 300 ]; do
                sleep 1
                i=$((i + 1))
            done
            echo "mount: mounting $dev on $mp failed: Connection timed out" >&2
            exit 255
        fi
        if [ ! -d /.media/nfs ] || [ "$dev" != "$(cat /.media/nfs.export 2>/dev/null)" ]; then
            echo "mount: mounting $dev on $mp failed: Permission denied" >&2
            exit 255
        fi
        if mounted "$mp"; then
            echo "mount: mounting $dev on $mp failed: Device or resource busy" >&2
            exit 255
        fi
        /bin/busybox mounu --bind /.media/nfs "$mp" || exit 255
        echo "$mp" >>/var/run/boxsim-mounts
        ;;
    *:/dev/*)
        if [ ! -e "$dev" ]; then
            echo "mount: mounting $dev on $mp failed: No such device or address" >&2
            exit 255
        fi
        if mounted "$mp"; then
            echo "mount: mounting $dev on $mp failed: Device or resource busy" >&2
            exit 255
        fi
        m=$(medium_of "$dev")
        if [ -n "$m" ] && ! has_fs "$dev"; then
            echo "mount: mounting $dev on $mp failed: Invalid argument" >&2
            exit 255
        fi
        if [ -n "$m" ]; then
            /bin/busybox mounu --bind "/.media/$m" "$mp" || exit 255
            echo "$mp" >>/var/run/boxsim-mounts
            [ "$type" = auto ] && type=ext3
        fi
        ;;
    esac
    echo "$dev $mp $type rw 0 0" >>/proc/mounts
    ;;
umount)
    t=$(last "$@")
    if ! mounted "$t"; then
        echo "umount: can't unmount $t: Invalid argument" >&2
        exit 1
    fi
    mp=$(awk -v t="$t" '$1 == t || $2 == t { print $2; exit }' /proc/mounts)
    m=$(medium_of "$(awk -v t="$t" '$1 == t || $2 == t { print $1; exit }' /proc/mounts)")
    if [ -n "$m" ] && [ -e "/.media/$m.busy" ]; then
        echo "umount: can't unmount $mp: Device or resource busy" >&2
        exit 1
    fi
    if grep -qxF "$mp" /var/run/boxsim-mounts 2>/dev/null; then
        /bin/busybox umounu "$mp" || exit 1
        grep -vxF "$mp" /var/run/boxsim-mounts >/var/run/boxsim-mounts.new
        mv /var/run/boxsim-mounts.new /var/run/boxsim-mounts
    fi
    unlist "$t"
    ;;
sfdisk)
    # The dialogue of the box's sfdisk: four partition questions, then the confirmation.
    dev=$(last "$@")
    if [ ! -e "$dev" ]; then
        echo "sfdisk: cannot open $dev" >&2
        exit 1
    fi
    echo "Checking that no-one is using this disk right now ..."
    echo "OK"
    echo
    echo "Disk $dev: 1000 cylinders, 16 heads, 63 sectors/track"
    echo "Input in the following format; absent fields get a default value."
    echo "<start> <size> <type [E,S,L,X,hex]> <bootable [-,*]> <c,h,s> <c,h,s>"
    echo "Usually you only need to specify <start> and <size> (and perhaps <type>)."
    echo
    base=${dev%disc}
    for i in 1 2 3 4; do
        printf '%s :' "${base}part$i"
        read -r answer
        echo "sfdisk answer $i: $answer" >>/var/log/standins.log
    done
    echo
    printf 'Do you want to write this to disk? [ynq] '
    read -r answer
    echo "sfdisk answer write: $answer" >>/var/log/standins.log
    case "$answer" in
    y*)
        if [ -n "$(medium_of "$dev")" ]; then
            printf 'boxsim:table\n' >"$dev"
            : >"$(echo "$dev" | sed 's/disc$/part1/')"
        fi
        echo "Successfully wrote the new partition table" ;;
    *) echo "Quitting - nothing changed"; exit 1 ;;
    esac
    ;;
mkfs.ext3 | mke2fs)
    # Formatting empties the medium behind the device.
    dev=$(last "$@")
    if ! has_device "$dev"; then
        echo "$name: can't open '$dev': No such file or directory" >&2
        exit 1
    fi
    m=$(medium_of "$dev")
    case "$dev" in
    *disc)
        # As mke2fs does, unless forced: a whole disk is asked about.
        case " $* " in *" -F "*) ;; *)
            echo "$dev is entire device, not just one partition!"
            printf 'Proceed anyway? (y,n) '
            read -r answer
            echo "mkfs answer: $answer" >>/var/log/standins.log
            case "$answer" in y*) ;; *) exit 1 ;; esac ;;
        esac ;;
    esac
    if [ -n "$m" ]; then
        rm -rf "/.media/$m"/* "/.media/$m"/.[!.]* 2>/dev/null
        printf 'boxsim:ext3\n' >"$dev"
    fi
    ;;
esac
exit 0
