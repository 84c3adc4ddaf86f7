#!/usr/bin/env bash
# The Debian packages the Windows build needs: the MinGW-w64 cross compilers,
# Wine to run the result, NSIS for the installer, Xvfb for the windows under
# test, Wine's headers (wintab.h and pktdef.h, stripped from Debian's qtbase)
# and rsvg-convert for the raster icons. Kept out of scripts/debian-packages.txt
# so that the Linux build never pays for them.
set -euo pipefail

packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev wine wine64 libwine-dev nsis xvfb xauth xdotool x11-apps imagemagick librsvg2-bin
    cmake ninja-build xz-utils dpkg-dev ccache
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "windows: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
