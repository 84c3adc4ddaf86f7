#!/usr/bin/env bash
# The Windows programs, cross-built here with MinGW-w64 into build-win/:
# olnk5-client.exe, olnk5-config.exe, olnk5-sync.exe and the test programs that
# need no stand-in, each folder deployed with Qt's DLLs and plugins, the MySQL
# client library and the MinGW runtime; then the installer
# build-win/olnk5-<version>-setup.exe (NSIS). Builds Qt for Windows first when
# its cache is missing (scripts/windows/build-qt.sh, a long build).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

bash scripts/windows/packages.sh
qt="$(bash scripts/windows/build-qt.sh | tail -1)"
[[ -f "$qt/.complete" ]] || { echo "windows: Qt for Windows is not ready" >&2; exit 1; }

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Debian's host rcc compresses with zstd, which this Qt cannot read: --no-zstd.
cmake -S . -B build-win -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_AUTORCC_OPTIONS=--no-zstd \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
    "${launcher[@]}" >/dev/null
nice cmake --build build-win -j"${OLNK5_WIN_JOBS:-$(nproc)}"
(cd build-win && cpack -G NSIS >/dev/null)
installer="$(ls build-win/olnk5-*-setup.exe)"
echo "windows: programs in build-win/bin, installer $installer"
