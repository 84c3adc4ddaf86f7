#!/usr/bin/env bash
# Builds the Debian package build/olnk5_<version>_amd64.deb from the build tree:
# the programs are built (unless --no-build), installed with their files into a
# staging folder and packed with dpkg-deb; shared-library dependencies come from
# dpkg-shlibdeps, the plugins and drivers loaded at run time are named below.
# Usage: package.sh [--no-build] [build-folder]   (default: build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_first=1
if [ "${1:-}" = "--no-build" ]; then build_first=0; shift; fi
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd || echo "${1:-$root/build}")

if [ "$build_first" = 1 ]; then
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target olnk5-client olnk5-config olnk5-sync
fi
for p in olnk5-client olnk5-config olnk5-sync; do
  [ -x "$build/bin/$p" ] || { echo "package.sh: $build/bin/$p is missing (build it first)" >&2; exit 1; }
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
arch=$(dpkg --print-architecture)
name=olnk5
work="$build/package"
stage="$work/root"
rm -rf "$work"
mkdir -p "$stage/DEBIAN"

DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip --component olnk5 >/dev/null
# Files of the service's settings in /etc are the administrator's (conffiles).
conffiles=$(cd "$stage" && find etc -type f | sort | sed 's#^#/#')

doc="$stage/usr/share/doc/$name"
mkdir -p "$doc"
install -m 0644 "$root/dist/debian/copyright" "$doc/copyright"
maintainer=${OLNK5_MAINTAINER:-Varnel <ostrolink@varnel.invalid>}
stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
printf '%s (%s) stable; urgency=medium\n\n  * Ostrolink ST5 %s.\n\n -- %s  %s\n' "$name" "$version" "$version" \
  "$maintainer" "$(LC_ALL=C date -R -u -d "@$stamp")" | gzip -9n >"$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz"

# Shared libraries the programs link against.
shlib="$work/shlibdeps"
mkdir -p "$shlib/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$shlib/debian/control"
linked=$(cd "$shlib" && dpkg-shlibdeps -O "$stage"/usr/bin/* 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
# Loaded at run time, invisible to dpkg-shlibdeps: the Qt SQL drivers, the
# FreeTDS ODBC driver and its registration tool, the SVG plugins, the web
# engine's helper process; adduser makes the service user where systemd-sysusers is missing.
depends=$linked
for p in libqt6sql6-mysql libqt6sql6-odbc tdsodbc odbcinst libqt6svg6 libqt6webenginecore6-bin adduser; do
  grep -qE "(^|, )$p( |,|$)" <<<"$depends" || depends="$depends, $p"
done

installed_size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat >"$stage/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Recommends: qt6-wayland
Section: misc
Priority: optional
Description: Ostrolink ST5 - SOTE shop and WF-MAG integration
 Keeps a SOTE 5 on-line shop (MySQL database, SOAP web API, admin panel)
 and a WF-MAG warehouse and invoicing database (Microsoft SQL Server) in
 step: prices, stock and product data from WF-MAG to the shop, shop orders
 into WF-MAG and their statuses back to the shop.
 .
 The package holds the operator's program olnk5-client, the configurator
 olnk5-config and the headless synchronisation olnk5-sync with its systemd
 service (olnk5-sync.service, settings in /etc/olnk5).
CONTROL
printf '%s\n' "$conffiles" >"$stage/DEBIAN/conffiles"
for script in postinst prerm postrm; do
  install -m 0755 "$root/dist/debian/$script" "$stage/DEBIAN/$script"
done
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$stage/DEBIAN/md5sums" "$stage/DEBIAN/control" "$stage/DEBIAN/conffiles"

deb="$build/${name}_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
