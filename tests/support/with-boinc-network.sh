#!/bin/sh
# Runs a test inside a small private network of its own: ten real BOINC clients, each in a
# network namespace of its own on one bridge, and the test in another namespace on the same
# bridge, whose only networks are that bridge and its own loopback. A scan of "the local
# network" from there reaches the test's clients and nothing else. Where namespaces cannot be
# made (no root, a container without the right), or no BOINC client is installed, the test runs
# without them and says it skipped.
#   client 1  asks remote computers for a password
#   client 2  answers on BOINC's port and on a second port of its own
#   client 10 takes connections from the computers its remote_hosts.cfg names only, not ours
set -u
test_binary=$1
shift
id=vb$$
scratch=$(mktemp -d)
bridge=${id}br
host=${id}h
subnet=10.79.0

cleanup() {
    for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^$id"); do
        ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

if ! command -v boinc >/dev/null 2>&1; then
    VANTOREL_SCAN_SKIP="no BOINC client is installed" exec "$test_binary" "$@"
fi
. "$(dirname "$0")/netns-hosts.sh"
if ! make_bridge; then
    VANTOREL_SCAN_SKIP="network namespaces cannot be made here" exec "$test_binary" "$@"
fi

start_client() { # namespace port options...
    ns=$1
    port=$2
    shift 2
    dir=$scratch/$ns-$port
    mkdir -p "$dir"
    ip netns exec "$ns" setsid boinc --dir "$dir" --gui_rpc_port "$port" --no_info_fetch \
        --skip_cpu_benchmarks --no_gpus --redirectio --unsigned_apps_ok "$@" \
        </dev/null >"$dir/client.out" 2>&1 &
}

add_host "$host" "$subnet.1"
expected=""
for n in 1 2 3 4 5 6 7 8 9 10; do
    ns=${id}c$n
    address=$subnet.$((10 + n))
    add_host "$ns" "$address"
    case $n in
    1)
        mkdir -p "$scratch/$ns-31416"
        printf 'secret-of-the-test\n' >"$scratch/$ns-31416/gui_rpc_auth.cfg"
        start_client "$ns" 31416 --allow_remote_gui_rpc ;;
    2)
        start_client "$ns" 31416 --allow_remote_gui_rpc
        start_client "$ns" 31500 --allow_remote_gui_rpc
        expected="$expected $address:31500" ;;
    10)
        mkdir -p "$scratch/$ns-31416"
        printf '%s.250\n' "$subnet" >"$scratch/$ns-31416/remote_hosts.cfg"
        start_client "$ns" 31416 ;;
    *)
        start_client "$ns" 31416 --allow_remote_gui_rpc ;;
    esac
    expected="$expected $address:31416"
done

# Every client takes connections before the test starts.
for n in 1 2 3 4 5 6 7 8 9 10; do
    for try in $(seq 1 100); do
        ip netns exec "${id}c$n" ss -ltn 2>/dev/null | grep -q ':31416 ' && break
        sleep 0.1
    done
done
for try in $(seq 1 100); do
    ip netns exec "${id}c2" ss -ltn 2>/dev/null | grep -q ':31500 ' && break
    sleep 0.1
done

VANTOREL_SCAN_CLIENTS="${expected# }" VANTOREL_SCAN_PORT=31500 \
    ip netns exec "$host" "$test_binary" "$@"
