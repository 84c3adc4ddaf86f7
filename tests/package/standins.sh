# Sourced by the package checks that run programs: starts the stand-ins from
# the build tree on loopback (a database of their own on the test run's
# MariaDB server, the shop sandbox, the WF-MAG sandbox) and stores the demo
# firm's settings in WF-MAG. Needs $build, $work, $mariadb_dir; sets
# $wf_port, $shop_addr, $db; stops them and drops the database at exit.
standin_pids=()
db="pkg_$$"
my_port=$(cat "$mariadb_dir/port"); my_user=$(cat "$mariadb_dir/user"); my_pass=$(cat "$mariadb_dir/password")
sql() { mariadb --no-defaults -h127.0.0.1 -P"$my_port" -u"$my_user" -p"$my_pass" -e "$1"; }
stop_standins() {
  for p in "${standin_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  sql "DROP DATABASE IF EXISTS $db" || true
}
wait_for_line() { # file pattern
  for _ in $(seq 1 300); do
    if grep -q "$2" "$1" 2>/dev/null; then grep -m1 "$2" "$1"; return 0; fi
    sleep 0.1
  done
  echo "not started, see $1" >&2; cat "$1" >&2; return 1
}

sql "CREATE DATABASE $db CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"
SHOP_SANDBOX_MYSQL_PASSWORD="$my_pass" "$build/bin/shop-sandbox" --listen 127.0.0.1:0 --mysql-host 127.0.0.1 \
  --mysql-port "$my_port" --mysql-user "$my_user" --mysql-db "$db" --seed demo >"$work/shop.log" 2>&1 &
standin_pids+=($!)
shop_addr=$(wait_for_line "$work/shop.log" "listening on" | sed -E 's#.*http://([^ ]*)/backend.php/.*#\1#')
"$build/bin/wfmag-sandbox" --listen 127.0.0.1:0 --seed demo >"$work/wfmag.log" 2>&1 &
standin_pids+=($!)
wf_port=$(wait_for_line "$work/wfmag.log" "listening on" | sed -E 's#.*127\.0\.0\.1:([0-9]+).*#\1#')
# The firm's settings in WF-MAG, as the configurator stores them.
OLNK5_DEMO_MYSQL_PASSWORD="$my_pass" "$build/bin/olnk5-demo-setup" --config-dir "$work/setup" \
  --wfmag-server "127.0.0.1,$wf_port" --wfmag-db WFMAG_DEMO --mysql-host 127.0.0.1 --mysql-port "$my_port" \
  --mysql-user "$my_user" --mysql-db "$db" --admin-host "$shop_addr/backend.php" >"$work/setup.log" 2>&1 ||
  { cat "$work/setup.log" >&2; exit 1; }
