#!/usr/bin/env bash
# Makes a fresh Debian 12 machine ready to build and test everything.
# Installs only what is missing; safe to run again.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config clang-format git file
  # control program
  qt6-base-dev qt6-base-dev-tools libgl-dev libtelnet-dev libcurl4-openssl-dev
  libvterm-dev libsodium-dev
  # backup archive (CRC-32)
  libdeflate-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb xauth
  clang libclang-rt-14-dev
  # on-box cross build and its emulator; zlib as the reference for the box's inflate
  g++-powerpc-linux-gnu qemu-user-static zlib1g-dev
  # images for the unpack tools' tests: cramfs (util-linux), squashfs, JFFS2; dash as a
  # plain shell for the stand-ins
  squashfs-tools mtd-utils dash
  # simulated box
  busybox-static python3 python3-pyftpdlib iproute2 curl util-linux procps
  # archive oracles
  unzip 7zip
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
