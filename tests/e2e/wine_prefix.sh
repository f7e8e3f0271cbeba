#!/bin/sh
# Makes a fresh Wine prefix for the Windows program's tests and keeps its wine server up between
# the runs (start), or stops that server (stop). Everything Wine writes stays under DIR: the
# prefix, a home folder and a temporary folder of its own.
# Usage: wine_prefix.sh start|stop DIR WINE64 WINESERVER
set -eu
action=$1
dir=$2
wine64=$3
wineserver=$4
export WINEPREFIX="$dir/prefix" HOME="$dir/home" TMPDIR="$dir/tmp" WINEDEBUG=-all

stop_server() {
    if [ -d "$WINEPREFIX" ]; then
        "$wineserver" -k </dev/null >/dev/null 2>&1 || true
        "$wineserver" -w </dev/null >/dev/null 2>&1 || true
    fi
}

case $action in
start)
    stop_server
    rm -rf "$dir"
    mkdir -p "$WINEPREFIX" "$HOME" "$TMPDIR"
    # Up for at most ten idle minutes, should the stop never come.
    "$wineserver" -p600 </dev/null >/dev/null 2>&1
    if ! "$wine64" wineboot -i </dev/null >"$dir/wineboot.log" 2>&1; then
        cat "$dir/wineboot.log"
        stop_server
        exit 1
    fi
    ;;
stop)
    stop_server
    ;;
*)
    echo "usage: $0 start|stop DIR WINE64 WINESERVER" >&2
    exit 2
    ;;
esac
