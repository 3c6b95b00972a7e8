#!/usr/bin/env bash
# Inside an X server (xvfb-run): starts a small window manager, so that a
# maximised window takes the screen's size, then runs the command.
set -euo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT
# The window manager takes the screen before the first window maps; on a
# busy machine it may take a while to start.
for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
"$@"
