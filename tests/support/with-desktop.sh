#!/bin/sh
# Runs a test inside a private D-Bus session with a real notification server (dunst) on a private
# X display, so that the test meets a real server and never the user's own desktop.
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
here=$(cd "$(dirname "$0")" && pwd)
dbus-run-session -- sh -c '
    here=$1 scratch=$2
    shift 2
    exec 3>"$scratch/display"
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 800x600x24 >/dev/null 2>&1 &
    xvfb=$!
    trap "kill \$xvfb 2>/dev/null; kill \$(cat \"$scratch/dunst.pid\" 2>/dev/null) 2>/dev/null" EXIT
    for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
    DISPLAY=:$(head -n1 "$scratch/display")
    export DISPLAY
    dunst -config "$here/dunstrc" >/dev/null 2>&1 &
    echo $! >"$scratch/dunst.pid"
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null |
            grep -q "boolean true" && break
        sleep 0.1
    done
    "$@"' sh "$here" "$scratch" "$@"
