#!/usr/bin/env bash
# Memory over a session: the window process's proportional set size (the application's own process; the
# web and network processes are listed apart) while windows come and go and while one window navigates.
#   rounds      - beside the first window, 5 rounds of opening 10 windows on the discover page and closing
#                 them with Ctrl+W;
#                 measured a few seconds after each round's last close. Goal: round 5 within 5 % of round 2.
#   navigations - one window loads 200 pages in a row (each load starts the next); measured after the 10th,
#                 the 100th and the 200th (the middle one tells steady growth from caches that fill and
#                 stop). Goal: the 200th within +10 % of the 10th.
# Usage: bench/session-memory.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-$PWD/build}
settle=${OSTREL_BENCH_SETTLE:-4}
source bench/lib.sh

# The PSS in MiB of the application's process alone, and of its web processes.
self_mib() { awk -v k="$(tree_pss "$1" self)" 'BEGIN {printf "%.1f", k / 1024}'; }
web_mib() { awk -v t="$(tree_pss "$1")" -v s="$(tree_pss "$1" self)" 'BEGIN {printf "%.1f", (t - s) / 1024}'; }
web_count() { local n=0 pid; for pid in $(descendants "$1"); do
  [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = WebKitWebProces ] && n=$((n + 1)); done; echo $n; }

windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null || true; }

load_start=$(load_average)
home="$bench_work/home"
before=$(loads)
launch ostrel "$home" "$origin/community/discover"
app=$browser
wait_load "$before" >/dev/null || { echo "the first window never loaded" >&2; exit 1; }
sleep "$settle"
echo "window process after the first window: $(self_mib "$app") MiB (web processes $(web_mib "$app") MiB, $(web_count "$app") of them)"
# The first window stays open through every round: closing an application's last window quits it.
first=$(window_of "$app")
# Closes every window but the first.
close_all() {
  local win
  for win in $(windows_of "$app"); do
    [ "$win" = "$first" ] && continue
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+w
    sleep 0.3
  done
  for _ in $(seq 100); do [ "$(windows_of "$app" | grep -vc "^$first$")" = 0 ] && return 0; sleep 0.1; done
  echo "windows stayed open: $(windows_of "$app" | grep -vc "^$first$")" >&2
}

: >"$bench_work/rounds"
for round in 1 2 3 4 5; do
  before=$(loads)
  for _ in $(seq 10); do
    # A second launch hands the address to the running application, which opens a window for it.
    OSTREL_SETTINGS="$settings" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
      XDG_CONFIG_HOME="$home/config" "$build/src/app/ostrel" "$origin/community/discover" >/dev/null 2>&1
  done
  wait_load $((before + 9)) >/dev/null || { echo "round $round: the windows never loaded" >&2; exit 1; }
  sleep 1
  open=$(self_mib "$app")
  webs=$(web_count "$app")
  close_all
  sleep "$settle"
  echo "$round $open $(self_mib "$app") $webs $(web_count "$app") $(web_mib "$app")" >>"$bench_work/rounds"
done

printf '%-6s %14s %14s %12s %12s %14s\n' round "10 open MiB" "closed MiB" "web procs" "after close" "web MiB after"
while read -r round open closed webs left web; do
  printf '%-6s %14s %14s %12s %12s %14s\n' "$round" "$open" "$closed" "$webs" "$left" "$web"
done <"$bench_work/rounds"
r2=$(awk '$1 == 2 {print $3}' "$bench_work/rounds")
r5=$(awk '$1 == 5 {print $3}' "$bench_work/rounds")
echo "rounds: closed round 5 / round 2 = $(ratio "$r5" "$r2")   (goal: at most 1.05)"

before=$(loads)
launch_nav() {
  OSTREL_SETTINGS="$settings" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_CONFIG_HOME="$home/config" "$build/src/app/ostrel" "$origin/community/messages?hops=200" >/dev/null 2>&1
}
launch_nav
wait_load $((before + 9)) >/dev/null || { echo "the tenth page never loaded" >&2; exit 1; }
tenth=$(self_mib "$app")
wait_load $((before + 99)) 600 >/dev/null || { echo "the 100th page never loaded" >&2; exit 1; }
middle=$(self_mib "$app")
wait_load $((before + 199)) 600 >/dev/null || { echo "the 200th page never loaded" >&2; exit 1; }
last=$(self_mib "$app")
sleep "$settle"
settled=$(self_mib "$app")
echo "navigations: window process $tenth MiB after 10, $middle MiB after 100, $last MiB after 200," \
  "$settled MiB $settle s later (web processes $(web_mib "$app") MiB)"
echo "navigations: 200th / 10th = $(ratio "$last" "$tenth")   (goal: at most 1.10)"
echo "load average $load_start at start, $(load_average) at end; renderer: GTK's choice for $(gl_renderer)"
