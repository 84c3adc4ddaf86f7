#!/usr/bin/env bash
# Renders every window and dialog of the programs to PNG files under build/screenshots/,
# on a virtual X server with a real window manager (openbox), against the demo
# stand-ins (started and stopped here).
# Arguments are passed to olnk5-screenshots (for example --only main-window).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
source "$root/scripts/demo-env.sh"

out="$root/build/screenshots"
rm -rf "$out"
mkdir -p "$out"
echo "== screenshots into $out"
QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}" OLNK5_WFMAG_PASSWORD=admin \
  OLNK5_WM_REQUIRED=1 bash "$root/tests/support/run-under-wm.sh" "$bin/olnk5-screenshots" --out "$out" --config-dir "$demo/config" \
  --login ADMIN "$@"
