# Sourced by the tests that run the box's scripts and programs in a BusyBox root: the
# prerequisite checks, the root itself, wrappers that start the PowerPC box builds through
# qemu (each run with a system-call log of its own), and tree listings for comparisons.
# The caller sets BOX (folder of the box builds) before using box_tool.

. "$(dirname "${BASH_SOURCE[0]}")/syscalls_2_4.sh"

fails=0
say() { printf '%s\n' "$*"; }
check() { # check WHAT COMMAND...
    local what=$1
    shift
    if "$@"; then say "ok   $what"; else say "FAIL $what"; fails=$((fails + 1)); fi
}

# A prerequisite that scripts/install-deps.sh provides: in CI its absence is a failure.
need_tool() { # need_tool WHAT PATH
    [ -n "$2" ] && [ -x "$2" ] && return 0
    if [ "${CI:-}" = true ]; then
        say "FAIL: $1 is missing (scripts/install-deps.sh installs it)"
        exit 1
    fi
    say "skipped: $1 is missing"
    exit 77
}
# A limit of the machine the tests run on, which no install step changes.
cannot_run() { # cannot_run WHY
    say "skipped: $1"
    exit 77
}

QEMU=$(command -v qemu-ppc-static || true)
BUSYBOX=$(command -v busybox || echo /bin/busybox)
OBJDUMP=$(command -v powerpc-linux-gnu-objdump || true)

# box_root DIR: BusyBox with all its applets, /dev/null and /dev/zero, /proc, qemu.
box_root() {
    local r=$1
    mkdir -p "$r"/bin "$r"/sbin "$r"/usr/bin "$r"/usr/sbin "$r"/dev "$r"/tmp "$r"/proc \
        "$r"/etc "$r"/var "$r"/box "$r"/straces
    cp "$BUSYBOX" "$r/bin/busybox"
    chroot "$r" /bin/busybox --install -s
    mknod -m 666 "$r/dev/null" c 1 3
    mknod -m 666 "$r/dev/zero" c 1 5
    cp "$QEMU" "$r/bin/qemu-ppc-static"
    mount -t proc proc "$r/proc"
}

# box_tool ROOT NAME PATH: PATH inside the root runs the box build NAME under qemu as a
# 405 with a 2.4 kernel, logging its system calls into /straces.
box_tool() {
    local r=$1 name=$2 path=$3
    cp "$BOX/$name" "$r/box/$name"
    mkdir -p "$r$(dirname "$path")"
    printf '#!/bin/sh\nexec /bin/qemu-ppc-static -cpu 405 -r 2.4.20 -d strace -D /straces/%s.$$ /box/%s "$@"\n' \
        "$name" "$name" >"$r$path"
    chmod 755 "$r$path"
}

# straces_ok ROOT: every box program run so far made only calls a 2.4 kernel has.
straces_ok() {
    local f ok=0
    for f in "$1"/straces/*; do
        [ -e "$f" ] || continue
        calls_ok "$f" >/dev/null || {
            say "     $(basename "$f"): $(calls_ok "$f")"
            ok=1
        }
    done
    return $ok
}

# tree_list DIR: one line per entry (path, type, mode, owner, link target) and the contents.
tree_list() {
    (
        cd "$1" || exit 1
        find . -printf '%P %y %m %U:%G %l\n' | LC_ALL=C sort
        find . -type f -exec md5sum {} + | LC_ALL=C sort -k 2
    )
}
same_tree() { # same_tree EXPECTED ACTUAL
    diff <(tree_list "$1") <(tree_list "$2") >"$work/tree.diff" || {
        sed 's/^/     /' "$work/tree.diff" | head -n 20
        return 1
    }
}
