#!/usr/bin/env bash
# Inside an X server (with-x.sh, or one the caller gives in DISPLAY): starts
# a small window manager, so that a maximised window takes the screen's size,
# then runs the command.
set -euo pipefail
log=$(mktemp)
openbox --sm-disable >"$log" 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; rm -f "$log"' EXIT
# The window manager takes the screen before the first window maps. On a
# busy machine it may take a while to start; a manager that ends first, or
# is not there after ten minutes, stops the run, since the command's windows
# would not be managed.
waited=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if ! kill -0 "$wm" 2>/dev/null; then
        echo "with-wm.sh: the window manager ended before it took the screen:" >&2
        cat "$log" >&2
        exit 1
    fi
    if [ "$waited" -ge 6000 ]; then
        echo "with-wm.sh: the window manager did not take the screen in ten minutes" >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
"$@"
