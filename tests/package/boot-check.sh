#!/usr/bin/env bash
# The package installed with apt-get into a throw-away root (an overlay over
# this machine's own system, so nothing is downloaded and nothing of the
# machine changes) and its unit started there by a systemd of its own (PID 1
# of a new PID namespace), against the stand-ins on loopback: the service
# reports ready as user olnk5 under the unit's hardening, its lines reach the
# journal, a hung service is killed by the watchdog and restarted, and a stop
# ends it cleanly. Skipped (77) where the machine allows no such root.
source "$(dirname "$0")/common.sh"
work=${2:?work folder}
mariadb_dir=${3:?test MariaDB folder}

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root"
[ -x /lib/systemd/systemd ] || skip "no systemd on this machine"
command -v unshare >/dev/null && command -v nsenter >/dev/null || skip "no unshare/nsenter"
rm -rf "$work"
mkdir -p "$work/probe/u" "$work/probe/w" "$work/probe/m"
unshare -m --propagation private mount -t overlay overlay \
  -o "lowerdir=/,upperdir=$work/probe/u,workdir=$work/probe/w" "$work/probe/m" 2>/dev/null ||
  skip "no overlay mounts in a mount namespace"

boot_pid=
init=
cleanup() {
  # unshare and a PID 1 ignore SIGTERM: the namespace ends with its PID 1,
  # killed outright (unshare --kill-child does the same should unshare go first).
  [ -z "$init" ] || kill -KILL "$init" 2>/dev/null || true
  [ -z "$boot_pid" ] || { kill -KILL "$boot_pid" 2>/dev/null || true; wait "$boot_pid" 2>/dev/null || true; }
  stop_standins
  [ "$failures" -ne 0 ] || rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/standins.sh"

root="$work/m"
cat >"$work/boot.sh" <<BOOT
set -e
mkdir -p "$work/u" "$work/w" "$root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/u,workdir=$work/w" "$root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/run"
cp "$deb" "$root/tmp/olnk5.deb"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends -o Debug::NoLocking=1 \
  /tmp/olnk5.deb >"$work/apt.log" 2>&1
# The administrator's part.
sed -i "s/^HostName=.*/HostName=127.0.0.1,$wf_port/; s/^DBName=.*/DBName=WFMAG_DEMO/" "$root/etc/olnk5/OLNK5_MSSQLCon.ini"
sed -i "s/^OLNK5_WFMAG_LOGIN=.*/OLNK5_WFMAG_LOGIN=ADMIN/; s/^OLNK5_WFMAG_PASSWORD=.*/OLNK5_WFMAG_PASSWORD=admin/" \
  "$root/etc/olnk5/olnk5-sync.env"
chroot "$root" systemctl enable olnk5-sync.service >/dev/null 2>&1
# A short watchdog and restart delay, so that the check need not wait minutes.
mkdir -p "$root/etc/systemd/system/olnk5-sync.service.d"
printf '[Service]\nWatchdogSec=4s\nRestartSec=1s\n' >"$root/etc/systemd/system/olnk5-sync.service.d/check.conf"
printf '[Unit]\nDescription=olnk5 package check\nRequires=olnk5-sync.service\nAfter=olnk5-sync.service\n' \
  >"$root/etc/systemd/system/olnk5-check.target"
umount "$root/run" "$root/tmp"
exec chroot "$root" /usr/bin/env -i container=olnk5-check /lib/systemd/systemd --system --unit=olnk5-check.target
BOOT
unshare -m -p -f --kill-child --propagation private bash "$work/boot.sh" >"$work/boot.log" 2>&1 &
boot_pid=$!

in_root() { nsenter -t "$init" -m -p -r --wd=/ "$@"; }
for _ in $(seq 1 600); do
  init=$(pgrep -P "$boot_pid" -x systemd || true)
  [ -n "$init" ] && in_root systemctl is-active --quiet olnk5-sync.service 2>/dev/null && break
  kill -0 "$boot_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$init" ] || ! in_root systemctl is-active --quiet olnk5-sync.service; then
  cat "$work/boot.log" "$work/apt.log" >&2 2>/dev/null || true
  [ -z "$init" ] || in_root journalctl --no-pager -n 30 >&2 || true
  fail "olnk5-sync.service did not become active"
  finish
fi
show() { in_root systemctl show olnk5-sync.service -p "$1" --value; }

[ "$(show StatusText)" = "Synchronizacja w tle uruchomiona." ] || fail "status: $(show StatusText)"
main=$(show MainPID)
[ "$(in_root ps -o user= -p "$main" | tr -d ' ')" = "olnk5" ] || fail "not running as olnk5"
in_root journalctl -u olnk5-sync.service --no-pager | grep -q 'olnk5-sync\[[0-9]*\]: Synchronizacja w tle uruchomiona' ||
  fail "the service's line is not in the journal"
[ "$(in_root stat -c '%a %U:%G' /etc/olnk5/OLNK5_MSSQLCon.ini)" = "640 root:olnk5" ] || fail "connection file owner/mode"

# Hung: the watchdog kills it and systemd starts it again.
in_root kill -STOP "$main"
for _ in $(seq 1 300); do [ "$(show NRestarts)" -ge 1 ] && in_root systemctl is-active --quiet olnk5-sync.service && break; sleep 0.1; done
[ "$(show NRestarts)" -ge 1 ] || fail "not restarted after hanging"
in_root journalctl -u olnk5-sync.service --no-pager | grep -q "Failed with result 'watchdog'" || fail "no watchdog kill"
in_root systemctl is-active --quiet olnk5-sync.service || fail "not active again after the restart"

# Stopped: ends cleanly.
in_root systemctl stop olnk5-sync.service
[ "$(show Result)" = "success" ] && [ "$(show ExecMainStatus)" = "0" ] || fail "stop: $(show Result) $(show ExecMainStatus)"

in_root journalctl -u olnk5-sync.service --no-pager | tail -12
finish
