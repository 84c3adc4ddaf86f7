#!/usr/bin/env bash
# systemd-analyze verify over the package's unit, inside a root made of this
# machine's units and the unpacked package (so that the unit's program is the
# one the package installs). Any remark about the unit fails the check.
source "$(dirname "$0")/common.sh"
root=${2:?work folder}/root
rm -rf "$root"
mkdir -p "$root/lib/systemd/system" "$root/etc/systemd/system"
cp -a /lib/systemd/system/. "$root/lib/systemd/system/"
dpkg-deb -x "$deb" "$root"
out=$(systemd-analyze verify --root="$root" olnk5-sync.service 2>&1) || fail "systemd-analyze verify failed"
echo "$out"
! grep -q 'olnk5' <<<"$out" || fail "remarks about the unit"
# The hardening does not take away what the service needs.
unit="$root/lib/systemd/system/olnk5-sync.service"
for line in ProtectSystem=strict StateDirectory=olnk5 LogsDirectory=olnk5 PrivateTmp=yes NoNewPrivileges=yes \
  ProtectHome=yes User=olnk5; do
  grep -qx "$line" "$unit" || fail "unit lacks $line"
done

# The service user and its folders, made inside that root the way the
# package's installation makes them.
mkdir -p "$root/etc"
touch "$root/etc/passwd" "$root/etc/group" "$root/etc/shadow" "$root/etc/gshadow"
systemd-sysusers --root="$root" "$root/usr/lib/sysusers.d/olnk5.conf" || fail "systemd-sysusers"
entry=$(grep '^olnk5:' "$root/etc/passwd" || true)
[ "$(cut -d: -f6,7 <<<"$entry")" = "/var/lib/olnk5:/usr/sbin/nologin" ] || fail "user: $entry"
uid=$(cut -d: -f3 <<<"$entry")
[ -n "$uid" ] && [ "$uid" -lt 1000 ] || fail "not a system user: $entry"
systemd-tmpfiles --root="$root" --create "$root/usr/lib/tmpfiles.d/olnk5.conf" || fail "systemd-tmpfiles"
for d in /var/lib/olnk5 /var/log/olnk5; do
  [ "$(stat -c '%a %u' "$root$d" 2>/dev/null)" = "750 $uid" ] || fail "$d: $(stat -c '%a %u' "$root$d" 2>&1)"
done
rm -rf "$root"
finish
