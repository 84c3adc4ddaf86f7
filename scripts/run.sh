#!/usr/bin/env bash
# Fresh machine to a running synchronisation: packages, build, then the demo.
# Starts the two stand-ins with their demo data (a private MariaDB server for the
# shop's tables, the shop sandbox, the WF-MAG sandbox) on loopback, configures a
# demo firm and shop the way the configurator would, and runs one full pass of
# olnk5-sync (prices, stock, product data, orders and their statuses).
# Everything it started is stopped when it ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

source "$root/scripts/demo-env.sh"

echo "== olnk5-sync --once all (operator ADMIN)"
echo "   (the client window is not built yet: the headless synchronisation is the furthest working program)"
OLNK5_WFMAG_PASSWORD=admin "$bin/olnk5-sync" --config-dir "$demo/config" --login ADMIN --once all
