# Sourced by the with-*-network.sh scripts: hosts in network namespaces of the test's own on one
# bridge, which lives in a namespace of its own with no way out. Set $bridge (the bridge's
# namespace) and $subnet (the first three parts of a /24) before calling.

# The bridge's namespace and its bridge; false when namespaces cannot be made here.
make_bridge() {
    ip netns add "$bridge" 2>/dev/null || return 1
    ip netns exec "$bridge" ip link add br0 type bridge
    ip netns exec "$bridge" ip link set br0 up
}

# One namespace per host: a veth pair, one end in the host, the other on the bridge.
add_host() { # name address
    ip netns add "$1"
    ip link add "v$1" type veth peer name "b$1"
    ip link set "v$1" netns "$1"
    ip link set "b$1" netns "$bridge"
    ip netns exec "$bridge" ip link set "b$1" master br0 up
    ip netns exec "$1" ip addr add "$2/24" brd "$subnet.255" dev "v$1"
    ip netns exec "$1" ip link set "v$1" up
    ip netns exec "$1" ip link set lo up
}
