#!/bin/sh
# Starts Vantorel on a handful of simulated clients at different speeds, with its settings in a
# temporary folder, so that every page has something to show within a minute. Your own settings
# and history are not touched. Closing the window offers to start it again on the same clients
# and history, to see that it goes on where it stopped.
set -eu
build=${1:-build/default}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display is available: set DISPLAY to an X server (for example one started with Xvfb) to run the demo."
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-demo.XXXXXX")
sim_pid=""
prom_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    [ -n "$prom_pid" ] && kill "$prom_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Four classic clients: three at different speeds, one whose progress stands still for the first
# three minutes (it shows stalled, is told on the desktop and turns the tray icon red, then works
# again); and a BOINC task slot beside them, whose short tasks follow one another.
"$build/tools/simulator/vantorel-simulator" "$work/clients" 5 --speeds 5,9,14,20,2 \
    --accelerate 240 --stall 4 --stall-for 180 --boinc-slots 5 &
sim_pid=$!

mkdir -p "$work/config/Quillmarsh"
{
    printf '[General]\nSampleInterval=5000\nStallTime=1\nMetricsServe=true\n'
    printf 'MetricsAddress=127.0.0.1:9737\n\n[Clients]\n'
    for n in 1 2 3 4; do
        printf 'Demo %s\\Path=%s/clients/client%s/\n' "$n" "$work" "$n"
    done
    printf 'BOINC slot 0\\Path=%s/clients/slots/0/\n' "$work"
    printf 'Demo 1\\Color=%s\nDemo 2\\Color=%s\n' 3381759 16744448
} > "$work/config/Quillmarsh/Vantorel.conf"
# The figures are served at 127.0.0.1:9737; a Prometheus of the demo's own scrapes them where
# one is installed (package prometheus) and its port is free.
if command -v prometheus >/dev/null 2>&1; then
    printf 'global:\n  scrape_interval: 5s\nscrape_configs:\n  - job_name: vantorel\n' > "$work/prometheus.yml"
    printf '    static_configs:\n      - targets: [\047127.0.0.1:9737\047]\n' >> "$work/prometheus.yml"
    prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/prometheus" \
        --web.listen-address=127.0.0.1:9090 --log.level=error >/dev/null 2>&1 &
    prom_pid=$!
    echo "Prometheus of the demo: http://127.0.0.1:9090 (query vantorel_client_progress_ratio)"
fi
sleep 1
while :; do
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" "$build/src/app/vantorel"
    [ -t 0 ] || break
    printf 'Start Vantorel again on the same clients? [y/N] '
    read -r again || break
    case "$again" in [yY]*) ;; *) break ;; esac
done
