#!/usr/bin/env bash
# The package's files, their owners and modes, its conffiles and its dependencies.
source "$(dirname "$0")/common.sh"

listing=$(dpkg-deb -c "$deb")
path_of() { awk '{print $6}' <<<"$listing" | sed 's#^\./#/#'; }
paths=$(path_of)

for p in /usr/bin/olnk5-client /usr/bin/olnk5-config /usr/bin/olnk5-sync \
  /usr/share/applications/olnk5-client.desktop /usr/share/applications/olnk5-config.desktop \
  /usr/share/icons/hicolor/scalable/apps/olnk5.svg /lib/systemd/system/olnk5-sync.service \
  /usr/lib/sysusers.d/olnk5.conf /usr/lib/tmpfiles.d/olnk5.conf \
  /etc/olnk5/OLNK5_MSSQLCon.ini /etc/olnk5/OLNK5_log.ini /etc/olnk5/olnk5-sync.env \
  /usr/share/olnk5/OLNK5_MSSQLCon.ini /usr/share/doc/olnk5/copyright /usr/share/doc/olnk5/changelog.gz \
  /usr/share/doc/olnk5/README.md; do
  grep -qxF "$p" <<<"$paths" || fail "missing $p"
done

# Only the three programs; nothing of the stand-ins, demo, tests or benchmarks.
programs=$(grep -E '^/usr/bin/[^/]+$' <<<"$paths" | sort | tr '\n' ' ')
[ "$programs" = "/usr/bin/olnk5-client /usr/bin/olnk5-config /usr/bin/olnk5-sync " ] || fail "programs: $programs"
stray=$(grep -Ei 'sandbox|demo|screenshot|bench|tst_|/include/|\.a$' <<<"$paths" || true)
[ -z "$stray" ] || fail "not to be installed: $stray"

# Everything root's; the secrets file readable by root only, the connection
# file not by others.
owners=$(awk '{print $2}' <<<"$listing" | sort -u | tr '\n' ' ')
[ "$owners" = "root/root " ] || fail "owners: $owners"
mode() { awk -v p="./${1#/}" '$6 == p {print $1}' <<<"$listing"; }
[ "$(mode /etc/olnk5/olnk5-sync.env)" = "-rw-------" ] || fail "olnk5-sync.env mode $(mode /etc/olnk5/olnk5-sync.env)"
[ "$(mode /etc/olnk5/OLNK5_MSSQLCon.ini)" = "-rw-r-----" ] || fail "OLNK5_MSSQLCon.ini mode $(mode /etc/olnk5/OLNK5_MSSQLCon.ini)"
for p in /usr/bin/olnk5-client /usr/bin/olnk5-config /usr/bin/olnk5-sync; do
  [ "$(mode $p)" = "-rwxr-xr-x" ] || fail "$p mode $(mode $p)"
done

# The administrator's files are conffiles, so an upgrade never overwrites them.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -e "$deb" "$tmp/control"
conffiles=$(sort "$tmp/control/conffiles" | tr '\n' ' ')
[ "$conffiles" = "/etc/olnk5/OLNK5_MSSQLCon.ini /etc/olnk5/OLNK5_log.ini /etc/olnk5/olnk5-sync.env " ] ||
  fail "conffiles: $conffiles"
(cd "$tmp" && dpkg-deb -x "$deb" root && cd root && md5sum --quiet -c ../control/md5sums) || fail "md5sums"

# The service: the program where the package puts it, its settings in
# /etc/olnk5, the password from the root-only file and never on its command line.
unit="$tmp/root/lib/systemd/system/olnk5-sync.service"
grep -qx 'ExecStart=/usr/bin/olnk5-sync --service --config-dir /etc/olnk5' "$unit" || fail "ExecStart: $(grep ExecStart "$unit")"
grep -qx 'EnvironmentFile=/etc/olnk5/olnk5-sync.env' "$unit" || fail "EnvironmentFile"
grep -qx 'Type=notify' "$unit" && grep -q '^WatchdogSec=' "$unit" && grep -qx 'Restart=on-failure' "$unit" || fail "notify/watchdog/restart"
! grep -qi 'password' <<<"$(grep -v '^#' "$unit")" || fail "the unit names a password"
grep -qx 'FileName=/var/log/olnk5/olnk5-sync.log' "$tmp/root/etc/olnk5/OLNK5_log.ini" || fail "log file path"

# Dependencies: the libraries the programs link against, and what they load
# at run time: each runtime file must come from a package named in Depends.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/([^)]*)//g; s/[|,]/\n/g' <<<"$depends" | tr -d ' ' | grep -v '^$' | sort -u)
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libqt6network6 libqt6webenginewidgets6 \
  libqt6sql6-mysql libqt6sql6-odbc tdsodbc odbcinst libqt6svg6 libqt6webenginecore6-bin adduser; do
  grep -qx "$p" <<<"$names" || fail "Depends lacks $p"
done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
runtime_files=("/usr/lib/$multiarch/qt6/plugins/sqldrivers/libqsqlmysql.so"
  "/usr/lib/$multiarch/qt6/plugins/sqldrivers/libqsqlodbc.so" "/usr/lib/$multiarch/qt6/plugins/iconengines/libqsvgicon.so"
  "/usr/lib/$multiarch/qt6/plugins/imageformats/libqsvg.so" "/usr/lib/$multiarch/odbc/libtdsodbc.so"
  /usr/lib/qt6/libexec/QtWebEngineProcess /usr/bin/odbcinst)
owners_of=$(dpkg -S "${runtime_files[@]}" 2>/dev/null || true)
for f in "${runtime_files[@]}"; do
  owner=$(awk -v f="$f" -F': ' '$2 == f {sub(/:.*/, "", $1); print $1; exit}' <<<"$owners_of")
  [ -n "$owner" ] || { fail "no package holds $f on this machine"; continue; }
  grep -qx "$owner" <<<"$names" || fail "$f comes from $owner, which Depends does not name"
done
# apt resolves the package as it would on a fresh machine: every package
# named exists (a misspelt name would make it uninstallable).
apt-get -s -o Debug::NoLocking=1 install "$deb" >"$tmp/apt.txt" 2>&1 || { fail "apt-get -s install"; cat "$tmp/apt.txt" >&2; }
grep -q '^Inst olnk5 ' "$tmp/apt.txt" || fail "apt-get would not install olnk5"

finish
