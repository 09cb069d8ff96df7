#!/usr/bin/env bash
# Renders the selector's screens as PNG pictures for a person to look at: the main menu
# with several media, a scrolled list, the NFS messages and the refusal of a folder that
# cannot boot. Runs the host build against the simulation backend; each run must end with
# the exit status of its choice, and a few pixels of each screen must show the colours the
# menu puts there (selection bar, rules, arrow, scroll bar, texts, medium label).
# Usage: render_menu.sh ZTSEL_HOST_SIM SNAP2PNG OUT_DIR
set -euo pipefail
sel=$1
snap2png=$2
out=$3
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Colours as the television shows them (colour-map entries of the menu).
TEXT=210,210,210   # 2: selected entry, messages, medium label
RED=240,50,80      # 3: rules and arrow of the selection bar, "NFS not found."
ENTRY=40,50,240    # 4: the other entries
BAR=40,90,40       # 5: the selection bar
GREY=128,128,128   # 128: the scroll bar
BLACK=0,0,0        # 1: the background
# The selection bar on the sixth row (top 450): its box from y 448, rules of two rows at 446
# and 513, the arrow's middle row at 479, the entry's text over it.
SIXTH_ROW_BAR=(600,470=$BAR 400,446=$RED 400,447=$RED 400,512=$BAR 400,513=$RED
               400,514=$RED 150,479=$RED 140,454=$BAR 175,451,440,68~$TEXT)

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
run() { # run ROOT STATUS: runs the selector, which must end with STATUS (255 boots an image)
    local st=0
    ZT_SIM_ROOT=$1 "$sel" > "$work/log" 2>&1 || st=$?
    if [ "$st" != "$2" ]; then
        echo "the selector in $1 ended with $st instead of $2:"
        cat "$work/log"
        exit 1
    fi
}
picture() { # picture ROOT SNAPSHOT CHECK...: the snapshot as a PNG; its pixels pass the checks
    local r=$1 s=$2
    shift 2
    "$snap2png" "$r/snap/$s" "$out/$s.png" "$@"
    echo "$out/$s.png"
}

# main menu: CF, USB, hard disk and NFS entries, the default on the hard disk (entry 5 of
# 0 to 7: the sixth row); two keys down scroll to the NFS entry, OK boots it
r=$(sandbox main DM7020)
for n in Aurora-4.4 Borealis-2.1; do image "$r" /mnt/cf "$n"; done
image "$r" /mnt/usb Cobalt-Jade
for n in Delta2=1.0 Backup-2026.12.01; do image "$r" /hdd "$n"; done
for n in Test.Build-7 Nightly; do image "$r" /mnt/nfs "$n"; done
printf '1.8\nDelta2=1.0\nx\nyes\nno\nexports/dm\n192.168.1.2\n192.168.1.20\n' > "$r/usr/bin/ztsel.cfg"
printf -- '-\nsnap menu-main\n5C0F\n5C0F\nsnap menu-nfs-entry\n5C30\n' > "$r/sim/keys"
run "$r" 255
# scroll bar outline at (650, 50), 20 by 460; thumb of 6 x 56 (452 / 8 entries) from y 54
picture "$r" menu-main "${SIXTH_ROW_BAR[@]}" 175,131,440,68~$ENTRY 612,60=T \
    650,300=$GREY 670,300=$GREY 660,200=$GREY 660,450=$BLACK 60,500,30,28~$TEXT
# scrolled by two: the track cleared, the thumb from y 54 + 2 x 56
picture "$r" menu-nfs-entry "${SIXTH_ROW_BAR[@]}" 660,100=T 660,300=$GREY \
    60,500,29,28~$TEXT

# a long list scrolled down: 15 entries, offset 5, thumb of 6 x 30 from y 54 + 5 x 30
r=$(sandbox scrolled DM7000)
for i in 01 02 03 04 05 06 07 08 09 10 11 12 13 14; do image "$r" /mnt/usb "Image-$i"; done
{ echo -; for i in 1 2 3 4 5 6 7 8 9 10; do echo 5C0F; done; echo "snap menu-scrolled"; echo 5C30; } > "$r/sim/keys"
run "$r" 255
picture "$r" menu-scrolled "${SIXTH_ROW_BAR[@]}" 660,150=T 660,300=$GREY 660,400=T \
    60,500,30,28~$TEXT

# NFS export that does not answer: the flash image boots after the menu's time-out
r=$(sandbox nfs DM7000)
printf '1.8\nFlashImage\nx\nyes\nyes\nexports/dm\n192.168.1.2\n192.168.1.20\n' > "$r/var/tuxbox/plugins/ztsel.cfg"
echo "1 df | grep /nfs" > "$r/sim/shell"
printf -- '-\nsnap nfs-mounting\nidle 1414\nsnap nfs-not-found\n' > "$r/sim/keys"
run "$r" 0
picture "$r" nfs-mounting 300,256,149,42~$TEXT 100,100=$BLACK
picture "$r" nfs-not-found 300,256,200,42~$RED 100,100=$BLACK

# a folder whose name cannot go into a shell line: refused, the flash image boots
r=$(sandbox refused DM7000)
image "$r" /mnt/cf 'bad;name'
printf -- '-\n5C0F\n5C30\nsnap refused\n' > "$r/sim/keys"
run "$r" 0
picture "$r" refused 150,256,350,42~$RED 100,100=$BLACK
