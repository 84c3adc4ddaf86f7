#!/usr/bin/env bash
# Runs a program on a private virtual X server (Xvfb) with a real window
# manager (openbox), as on a desktop: windows are framed, stacked and focused
# by the window manager. Usage: run-under-wm.sh PROGRAM [ARGUMENTS...]
# The program gets DISPLAY, QT_QPA_PLATFORM=xcb and OLNK5_TEST_WM=openbox.
# Without Xvfb or openbox the program runs offscreen with OLNK5_TEST_WM unset
# and OLNK5_TEST_NO_WM saying why (tests skip what needs the window manager),
# or, with OLNK5_WM_REQUIRED=1, the script fails.
set -u

fallback() {
    if [ "${OLNK5_WM_REQUIRED:-0}" = 1 ]; then
        echo "run-under-wm: $1" >&2
        exit 1
    fi
    echo "run-under-wm: $1; running offscreen" >&2
    export OLNK5_TEST_NO_WM="$1"
    unset OLNK5_TEST_WM
    QT_QPA_PLATFORM=offscreen exec "$@"
}

for tool in Xvfb openbox xprop; do
    command -v "$tool" >/dev/null 2>&1 || fallback "$tool is not installed" "$@"
done

work=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display and writes its number to the file.
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    msg="the virtual X server did not start ($(tail -n 1 "$work/xvfb.log" 2>/dev/null))"
    cleanup
    trap - EXIT
    fallback "$msg" "$@"
fi
export DISPLAY=":$(head -n 1 "$work/display" | tr -d '[:space:]')"

HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is up once it announces itself on the root window.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    msg="the window manager did not start ($(tail -n 1 "$work/openbox.log" 2>/dev/null))"
    cleanup
    trap - EXIT
    unset DISPLAY
    fallback "$msg" "$@"
fi

export QT_QPA_PLATFORM=xcb
export OLNK5_TEST_WM=openbox
# Under the sanitizers: on a real X server Qt talks to the session bus through
# libdbus, whose buffers live until exit (suppressed by library name); the
# fast unwinder loses the library in their stacks, so the full one is used.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
fi
unset OLNK5_TEST_NO_WM
"$@"
rc=$?
exit $rc
