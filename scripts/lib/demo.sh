#!/usr/bin/env bash
# Inside the demo's network namespace: the simulated installation in the
# background, the console in the foreground.
set -euo pipefail
build=$1
shift
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
"$build/tests/sim/velmorant-sim" "$root/tests/sim/seed/demo.json" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
sleep 0.5
cd "$build/demo"
"$build/src/client/Velmorant" "$@"
