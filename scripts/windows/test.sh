#!/usr/bin/env bash
# The Windows build under Wine on a virtual X server, against the Linux
# stand-ins on loopback. Builds what is missing first (scripts/windows/build.sh).
#  1. the installer installs silently (/S) with its Start-menu entries and its
#     uninstaller removes them again;
#  2. olnk5-sync.exe --once all copies the demo orders into WF-MAG, and a
#     second pass copies none again;
#  3. olnk5-client.exe and olnk5-config.exe start, sign in as ADMIN and show
#     their main windows (screenshots in build-win/screenshots/);
#  4. the Windows test programs run through ctest (ends with its summary line).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

bash scripts/windows/build.sh
win="$root/build-win"
shots="$win/screenshots"
rm -rf "$shots"
mkdir -p "$shots"

# The Linux stand-ins and the demo set-up.
bash scripts/setup.sh >/dev/null
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
nice cmake --build build -j"$(nproc)" --target wfmag-sandbox shop-sandbox olnk5-demo-setup >/dev/null

# A Wine prefix of our own, without the Mono and Gecko installers.
export WINEPREFIX="$win/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEQT_FORCE_STDERR_LOGGING=1
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$win/xvfb.display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 600); do [[ -s "$win/xvfb.display" ]] && break; sleep 0.1; done
[[ -s "$win/xvfb.display" ]] || { echo "windows: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$win/xvfb.display")"
stop_all() {
    wineserver -k 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
}
trap stop_all EXIT
# A fresh prefix each run: what an earlier run (or a hand-made test) left in
# its registry must not change what the installer does.
rm -rf "$WINEPREFIX"
wineboot --init >/dev/null 2>&1
wineserver -w

fail() { echo "windows: FAILED: $*" >&2; exit 1; }

# ---------------------------------------------------------------- installer
echo "== installer"
setup="$(ls "$win"/olnk5-*-setup.exe)"
target='C:\Program Files\Ostrolink ST5' # the installer's default
unix_target="$WINEPREFIX/drive_c/Program Files/Ostrolink ST5"
rm -rf "$unix_target"
wine "$setup" /S
wineserver -w
for f in olnk5-client.exe olnk5-config.exe olnk5-sync.exe Qt6Core.dll platforms/qwindows.dll \
         sqldrivers/qsqlodbc.dll sqldrivers/qsqlmysql.dll libmariadb.dll Uninstall.exe; do
    [[ -f "$unix_target/$f" ]] || fail "the installer did not install $f"
done
menu="$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Ostrolink ST5*' -name '*.lnk' | sort)"
grep -q 'Ostrolink ST5 Klient.lnk' <<<"$menu" || fail "no Start-menu entry of the client"
grep -q 'Ostrolink ST5 Konfiguracja.lnk' <<<"$menu" || fail "no Start-menu entry of the configurator"
# The uninstaller hands over to a copy of itself in the temporary folder and
# ends at once with a code of its own.
wine "$unix_target/Uninstall.exe" /S || true
wineserver -w
sleep 2 # the uninstaller runs from a copy in the temporary folder
wineserver -w
left="$({ find "$unix_target" -type f 2>/dev/null || true; } | wc -l)" # the folder itself is gone after a clean uninstall
[[ "$left" -eq 0 ]] || fail "the uninstaller left $left files in $target"
[[ -z "$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Ostrolink ST5*' -name '*.lnk')" ]] \
    || fail "the uninstaller left the Start-menu entries"
echo "windows: installer installs the three programs with Start-menu entries and uninstalls cleanly"

# ------------------------------------------------------- runner and windows
echo "== demo stand-ins (Linux) for the Windows programs"
source scripts/demo-env.sh
# Wine and the X server go first: the stand-ins' cleanup waits for every
# child of this script, the X server among them.
trap 'stop_all; cleanup' EXIT
# Wine hands ODBC to the host's unixODBC: the connection names its FreeTDS driver.
sed -i '/^\[Connection\]/a OdbcDriver=FreeTDS' "$demo/config/OLNK5_MSSQLCon.ini"
config_win="$(winepath -w "$demo/config")"
mysql_count() {
    mariadb --no-defaults -N -h127.0.0.1 -P"$my_port" -u"$my_user" -p"$my_pass" sklep_demo -e "$1"
}
# WF-MAG's orders, counted through FreeTDS's own client with the integrator's SQL login.
wfmag_orders() {
    printf '[global]\n\ttds version = 7.4\n\tclient charset = UTF-8\n' >"$win/freetds.conf"
    printf 'use WFMAG_DEMO\ngo\nselect count(*) from dbo.ZAMOWIENIE\ngo\nexit\n' |
        FREETDSCONF="$win/freetds.conf" tsql -H 127.0.0.1 -p "$wf_port" -U waproking -P "$wfmag_sql_password" -o q 2>&1 |
        grep -E '^[[:space:]]*[0-9]+[[:space:]]*$' | tail -1 | tr -d '[:space:]'
}
wfmag_sql_password="$(sed -nE 's/^const char \*const kDefaultSqlPassword = "(.*)";$/\1/p' core/erp/TWFMagSQLConnClass.cpp)"
orders_before="$(wfmag_orders)"
[[ -n "$orders_before" ]] || fail "WF-MAG's orders could not be counted"
pending="$(mysql_count "SELECT COUNT(*) FROM st_order o WHERE NOT EXISTS
  (SELECT 1 FROM ol_wfmag_order_ext e WHERE e.order_id = o.id)")"

echo "== olnk5-sync.exe --once all"
OLNK5_WFMAG_PASSWORD=admin wine "$win/bin/olnk5-sync.exe" --config-dir "$config_win" --login ADMIN --once all \
    2>&1 | tr -d '\r' | tee "$win/sync-1.log"
linked="$(mysql_count "SELECT COUNT(*) FROM ol_wfmag_order_ext WHERE wfmag_id_zamowienia > 0")"
locks="$(mysql_count "SELECT COUNT(*) FROM ol_wfmag_order_ext WHERE wfmag_id_zamowienia <= 0")"
grep -q "Przepisano zamówień: $linked" "$win/sync-1.log" || fail "the runner's count differs from the links ($linked)"
[[ "$linked" -gt 0 && "$locks" -eq 0 ]] || fail "orders linked: $linked, lock rows left: $locks"
orders_after="$(wfmag_orders)"
[[ "$orders_after" -eq $((orders_before + linked)) ]] \
    || fail "WF-MAG holds $orders_after orders, expected $orders_before + $linked"
OLNK5_WFMAG_PASSWORD=admin wine "$win/bin/olnk5-sync.exe" --config-dir "$config_win" --login ADMIN --once orders \
    2>&1 | tr -d '\r' | tee "$win/sync-2.log"
again="$(mysql_count "SELECT COUNT(*) FROM ol_wfmag_order_ext")"
[[ "$again" -eq "$linked" ]] || fail "the second pass changed the order links ($linked -> $again)"
grep -q "Przepisano zamówień: 0" "$win/sync-2.log" || fail "the second pass copied orders again"
[[ "$(wfmag_orders)" -eq "$orders_after" ]] || fail "the second pass added orders to WF-MAG"
echo "windows: olnk5-sync.exe copied $linked demo orders into WF-MAG once ($pending shop orders had no link); the second pass copied none"

# Starts a program, signs in as ADMIN, chooses the demo firm when asked and
# waits for the main window, whose screenshot it takes.
shoot_program() { # exe main-window-title-pattern png
    local exe="$1" title="$2" png="$3" pid id=""
    # No remembered login: the sign-in starts in the operator field.
    rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Varnel
    OLNK5_CONFIG_DIR="$config_win" wine "$win/bin/$exe" >"$win/${exe%.exe}.log" 2>&1 &
    pid=$!
    xdotool search --sync --name 'WF-Mag: Logowanie' >/dev/null
    sleep 1
    xdotool type --delay 50 ADMIN
    xdotool key Tab
    xdotool type --delay 50 admin
    xdotool key Return
    for _ in $(seq 1 240); do
        firm="$(xdotool search --onlyvisible --name 'Wybierz firmę' 2>/dev/null | head -1 || true)"
        if [[ -n "$firm" ]]; then
            sleep 1
            # No window manager hands it the keyboard: a click into the
            # list's empty part does; then the list finds a firm by the
            # first letters of its name.
            # The dialog may close under these calls (X's BadWindow then).
            xdotool mousemove --window "$firm" 60 200 click 1 2>/dev/null || true
            sleep 1
            xdotool type --delay 50 Ostrolink 2>/dev/null || true
            xdotool key Return 2>/dev/null || true
            sleep 1
        fi
        id="$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1 || true)"
        [[ -n "$id" ]] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    [[ -n "$id" ]] || { cat "$win/${exe%.exe}.log" >&2; fail "$exe showed no main window"; }
    sleep 5 # the lists fill after the window shows
    xwd -root -silent | convert xwd:- "$png"
    xdotool windowclose "$id" 2>/dev/null || true
    sleep 2
    kill "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    echo "windows: $exe signed in and showed its main window: $png"
}
echo "== client and configurator"
shoot_program olnk5-client.exe 'Ostrolink ST5 - Klient' "$shots/client-main-window.png"
shoot_program olnk5-config.exe 'Konfigurator' "$shots/config-main-window.png"

# ---------------------------------------------------------- test programs
echo "== Windows test programs under Wine"
cd "$win"
# A Polish Windows: the ANSI code page 1250 (Wine takes it from the locale's
# name when its server starts).
wineserver -k 2>/dev/null || true
LC_ALL=pl_PL.UTF-8 LANG=pl_PL.UTF-8 ctest --output-on-failure --timeout 300
