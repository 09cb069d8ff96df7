#!/usr/bin/python3
"""Copies busybox into the box tree ROOT as bin/busybox with its applet links, some applets
renamed in its sorted name table, so that the box's shell, which prefers its own applets to
PATH, finds the stand-in scripts for them instead. Each name keeps its length and its place
in the order: the last letter moves up by one.

    patch_busybox.py BUSYBOX ROOT APPLET...
"""
import os
import subprocess
import sys

src, root, *names = sys.argv[1:]
dst = os.path.join(root, "bin/busybox")
applets = subprocess.run([src, "--list"], capture_output=True, text=True, check=True).stdout.split()
data = bytearray(open(src, "rb").read())
table = b"\0".join(a.encode() for a in applets) + b"\0"
at = data.find(table)
if at < 0 or data.find(table, at + 1) >= 0:
    sys.exit("busybox name table not found once")
new = list(applets)
for n in names:
    if n not in new:
        continue
    i = new.index(n)
    renamed = n[:-1] + chr(ord(n[-1]) + 1)
    if (i + 1 < len(new) and renamed >= new[i + 1]) or renamed in new:
        sys.exit("cannot rename applet " + n)
    new[i] = renamed
patched = b"\0".join(a.encode() for a in new) + b"\0"
assert len(patched) == len(table)
data[at:at + len(table)] = patched
open(dst, "wb").write(data)
os.chmod(dst, 0o755)
full = subprocess.run([src, "--list-full"], capture_output=True, text=True, check=True).stdout
for rel in full.split():
    if rel == "bin/busybox":
        continue
    link = os.path.join(root, rel)
    os.makedirs(os.path.dirname(link), exist_ok=True)
    if os.path.lexists(link):
        os.remove(link)
    os.symlink("/bin/busybox", link)
