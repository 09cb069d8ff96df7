#!/usr/bin/env bash
# Renders the selector's screens as PNG pictures for a person to look at: the main menu
# with several media, a scrolled list, the NFS messages and the refusal of a folder that
# cannot boot. Runs the host build against the simulation backend.
# Usage: render_menu.sh ZTSEL_HOST_SIM SNAP2PNG OUT_DIR
set -euo pipefail
sel=$1
snap2png=$2
out=$3
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sandbox() { # sandbox NAME MODEL: a fresh root with devices and model file
    local r=$work/$1
    mkdir -p "$r"/sim "$r"/dev/fb "$r"/dev/dbox "$r"/dev/dvb/card0 "$r"/proc/bus "$r"/tmp \
        "$r"/var/tuxbox/plugins "$r"/usr/bin
    touch "$r"/dev/fb/0 "$r"/dev/dbox/saa0 "$r"/dev/dbox/avs0 "$r"/dev/dvb/card0/video0 \
        "$r"/dev/video
    echo "type=$2" > "$r"/proc/bus/dreambox
    echo "2.6.9" > "$r"/sim/uname
    echo "$r"
}
image() { # image ROOT MEDIUM_DIR NAME
    mkdir -p "$1$2/ztsel/$3/sbin"
    touch "$1$2/ztsel/$3/go" "$1$2/ztsel/$3/sbin/init"
}
run() { # run ROOT SNAPSHOT...: runs the selector, converts the named snapshots
    local r=$1; shift
    ZT_SIM_ROOT=$r "$sel" > /dev/null 2>&1 || true
    for s in "$@"; do
        "$snap2png" "$r/snap/$s" "$out/$s.png"
        echo "$out/$s.png"
    done
}

# main menu: CF, USB, hard disk and NFS entries, the default on the hard disk
r=$(sandbox main DM7020)
for n in Aurora-4.4 Borealis-2.1; do image "$r" /mnt/cf "$n"; done
image "$r" /mnt/usb Cobalt-Jade
for n in Delta2=1.0 Backup-2026.12.01; do image "$r" /hdd "$n"; done
for n in Test.Build-7 Nightly; do image "$r" /mnt/nfs "$n"; done
printf '1.8\nDelta2=1.0\nx\nyes\nno\nexports/dm\n192.168.1.2\n192.168.1.20\n' > "$r/usr/bin/ztsel.cfg"
printf -- '-\nsnap menu-main\n5C0F\n5C0F\nsnap menu-nfs-entry\n5C30\n' > "$r/sim/keys"
run "$r" menu-main menu-nfs-entry

# a long list scrolled down
r=$(sandbox scrolled DM7000)
for i in 01 02 03 04 05 06 07 08 09 10 11 12 13 14; do image "$r" /mnt/usb "Image-$i"; done
{ echo -; for i in 1 2 3 4 5 6 7 8 9 10; do echo 5C0F; done; echo "snap menu-scrolled"; echo 5C30; } > "$r/sim/keys"
run "$r" menu-scrolled

# NFS export that does not answer
r=$(sandbox nfs DM7000)
printf '1.8\nFlashImage\nx\nyes\nyes\nexports/dm\n192.168.1.2\n192.168.1.20\n' > "$r/var/tuxbox/plugins/ztsel.cfg"
echo "1 df | grep /nfs" > "$r/sim/shell"
printf -- '-\nsnap nfs-mounting\nidle 1414\nsnap nfs-not-found\n' > "$r/sim/keys"
run "$r" nfs-mounting nfs-not-found

# a folder whose name cannot go into a shell line
r=$(sandbox refused DM7000)
image "$r" /mnt/cf 'bad;name'
printf -- '-\n5C0F\n5C30\nsnap refused\n' > "$r/sim/keys"
run "$r" refused
