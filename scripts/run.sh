#!/usr/bin/env bash
# Fresh machine to a running synchronisation: packages, build, then the demo.
# Starts the two stand-ins with their demo data (a private MariaDB server for the
# shop's tables, the shop sandbox, the WF-MAG sandbox) on loopback, configures a
# demo firm and shop the way the configurator would, and runs one full pass of
# olnk5-sync (prices, stock, product data, orders and their statuses); on a
# desktop (DISPLAY or WAYLAND_DISPLAY set) it then opens olnk5-client against them.
# Everything it started is stopped when it ends.
# `run.sh config` opens the configurator against the demo stand-ins instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

source "$root/scripts/demo-env.sh"

# "run.sh config": the configurator against the demo stand-ins instead of the
# synchronisation pass (needs a desktop); the stand-ins stay up until it closes.
if [ "${1:-}" = "config" ]; then
  echo "== olnk5-config (sign in as ADMIN, password admin; the stand-ins stop when the configurator closes)"
  OLNK5_CONFIG_DIR="$demo/config" "$bin/olnk5-config" || echo "olnk5-config ended without its window (code $?)"
  exit 0
fi

echo "== olnk5-sync --once all (operator ADMIN)"
OLNK5_WFMAG_PASSWORD=admin "$bin/olnk5-sync" --config-dir "$demo/config" --login ADMIN --once all

# On a desktop the client follows, against the same stand-ins, which stay up
# until its window is closed.
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "== olnk5-client (sign in as ADMIN, password admin; the stand-ins stop when the client closes)"
  OLNK5_CONFIG_DIR="$demo/config" "$bin/olnk5-client" || echo "olnk5-client ended without its main window (code $?)"
fi
