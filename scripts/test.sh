#!/usr/bin/env bash
# Fresh machine to a full test run: packages, build, test services, ctest.
# The test services (a private MariaDB server, the sandboxes) are started and
# stopped by the test run itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure -j2 "$@"
