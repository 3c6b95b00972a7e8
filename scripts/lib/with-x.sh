#!/usr/bin/env bash
# Runs a command inside an X server of its own:
#   with-x.sh [--wm] [--dpi N] WIDTHxHEIGHTxDEPTH command [args...]
# Each server gets a display number of its own, so that servers started at
# the same moment, from this suite or another one beside it, never share
# one, nor the files named after it. (xvfb-run's -a looks for a free number
# before its server takes it; two started together could take the same
# number, and the loser's command then ran on the winner's screen.) With
# --wm a small window manager runs on it too (with-wm.sh).
set -euo pipefail

wm=0
server_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --wm) wm=1; shift ;;
        --dpi) server_args+=(-dpi "$2"); shift 2 ;;
        *) break ;;
    esac
done
if [ $# -lt 2 ]; then
    echo "usage: with-x.sh [--wm] [--dpi N] WIDTHxHEIGHTxDEPTH command [args...]" >&2
    exit 2
fi
screen=$1
shift

dir=$(mktemp -d)
server=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT

# A number is ours while we hold its lock (released however this script
# ends) and no server has left its lock file there. The server writes the
# number, and a newline, once it takes connections: on a busy machine that
# may take a while. A server that ends first lost the number to one started
# outside this script, and the next number is tried.
display=200
while :; do
    if [ "$display" -ge 1200 ]; then
        echo "with-x.sh: no free display from 200 to 1199" >&2
        exit 1
    fi
    exec {lock}>"/tmp/.velmorant-x$display.lock"
    if flock -n "$lock" && [ ! -e "/tmp/.X$display-lock" ]; then
        : >"$dir/display"
        Xvfb ":$display" -displayfd 3 -screen 0 "$screen" -nolisten tcp "${server_args[@]}" \
            3>"$dir/display" 2>"$dir/log" &
        server=$!
        until grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null || ! kill -0 "$server" 2>/dev/null; do
            sleep 0.05
        done
        if grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null; then
            break
        fi
        wait "$server" 2>/dev/null || true
        server=
        if ! grep -q 'already active' "$dir/log"; then
            echo "with-x.sh: the X server did not start:" >&2
            cat "$dir/log" >&2
            exit 1
        fi
    fi
    exec {lock}>&-
    display=$((display + 1))
done
DISPLAY=":$display"
export DISPLAY
unset XAUTHORITY

if [ "$wm" = 1 ]; then
    "$(dirname "$0")/with-wm.sh" "$@"
else
    "$@"
fi
