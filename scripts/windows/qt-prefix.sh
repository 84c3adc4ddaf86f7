#!/usr/bin/env bash
# Prints where scripts/windows/build-qt.sh installs Qt for Windows: the cache
# folder ($OLNK5_WIN_QT_CACHE, default /var/cache/olnk5-win) and qt-<hash> of
# the recipe (the contents of build-qt.sh and of the toolchain file, not their
# paths, so every clone finds the same cache). --hash prints the hash alone.
# The folder holds .complete once the build has finished.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
hash="$(cat "$repo/scripts/windows/build-qt.sh" "$repo/cmake/mingw-w64-x86_64.cmake" | sha256sum | cut -c1-12)"
if [[ "${1:-}" == "--hash" ]]; then
    echo "$hash"
else
    echo "${OLNK5_WIN_QT_CACHE:-/var/cache/olnk5-win}/qt-$hash"
fi
