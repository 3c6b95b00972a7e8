#!/usr/bin/env bash
# Runs inside a fresh network namespace: builds its links, then the command.
set -euo pipefail
ip link set lo up
ip link add vm-a0 type veth peer name vm-b0
ip link add vm-a1 type veth peer name vm-b1
ip addr add 198.51.100.1/25 dev vm-a0
ip addr add 198.51.100.2/25 dev vm-b0
ip addr add 198.51.100.129/25 dev vm-a1
ip addr add 198.51.100.130/25 dev vm-b1
for l in vm-a0 vm-b0 vm-a1 vm-b1; do ip link set "$l" up; done
# Limited broadcast and SSDP multicast leave through the first pair.
ip route add 255.255.255.255/32 dev vm-a0 2>/dev/null || true
ip route add 239.0.0.0/8 dev vm-a0 2>/dev/null || true
export VELMORANT_NETNS=1
exec "$@"
