#!/usr/bin/env bash
# Soak run of the headless service (not part of CI):
#   bash scripts/soak.sh MINUTES
# Starts the stand-ins as programs on loopback (a private MariaDB with the
# shop's tables, shop-sandbox with its control requests, wfmag-sandbox),
# configures the demo firm, and runs `olnk5-sync --service` for MINUTES
# minutes with every kind of run every OLNK5_SOAK_TICK_S seconds (default 10)
# while orders are added every few seconds and faults are injected on a
# schedule: the shop's MariaDB stopped and started again, the MariaDB paused
# (SIGSTOP) past the program's time-out, WF-MAG paused past its time-out, the
# web API answering HTTP 500, the web API answering slowly. After the last
# fault the service gets a few runs to finish, then it is stopped (SIGTERM)
# and the script prints orders pending / copied / duplicated / stranded,
# faults injected by kind, the outcome lines by kind and result, and the
# service's resident memory at start and end. Needs a built tree (build/).
set -uo pipefail
minutes=${1:?usage: soak.sh MINUTES}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${OLNK5_SOAK_BIN:-$root/build/bin}
soak="$root/build/soak"
tick=${OLNK5_SOAK_TICK_S:-10}
shop_timeout=5
wfmag_timeout=5
rm -rf "$soak"
mkdir -p "$soak/config"
pids=()
db_pid=""
cleanup() {
  [ -n "$db_pid" ] && kill -CONT "$db_pid" 2>/dev/null
  [ -n "${wf_pid:-}" ] && kill -CONT "$wf_pid" 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ ${#pids[@]} -eq 0 ] || wait "${pids[@]}" 2>/dev/null || true
  [ -n "$db_pid" ] && kill "$db_pid" 2>/dev/null
  for _ in $(seq 1 100); do [ -n "$db_pid" ] && kill -0 "$db_pid" 2>/dev/null || break; sleep 0.1; done
}
trap cleanup EXIT

wait_for_line() { # file pattern
  for _ in $(seq 1 600); do
    if grep -q "$2" "$1" 2>/dev/null; then grep -m1 "$2" "$1"; return 0; fi
    sleep 0.1
  done
  echo "not started, see $1" >&2; cat "$1" >&2; return 1
}

# ---- MariaDB of our own, so that it can be stopped and started again on its data
db="$soak/mariadb"
mkdir -p "$db"
mariadb-install-db --no-defaults --datadir="$db/data" --user=root \
  --auth-root-authentication-method=normal --skip-test-db >"$db/install.log" 2>&1
my_port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 30000 ))
my_user=soak
my_pass="soak-$RANDOM$RANDOM"
start_db() {
  mariadbd --no-defaults --datadir="$db/data" --socket="$db/sock" --port="$my_port" \
    --bind-address=127.0.0.1 --user=root --skip-log-bin --skip-name-resolve \
    --pid-file="$db/pid" --log-error="$db/error.log" \
    --innodb-buffer-pool-size=64M --innodb-log-file-size=16M \
    --innodb-flush-log-at-trx-commit=0 --skip-performance-schema \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci >/dev/null 2>&1 &
  db_pid=$!
  for _ in $(seq 1 300); do
    mariadb-admin --no-defaults --socket="$db/sock" -uroot ping >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "MariaDB did not start, see $db/error.log" >&2
  return 1
}
stop_db() {
  kill "$db_pid" 2>/dev/null
  for _ in $(seq 1 300); do kill -0 "$db_pid" 2>/dev/null || break; sleep 0.1; done
}
start_db || exit 1
mariadb --no-defaults --socket="$db/sock" -uroot -e \
  "CREATE USER '$my_user'@'%' IDENTIFIED BY '$my_pass'; GRANT ALL PRIVILEGES ON *.* TO '$my_user'@'%'; FLUSH PRIVILEGES;
   CREATE DATABASE sklep_soak CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"
sql() { mariadb --no-defaults --socket="$db/sock" -uroot -N -B sklep_soak -e "$1" 2>/dev/null; }

echo "== shop-sandbox"
SHOP_SANDBOX_MYSQL_PASSWORD="$my_pass" "$bin/shop-sandbox" --listen 127.0.0.1:0 --mysql-host 127.0.0.1 \
  --mysql-port "$my_port" --mysql-user "$my_user" --mysql-db sklep_soak --seed demo --control >"$soak/shop.log" 2>&1 &
pids+=($!)
shop_line=$(wait_for_line "$soak/shop.log" "listening on") || exit 1
shop_addr=$(echo "$shop_line" | sed -E 's#.*http://([^ ]*)/backend.php/.*#\1#')
control() { curl -s -o /dev/null -X POST "http://$shop_addr/_sandbox/$1"; }

echo "== wfmag-sandbox"
wf_login=soak
wf_pass="Soak$RANDOM$RANDOM"
echo "$wf_login=$wf_pass" >"$soak/logins"
chmod 600 "$soak/logins"
"$bin/wfmag-sandbox" --listen 127.0.0.1:0 --seed demo --logins "$soak/logins" >"$soak/wfmag.log" 2>&1 &
wf_pid=$!
pids+=($wf_pid)
wf_line=$(wait_for_line "$soak/wfmag.log" "listening on") || exit 1
wf_port=$(echo "$wf_line" | sed -E 's#.*127\.0\.0\.1:([0-9]+).*#\1#')
wf_orders() { # WF-MAG orders made from the soak's shop orders (their number is in the remarks)
  printf "select count(*) as n from dbo.ZAMOWIENIE where UWAGI like '%%SOAK/%%'\ngo\nexit\n" |
    FREETDSCONF=/dev/null tsql -H 127.0.0.1 -p "$wf_port" -U "$wf_login" -P "$wf_pass" -o q 2>/dev/null |
    grep -E '^[[:space:]]*[0-9]+[[:space:]]*$' | tr -d ' \t' | tail -1
}

echo "== demo settings (every run each $tick s, MySQL time-out $shop_timeout s, WF-MAG $wfmag_timeout s)"
OLNK5_DEMO_MYSQL_PASSWORD="$my_pass" "$bin/olnk5-demo-setup" --config-dir "$soak/config" \
  --wfmag-server "127.0.0.1,$wf_port" --wfmag-db WFMAG_DEMO --mysql-host 127.0.0.1 --mysql-port "$my_port" \
  --mysql-user "$my_user" --mysql-db sklep_soak --admin-host "$shop_addr/backend.php" --interval 1 \
  --mysql-timeout "$shop_timeout" >"$soak/setup.log" 2>&1 || { cat "$soak/setup.log"; exit 1; }
sed -i "s/^\[Connection\]/[Connection]\r\nQueryTimeout=$wfmag_timeout/" "$soak/config/OLNK5_MSSQLCon.ini"
printf '[Log]\r\nFileName=%s\r\nMaxKBSize=20000\r\n' "$soak/operations.log" >"$soak/config/OLNK5_log.ini"

product=$(sql "select min(product_id) from ol_wfmag_product_ext")
pending_status=$(sql "select min(id) from st_order_status where type = 'ST_PENDING'")
first_order=$(( $(sql "select ifnull(max(id), 0) from st_order") + 1 ))

echo "== olnk5-sync --service for $minutes min"
OLNK5_WFMAG_PASSWORD=admin OLNK5_SYNC_MINUTE_MS=$((tick * 1000)) "$bin/olnk5-sync" --config-dir "$soak/config" \
  --login ADMIN --service >"$soak/service.log" 2>&1 &
svc=$!
pids+=($svc)
wait_for_line "$soak/service.log" "uruchomiona" >/dev/null || exit 1

rss() { awk '/^VmRSS/ {print $2 " kB"}' "/proc/$svc/status" 2>/dev/null; }
rss_start=$(rss)

seq_no=0
placed=0
add_order() {
  seq_no=$((seq_no + 1))
  sql "insert into st_order_delivery (name, cost) values ('Kurier', 12.30);
       set @d = last_insert_id();
       insert into st_order_user_data_delivery (country, name, surname, street, house, flat, code, town, phone, company, vat_number)
         values ('Polska', 'Jan', 'Kowalski', 'Długa', '5', '12', '00-950', 'Warszawa', '600100200', '', '');
       set @dd = last_insert_id();
       insert into st_order_user_data_billing (country, name, surname, street, house, flat, code, town, phone, company, vat_number)
         values ('Polska', 'Jan', 'Kowalski', 'Długa', '5', '12', '00-950', 'Warszawa', '600100200', '', '');
       set @bd = last_insert_id();
       insert into st_order (number, order_delivery_id, order_user_data_delivery_id, order_user_data_billing_id,
         order_currency_id, order_status_id, created_at) values ('SOAK/$seq_no', @d, @dd, @bd, 1, $pending_status, now());
       insert into st_order_product (order_id, product_id, code, name, price, vat, quantity)
         values (last_insert_id(), $product, 'X', 'Pozycja', '100.00', 23, 1);" && placed=$((placed + 1))
}

declare -A faults
faults_total=0
fault() { faults[$1]=$(( ${faults[$1]:-0} + 1 )); faults_total=$((faults_total + 1)); echo "$(date +%T) fault: $1" >>"$soak/faults.log"; }
# Waits $1 seconds while adding an order every 4 s (when the database is there).
work() {
  local until=$(( $(date +%s) + $1 ))
  while [ "$(date +%s)" -lt "$until" ]; do
    add_order
    sleep 4
  done
}

end=$(( $(date +%s) + minutes * 60 ))
schedule=(db_restart api500 db_pause api_slow wfmag_pause none)
i=0
while [ "$(date +%s)" -lt "$end" ]; do
  kind=${schedule[$((i % ${#schedule[@]}))]}
  i=$((i + 1))
  case $kind in
  db_restart) fault "$kind"; stop_db; sleep $((tick * 2 + 3)); start_db ;;
  db_pause) fault "$kind"; kill -STOP "$db_pid"; sleep $((shop_timeout * 3 + 2)); kill -CONT "$db_pid" ;;
  wfmag_pause) fault "$kind"; kill -STOP "$wf_pid"; sleep $((wfmag_timeout * 3 + 2)); kill -CONT "$wf_pid" ;;
  api500) fault "$kind"; control "fail?operation=GetOrder&count=3&kind=http500"
          control "fail?operation=UpdateOrderStatus&count=2&kind=http500" ;;
  api_slow) fault "$kind"; control "delay?operation=GetOrder&ms=8000" ;;
  none) ;;
  esac
  work $((tick * 3))
done

pending_at_stop=$(sql "select count(*) from st_order o where o.id >= $first_order and o.number like 'SOAK/%'
  and not exists (select 1 from ol_wfmag_order_ext e where e.order_id = o.id and e.wfmag_id_zamowienia > 0)")
echo "== last fault over; the service gets $((tick * 4)) s to finish"
sleep $((tick * 4))
rss_end=$(rss)
kill -TERM "$svc"
for _ in $(seq 1 600); do kill -0 "$svc" 2>/dev/null || break; sleep 0.1; done
wait "$svc"
svc_exit=$?

copied=$(sql "select count(*) from st_order o where o.id >= $first_order and o.number like 'SOAK/%'
  and (select count(*) from ol_wfmag_order_ext e where e.order_id = o.id and e.wfmag_id_zamowienia > 0) = 1")
linked_twice=$(sql "select count(*) from st_order o where o.id >= $first_order and o.number like 'SOAK/%'
  and (select count(*) from ol_wfmag_order_ext e where e.order_id = o.id and e.wfmag_id_zamowienia > 0) > 1")
stranded=$(sql "select count(*) from st_order o where o.id >= $first_order and o.number like 'SOAK/%'
  and not exists (select 1 from ol_wfmag_order_ext e where e.order_id = o.id and e.wfmag_id_zamowienia > 0)")
lock_rows=$(sql "select count(*) from ol_wfmag_order_ext where wfmag_id_zamowienia = -1")
wf_after=$(wf_orders)
wf_new=${wf_after:-0}
duplicated=$(( wf_new - copied ))
[ "$linked_twice" -gt "$duplicated" ] && duplicated=$linked_twice

echo
echo "== soak: $minutes min, every run each $tick s"
echo "orders placed:       $placed"
echo "orders pending:      $pending_at_stop (not yet copied when the last fault ended)"
echo "orders copied:       $copied (WF-MAG orders made: $wf_new)"
echo "orders duplicated:   $duplicated"
echo "orders stranded:     $stranded (not copied after the final runs); lock rows left: $lock_rows"
printf 'faults injected:     %s' "$faults_total"
for k in "${!faults[@]}"; do printf ' %s=%s' "$k" "${faults[$k]}"; done
echo
echo "run lines (kind result):"
for k in prices stock data orders; do
  ok=$(grep -c "^\[$k\] \(Uaktualnienie przebiegło pomyślnie\|Pobranie zamówień\)" "$soak/service.log")
  bad=$(grep -c "^\[$k\] Wystąpiły błędy" "$soak/service.log")
  cut=$(grep -c "^\[$k\] Przerwano" "$soak/service.log")
  echo "  $k: ok=$ok failed=$bad interrupted=$cut"
done
echo "service RSS:         start $rss_start, end $rss_end; exit code after SIGTERM: $svc_exit"
echo "(service output: $soak/service.log, operation log: $soak/operations.log, faults: $soak/faults.log)"
