# Sourced by the box-build tests: the system calls of a 2.4 kernel that the on-box programs
# may make (qemu's names), the check of a qemu -strace log against them, and the search for
# floating-point instructions (the box's 405 has no FPU).
ALLOWED="exit fork read write open close unlink execve chdir chmod lseek _llseek getpid
sync kill rename mkdir rmdir pipe ioctl setpgid dup2 sigaction symlink readlink reboot
mmap munmap getpriority setpriority statfs wait4 getdents nanosleep vfork stat64 lstat64
fstat64 mknod lchown fchown fchmod utime umask"

# calls_ok LOG: every call in the strace log is allowed
calls_ok() {
    local bad
    bad=$(sed -n 's/^[0-9]\+ \([A-Za-z_0-9]\+\)(.*/\1/p' "$1" | sort -u |
        grep -vxF -f <(tr ' ' '\n' <<<"$ALLOWED" | sed '/^$/d'))
    # a program killed by an illegal instruction has failed too
    if grep -q 'SIGILL\|uncaught target signal' "$1"; then bad="$bad SIGILL"; fi
    if [ -n "$bad" ]; then
        echo "calls not in a 2.4 kernel: $bad"
        return 1
    fi
    [ -s "$1" ] || { echo "empty strace log"; return 1; }
}

# fpu_insns FILE: the floating-point instructions in its code (needs OBJDUMP)
fpu_insns() {
    "$OBJDUMP" -d "$1" | awk -F'\t' 'NF >= 3 {split($3, a, " "); print a[1]}' |
        grep -E '^(f[a-z]+\.?|l(fd|fs)[ux]*|st(fd|fs|fiw)[ux]*|m[ft]fs[bf0-9]*\.?)$' | sort -u
}
