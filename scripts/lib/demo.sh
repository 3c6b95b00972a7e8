#!/usr/bin/env bash
# Inside the demo's network namespace: the simulated installation in the
# background, the console in the foreground, working in build-run/demo with
# its own configuration folder there (the remembered-password key and the
# device-only access code), so the demo never touches the user's own.
set -euo pipefail
build=$1
shift
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# The console searches for devices by broadcast: never on the host's network.
if [ "${VELMORANT_NETNS:-}" != 1 ]; then
    echo "No private network namespace could be made here; the demo does not run without one." >&2
    exit 1
fi
"$build/tests/sim/velmorant-sim" "$root/tests/sim/seed/demo.json" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
# The login dialog points at the data server: wait until it listens.
for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/8200) 2>/dev/null && break
    kill -0 $sim 2>/dev/null || { echo "velmorant-sim did not start" >&2; exit 1; }
    sleep 0.1
done
export XDG_CONFIG_HOME="$build/demo/config"
cd "$build/demo"
"$build/src/client/Velmorant" "$@"
