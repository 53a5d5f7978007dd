#!/bin/sh
# Runs a test inside a small private network of its own: two SMB servers in network namespaces,
# each with nmbd (the old browse service) and smbd speaking NT1, all on one bridge, and the test
# in a third namespace on the same bridge. The browse service cannot bind on loopback, so this is
# the only way to meet a real browse master here. Where namespaces cannot be made (no root, a
# container without the right), the test runs without them and says it skipped.
set -u
test_binary=$1
shift
id=vt$$
scratch=$(mktemp -d)
bridge=${id}br
client=${id}c
subnet=10.77.0

cleanup() {
    for pidfile in "$scratch"/*/pid/*.pid; do
        [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
    done
    sleep 0.5
    for ns in ${id}s1 ${id}s2 "$client" "$bridge"; do
        ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap cleanup EXIT


. "$(dirname "$0")/netns-hosts.sh"
if ! make_bridge; then
    VANTOREL_BROWSE_SKIP="network namespaces cannot be made here" exec "$test_binary" "$@"
fi

start_server() { # namespace address netbios-name master
    dir=$scratch/$3
    mkdir -p "$dir/private" "$dir/lock" "$dir/state" "$dir/cache" "$dir/pid" "$dir/nmbd" \
        "$dir/share/seti"
    chmod 755 "$scratch" "$dir" "$dir/share" "$dir/share/seti"
    cat >"$dir/smb.conf" <<CONF
[global]
workgroup = VTESTGRP
netbios name = $3
interfaces = v$1
bind interfaces only = yes
server min protocol = NT1
local master = yes
preferred master = $4
os level = 65
domain master = no
map to guest = Bad User
guest account = nobody
server role = standalone server
private dir = $dir/private
lock directory = $dir/lock
state directory = $dir/state
cache directory = $dir/cache
pid directory = $dir/pid
ncalrpc dir = $dir/state/ncalrpc
# The socket nmbd hands stray replies through is a path, shared across namespaces: left at its
# default, the second nmbd to start can find it taken and exit, and the test waits for ever for a
# server nobody announces.
nmbd:socket dir = $dir/nmbd
log file = $dir/log.%m
load printers = no
[files]
path = $dir/share
guest ok = yes
read only = yes
[admin\$]
path = $dir/share
guest ok = yes
CONF
    ip netns exec "$1" nmbd -F -s "$dir/smb.conf" >"$dir/nmbd.out" 2>&1 &
    ip netns exec "$1" smbd -F -s "$dir/smb.conf" >"$dir/smbd.out" 2>&1 &
}

add_host ${id}s1 10.77.0.1
add_host ${id}s2 10.77.0.2
add_host "$client" 10.77.0.3
start_server ${id}s1 10.77.0.1 VTSRVONE yes
start_server ${id}s2 10.77.0.2 VTSRVTWO no

VANTOREL_BROWSE_SERVERS="VTSRVONE VTSRVTWO" ip netns exec "$client" "$test_binary" "$@"
