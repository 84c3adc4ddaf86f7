# Sourced by the package checks: $build (build folder) and $deb (the package).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/olnk5_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "no package $deb (test package-build)" >&2; exit 1; }
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() { [ "$failures" -eq 0 ] && echo "all checks passed" || { echo "$failures check(s) failed" >&2; exit 1; }; }
