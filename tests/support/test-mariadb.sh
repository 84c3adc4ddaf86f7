#!/usr/bin/env bash
# Starts or stops the private MariaDB server of one test run.
#   test-mariadb.sh start DIR   fresh data folder in DIR, free loopback port,
#                               writes DIR/port, DIR/user, DIR/password, DIR/socket
#   test-mariadb.sh stop DIR    stops it and removes DIR
# Never touches the system's own MariaDB service.
set -euo pipefail
cmd=${1:?start|stop}
dir=${2:?data folder}
user=olnk5test
password=olnk5test-pw

stop_server() {
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid" 2>/dev/null || true)
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
  fi
}

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

case "$cmd" in
stop)
  stop_server
  rm -rf "$dir"
  ;;
start)
  stop_server
  rm -rf "$dir"
  mkdir -p "$dir"
  mariadb-install-db --no-defaults --datadir="$dir/data" --user=root \
    --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1
  for attempt in 1 2 3 4 5; do
    port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 30000 ))
    port_free "$port" || continue
    mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/sock" --port="$port" \
      --bind-address=127.0.0.1 --user=root --skip-log-bin --skip-name-resolve \
      --pid-file="$dir/pid" --log-error="$dir/error.log" \
      --innodb-buffer-pool-size=64M --innodb-log-file-size=16M \
      --innodb-flush-log-at-trx-commit=0 --skip-performance-schema \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
      --max-connections=300 >/dev/null 2>&1 &
    for _ in $(seq 1 200); do
      if mariadb-admin --no-defaults --socket="$dir/sock" -uroot ping >/dev/null 2>&1; then break; fi
      kill -0 $! 2>/dev/null || break
      sleep 0.1
    done
    if mariadb-admin --no-defaults --socket="$dir/sock" -uroot ping >/dev/null 2>&1; then
      mariadb --no-defaults --socket="$dir/sock" -uroot -e \
        "CREATE USER '$user'@'%' IDENTIFIED BY '$password'; GRANT ALL PRIVILEGES ON *.* TO '$user'@'%' WITH GRANT OPTION; FLUSH PRIVILEGES;"
      echo "$port" >"$dir/port"
      echo "$user" >"$dir/user"
      echo "$password" >"$dir/password"
      echo "$dir/sock" >"$dir/socket"
      echo "test MariaDB on 127.0.0.1:$port (data in $dir)"
      exit 0
    fi
  done
  echo "could not start the test MariaDB server; see $dir/error.log" >&2
  cat "$dir/error.log" >&2 2>/dev/null || true
  exit 1
  ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
