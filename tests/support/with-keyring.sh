#!/bin/sh
# Runs a test inside a private D-Bus session with its own unlocked gnome-keyring, so that the
# test meets a real Secret Service and never the user's own keyring.
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
# With VANTOREL_TEST_LOCK_KEYRING set, the keyring is locked again before the test starts, as a
# desktop's keyring is until its user unlocks it (here nobody can: no prompter has a display).
# With VANTOREL_TEST_NO_DEFAULT_KEYRING set, the keyring service runs but holds no keyring yet,
# as on a desktop whose user never made one: writing would have the desktop ask for a new one.
dbus-run-session -- sh -c '
    if [ -n "${VANTOREL_TEST_NO_DEFAULT_KEYRING:-}" ]; then
        gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1
    else
        printf "%s" "keyring-of-the-test" |
            gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    fi
    if [ -n "${VANTOREL_TEST_LOCK_KEYRING:-}" ]; then
        dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
            org.freedesktop.Secret.Service.Lock \
            array:objpath:/org/freedesktop/secrets/collection/login >/dev/null
    fi
    exec "$@"' sh "$@"
