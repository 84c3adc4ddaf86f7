#!/usr/bin/env bash
# The package unpacked into a temporary root, its olnk5-sync run against the
# stand-ins with the settings files the package ships, filled in the way the
# administrator fills them (connection, operator and password), and once with
# no settings folder named: an installed program keeps its files in the user's
# folder, never beside itself.
source "$(dirname "$0")/common.sh"
work=${2:?work folder}
mariadb_dir=${3:?test MariaDB folder}
rm -rf "$work"
mkdir -p "$work"
cleanup() {
  stop_standins
  [ "$failures" -ne 0 ] || rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/standins.sh"

root="$work/root"
dpkg-deb -x "$deb" "$root"
export XDG_CONFIG_HOME="$work/home"

# The administrator's part: the two files of /etc/olnk5 filled in (the log
# goes to this test's folder instead of /var/log/olnk5).
etc="$root/etc/olnk5"
sed -i "s/^HostName=.*/HostName=127.0.0.1,$wf_port/; s/^DBName=.*/DBName=WFMAG_DEMO/" "$etc/OLNK5_MSSQLCon.ini"
sed -i "s/^OLNK5_WFMAG_LOGIN=.*/OLNK5_WFMAG_LOGIN=ADMIN/; s/^OLNK5_WFMAG_PASSWORD=.*/OLNK5_WFMAG_PASSWORD=admin/" "$etc/olnk5-sync.env"
sed -i "s#^FileName=.*#FileName=$work/log/olnk5-sync.log#" "$etc/OLNK5_log.ini"
cp -a "$etc" "$work/etc-before"

out=$(set -a && source "$etc/olnk5-sync.env" && set +a && "$root/usr/bin/olnk5-sync" --config-dir "$etc" --once all 2>&1) ||
  fail "olnk5-sync --once all ended with $?"
echo "$out"
grep -q '^\[prices\] Uaktualnienie przebiegło pomyślnie\.' <<<"$out" || fail "price pass"
grep -q '^\[stock\] Uaktualnienie przebiegło pomyślnie\.' <<<"$out" || fail "stock pass"
grep -q '^\[orders\] ' <<<"$out" || fail "order batch"
grep -q 'Przepisano zamówień: ' <<<"$out" || fail "orders copied"
grep -q 'Uaktualnienie przebiegło pomyślnie' "$work/log/olnk5-sync.log" 2>/dev/null || fail "no entry in the operation log"
diff -r "$work/etc-before" "$etc" >/dev/null || fail "the run changed the settings files"

# No settings folder named: the installed program uses the user's folder.
out=$(env -u OLNK5_WFMAG_PASSWORD OLNK5_WFMAG_LOGIN=ADMIN "$root/usr/bin/olnk5-sync" --once prices 2>&1) &&
  fail "ran without a connection"
grep -q 'Nie określono parametrów połączenia\.' <<<"$out" || fail "without settings: $out"
[ -f "$XDG_CONFIG_HOME/Varnel/Ostrolink_ST5/OLNK5_MSSQLCon.ini" ] || fail "no connection file in the user's folder"
[ -z "$(ls "$root/usr/bin" | grep -v '^olnk5-')" ] || fail "files written beside the program: $(ls "$root/usr/bin")"

finish
