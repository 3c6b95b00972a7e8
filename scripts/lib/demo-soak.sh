#!/usr/bin/env bash
# Inside the private network namespace and an X server with a window
# manager (see scripts/demo-soak): the demo, a login, page changes every
# 4 s and the two processes' resident memory every 10 s (to within the 2 s
# the loop sleeps).
set -euo pipefail
build=$1
minutes=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out="$build/demo-soak"
bash "$root/scripts/lib/demo.sh" "$build" >"$out/demo.log" 2>&1 &
demo=$!
console=
# The console first: the demo's script then ends velmorant-sim itself.
trap '[ -n "$console" ] && kill "$console" 2>/dev/null; kill $demo 2>/dev/null || true' EXIT

wait_for() { # a command that must come true within 20 s
    for _ in $(seq 100); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    echo "demo-soak: gave up waiting for: $*" >&2
    exit 1
}
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

wait_for xdotool search --name "登录界面"
login=$(xdotool search --name "登录界面" | head -1)
sleep 1
xdotool windowactivate --sync "$login"
# The password field, in the dialog's own coordinates; a remembered
# password is replaced.
xdotool mousemove --window "$login" 296 210 click 1
sleep 0.3
xdotool key ctrl+a BackSpace
xdotool type --delay 50 demo1234
xdotool key Return
wait_for xdotool search --name '^Velmorant$'
console=$(pgrep -P "$demo" -x Velmorant)
sim=$(pgrep -P "$demo" -f velmorant-sim)
sleep 5

# Screen positions on 1920 x 1080 with the main window maximised: the two
# top tabs, and the four pages of system management down the left.
ops=(1035 63)
system=(880 63)
pages=("62 105" "62 158" "62 210" "62 262")
click() { xdotool mousemove "$1" "$2" click 1; }

# The first wall of the operation page's tree chosen once, so that its
# windows show previews on the wall panel too.
click "${ops[@]}"
sleep 3
xdotool mousemove 138 270 click --repeat 2 1
sleep 2

echo "seconds,console_kb,sim_kb" >"$out/rss.csv"
start=$(date +%s)
tick=0
returns=0
next_sample=0
next_shot=30
while :; do
    now=$(($(date +%s) - start))
    [ "$now" -ge $((minutes * 60)) ] && break
    if [ "$now" -ge "$next_sample" ]; then
        echo "$now,$(rss_kb "$console"),$(rss_kb "$sim")" >>"$out/rss.csv"
        next_sample=$((next_sample + 10))
    fi
    # Every 4 s: the operation page, system management, one of its pages.
    if [ $((tick % 2)) -eq 0 ]; then
        step=$((tick / 2))
        case $((step % 3)) in
        0) click "${ops[@]}"; returns=$((returns + 1)) ;;
        1) click "${system[@]}" ;;
        2) read -r x y <<<"${pages[$(((step / 3) % 4))]}"; click "$x" "$y" ;;
        esac
    fi
    # A look at the operation page now and then, 2 s after it was shown.
    if [ "$now" -ge "$next_shot" ] && [ $((tick % 6)) -eq 1 ]; then
        import -window root "$out/screen-$((now / 60))min.png"
        next_shot=$((next_shot + 300))
    fi
    tick=$((tick + 1))
    sleep 2
done
echo "$((($(date +%s) - start))),$(rss_kb "$console"),$(rss_kb "$sim")" >>"$out/rss.csv"
kill -0 "$console" 2>/dev/null || echo "demo-soak: the console has ended" >&2

# One row a minute, then each curve's least-squares slope after its first minute.
awk -F, -v returns="$returns" '
NR == 1 { next }
{ t = $1 / 60; c = $2 / 1024; s = $3 / 1024
  if (t >= row) { printf "%6.1f min  console %7.1f MB  velmorant-sim %7.1f MB\n", t, c, s; row = int(t) + 1 }
  if (t >= 1) { n++; st += t; sc += c; ss += s; stt += t * t; stc += t * c; sts += t * s } }
END {
  d = n * stt - st * st
  printf "returns to the operation page: %d\n", returns
  if (n > 1 && d > 0)
    printf "slope after the first minute: console %.2f MB/min, velmorant-sim %.2f MB/min\n",
           (n * stc - st * sc) / d, (n * sts - st * ss) / d
}' "$out/rss.csv" | tee "$out/summary.txt"
