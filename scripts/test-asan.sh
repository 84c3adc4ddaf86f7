#!/usr/bin/env bash
# The test suite once more, built into build-asan/ with AddressSanitizer (leak
# checks on) and UndefinedBehaviorSanitizer. A memory fault, a leak or undefined
# behaviour ends the test program that shows it, and that test fails.
# Arguments go to ctest (e.g. -R to choose tests). Packages: scripts/setup.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLNK5_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build "$root/build-asan" -j"$(nproc)"

# Noise from system libraries only (see the files); never our own code.
supp="$root/tests/sanitizers"
# new_delete_type_mismatch: Chromium inside Qt WebEngine frees some of its own
# objects through a base of another size when a page closes; ASan cannot
# suppress a check by library, so this one check is off. Our own classes are
# covered at compile time by -Wdelete-non-virtual-dtor (-Wall).
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=0:strict_string_checks=0:check_initialization_order=1:new_delete_type_mismatch=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
cd "$root/build-asan"
ctest --output-on-failure -j2 "$@"
