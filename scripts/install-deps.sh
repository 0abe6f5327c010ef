#!/usr/bin/env bash
# Installs the Debian packages the build, tests and tools need; skips what is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  qt6-base-dev libgl-dev
  libx11-dev # the window reads the lock keys through X11's keyboard extension
  xvfb xdotool desktop-file-utils # window tests on a real X display; the desktop entry's check
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  clang libclang-rt-14-dev
  fonts-dejavu-core python3
  amule-daemon # the peer tests run the real aMule daemon
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools wine wine64
  nsis zip unzip imagemagick fonts-wine # the Windows window: installer, .zip, screenshots, fonts
  help2man lintian appstream shared-mime-info dpkg-dev bash-completion # make package and its checks
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
