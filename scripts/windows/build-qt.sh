#!/usr/bin/env bash
# Qt 6 for 64-bit Windows, cross-built here with MinGW-w64 from Debian's own
# source packages: qtbase (Core, Gui, Widgets, Network with Schannel, Sql with
# the ODBC driver, Xml, Test, Concurrent; its bundled zlib, libpng, libjpeg,
# FreeType, HarfBuzz, PCRE2, double-conversion), MariaDB Connector/C and Qt's
# MySQL driver built against it.
#
# Installs into $OLNK5_WIN_QT_CACHE (default /var/cache/olnk5-win) under
# qt-<hash of this script>, so a changed recipe builds anew and an unchanged one
# is reused. Prints the install folder as its last line. The long compile runs
# at the lowest priority: the machine is shared.
#   OLNK5_WIN_JOBS   parallel compile jobs (default: number of cores)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"

cache_root="${OLNK5_WIN_QT_CACHE:-/var/cache/olnk5-win}"
recipe_hash="$(bash "$here/qt-prefix.sh" --hash)"
prefix="$cache_root/qt-$recipe_hash"
if [[ -f "$prefix/.complete" ]]; then
    echo "windows: Qt for Windows is ready in $prefix"
    echo "$prefix"
    exit 0
fi

bash "$here/packages.sh"
jobs="${OLNK5_WIN_JOBS:-$(nproc)}"
qt_version=6.4.2
mariadb_version=10.11
work="$cache_root/work-$recipe_hash"
mkdir -p "$work"
cd "$work"

# Debian's source packages, fetched with a sources file and package lists of
# our own: the machine's apt set-up stays untouched.
mkdir -p apt/lists/partial
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
echo "deb-src http://deb.debian.org/debian $suite main" > apt/sources.list
apt_opts=(-o Dir::Etc::sourcelist="$work/apt/sources.list" -o Dir::Etc::sourceparts=/dev/null
          -o Dir::State::Lists="$work/apt/lists" -o APT::Sandbox::User=root)
if ! ls qt6-base_*.orig.tar.xz >/dev/null 2>&1 || ! ls mariadb_*.orig.tar.gz >/dev/null 2>&1; then
    apt-get "${apt_opts[@]}" update -qq
    apt-get "${apt_opts[@]}" source --download-only qt6-base mariadb
fi
if [[ ! -d qtbase-src ]]; then
    rm -rf qtbase-everywhere-src-*
    tar xf qt6-base_*.orig.tar.xz
    mv qtbase-everywhere-src-* qtbase-src
fi
if [[ ! -d libmariadb-src ]]; then
    rm -rf mariadb-*/
    tar xzf mariadb_*.orig.tar.gz --wildcards 'mariadb-*/libmariadb/*'
    mv mariadb-*/libmariadb libmariadb-src
    rm -rf mariadb-*/
fi

# The tablet headers are stripped from Debian's tarball; Wine's are the same
# interface and need only Wine's A/W naming macros.
wintab="qtbase-src/src/3rdparty/wintab"
if [[ ! -f "$wintab/wintab.h" ]]; then
    mkdir -p "$wintab"
    cp /usr/include/wine/wine/windows/wintab.h "$wintab/wine_wintab.h"
    cp /usr/include/wine/wine/windows/pktdef.h "$wintab/pktdef.h"
    cat > "$wintab/wintab.h" <<'HDR'
#pragma once
#include <windows.h>
#ifndef WINELIB_NAME_AW
#  ifdef UNICODE
#    define WINELIB_NAME_AW(name) name##W
#  else
#    define WINELIB_NAME_AW(name) name##A
#  endif
#  define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#endif
#include "wine_wintab.h"
/* The calling convention of the tablet functions, as in the tablet SDK's own header. */
#ifndef API
#  define API WINAPI
#endif
HDR
fi

toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
export CCACHE_DISABLE=1   # a one-off build: keep it out of the shared cache

# MariaDB Connector/C (TLS through Schannel, its own zlib, the dialog plugin built in).
if [[ ! -f "$prefix/bin/libmariadb.dll" ]]; then
    nice -n 19 cmake -S libmariadb-src -B build-mariadb -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DINSTALL_BINDIR=bin -DINSTALL_LIBDIR=lib \
        -DINSTALL_INCLUDEDIR=include/mariadb -DINSTALL_PLUGINDIR=lib/mariadb/plugin \
        -DWITH_SSL=SCHANNEL -DWITH_EXTERNAL_ZLIB=OFF -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF \
        -DWITH_MSI=OFF -DCLIENT_PLUGIN_DIALOG=STATIC -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF \
        -DCLIENT_PLUGIN_REMOTE_IO=OFF
    nice -n 19 cmake --build build-mariadb -j"$jobs"
    cmake --install build-mariadb
    # Connector/C installs its DLL beside the import library.
    if [[ ! -f "$prefix/bin/libmariadb.dll" ]]; then
        mkdir -p "$prefix/bin"
        cp "$(find "$prefix" -name libmariadb.dll -print -quit)" "$prefix/bin/"
    fi
fi
# Connector/C names its import library liblibmariadb.dll.a.
mysql_lib="$(find "$prefix/lib" -name '*mariadb.dll.a' -print -quit)"
[[ -n "$mysql_lib" ]] || { echo "windows: the import library of MariaDB Connector/C is missing" >&2; exit 1; }

# qtbase: Debian's host Qt (moc, rcc, uic) does the code generation.
nice -n 19 cmake -S qtbase-src -B build-qtbase -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_schannel=ON -DFEATURE_openssl=OFF \
    -DFEATURE_sql_odbc=ON -DFEATURE_sql_mysql=ON -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_psql=OFF \
    -DMySQL_INCLUDE_DIR="$prefix/include/mariadb" -DMySQL_LIBRARY="$mysql_lib" \
    -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF \
    -DFEATURE_glib=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF \
    -DFEATURE_sql=ON -DFEATURE_testlib=ON -DFEATURE_concurrent=ON -DFEATURE_xml=ON \
    -DFEATURE_network=ON -DFEATURE_widgets=ON -DFEATURE_tuiotouch=OFF
nice -n 19 cmake --build build-qtbase -j"$jobs"
cmake --install build-qtbase

# The Connector/C DLL travels with the MySQL driver.
cp "$prefix/bin/libmariadb.dll" "$prefix/plugins/sqldrivers/" 2>/dev/null || true
for f in qsqlodbc qsqlmysql; do
    [[ -f "$prefix/plugins/sqldrivers/$f.dll" ]] || { echo "windows: $f.dll was not built" >&2; exit 1; }
done
[[ -f "$prefix/plugins/tls/qschannelbackend.dll" ]] || { echo "windows: the Schannel TLS plugin was not built" >&2; exit 1; }
touch "$prefix/.complete"
rm -rf "$work/build-qtbase" "$work/build-mariadb"
echo "windows: Qt for Windows is ready in $prefix"
echo "$prefix"
