# Starts the demo stand-ins on loopback and configures the demo firm and shop
# (sourced by run.sh and screenshots.sh; expects $root and a built tree).
# Sets: bin, demo (build/demo), demo/config holding the connection file; stops
# everything it started when the calling script exits.
bin="$root/build/bin"
demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/config"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ ${#pids[@]} -eq 0 ] || wait "${pids[@]}" 2>/dev/null || true
  bash "$root/tests/support/test-mariadb.sh" stop "$demo/mariadb" >/dev/null 2>&1 || true
}
trap cleanup EXIT

wait_for_line() { # file pattern
  for _ in $(seq 1 300); do
    if grep -q "$2" "$1" 2>/dev/null; then grep -m1 "$2" "$1"; return 0; fi
    sleep 0.1
  done
  echo "not started, see $1" >&2; cat "$1" >&2; return 1
}

echo "== MariaDB for the shop's tables"
bash "$root/tests/support/test-mariadb.sh" start "$demo/mariadb"
my_port=$(cat "$demo/mariadb/port"); my_user=$(cat "$demo/mariadb/user"); my_pass=$(cat "$demo/mariadb/password")
mariadb --no-defaults -h127.0.0.1 -P"$my_port" -u"$my_user" -p"$my_pass" \
  -e "CREATE DATABASE sklep_demo CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"

echo "== shop sandbox (demo shop)"
SHOP_SANDBOX_MYSQL_PASSWORD="$my_pass" "$bin/shop-sandbox" --listen 127.0.0.1:0 --mysql-host 127.0.0.1 \
  --mysql-port "$my_port" --mysql-user "$my_user" --mysql-db sklep_demo --seed demo >"$demo/shop.log" 2>&1 &
pids+=($!)
shop_line=$(wait_for_line "$demo/shop.log" "listening on")
echo "$shop_line"
shop_addr=$(echo "$shop_line" | sed -E 's#.*http://([^ ]*)/backend.php/.*#\1#')

echo "== WF-MAG sandbox (demo firm)"
"$bin/wfmag-sandbox" --listen 127.0.0.1:0 --seed demo >"$demo/wfmag.log" 2>&1 &
pids+=($!)
wf_line=$(wait_for_line "$demo/wfmag.log" "listening on")
echo "$wf_line"
wf_port=$(echo "$wf_line" | sed -E 's#.*127\.0\.0\.1:([0-9]+).*#\1#')

echo "== demo firm and shop settings"
OLNK5_DEMO_MYSQL_PASSWORD="$my_pass" "$bin/olnk5-demo-setup" --config-dir "$demo/config" \
  --wfmag-server "127.0.0.1,$wf_port" --wfmag-db WFMAG_DEMO --mysql-host 127.0.0.1 --mysql-port "$my_port" \
  --mysql-user "$my_user" --mysql-db sklep_demo --admin-host "$shop_addr/backend.php"

