#!/usr/bin/env bash
# Start-up side by side: the application and WebKitGTK's own MiniBrowser open the same page of the local
# test site, in turns, each with fresh data folders. Measured: the time from launch to the page's load
# event (the page reports it to the site) and the memory of the whole process tree (proportional set
# size, summed over the UI, web, network and any other child processes) a few seconds after the load.
# Usage: bench/startup.sh [BUILD_DIR] [RUNS]   (BUILD_DIR defaults to ./build, built RelWithDebInfo)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-$root/build}
runs=${2:-5}
settle=${OSTREL_BENCH_SETTLE:-3}
minibrowser=${MINIBROWSER:-$(ls /usr/lib/*/webkitgtk-6.0/MiniBrowser 2>/dev/null | head -1)}
[ -x "$minibrowser" ] || { echo "MiniBrowser not found (package libwebkitgtk-6.0-4)" >&2; exit 1; }

if [ ! -x "$build/src/app/ostrel" ] || [ ! -x "$build/testsite/ostrel-testsite" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target ostrel ostrel-testsite
fi
source scripts/with-display.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-bench-XXXXXX")
"$build/testsite/ostrel-testsite" "$work/site" >"$work/site.out" &
site=$!
browser=""
cleanup() {
  [ -n "$browser" ] && kill "$browser" 2>/dev/null || true
  kill $site 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 200); do [ "$(grep -c . "$work/site.out" || true)" -ge 2 ] && break; sleep 0.05; done
origin=$(sed -n 1p "$work/site.out")
settings=$(sed -n 2p "$work/site.out")
page="$origin/community/discover"

descendants() {
  local pid=$1
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do descendants "$child"; done
}

# kB of proportional set size over the process tree of $1.
tree_pss() {
  local total=0 kb
  for pid in $(descendants "$1"); do
    kb=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo $total
}

# run NAME COMMAND...: prints "milliseconds-to-load kB-pss process-count"
run() {
  local name=$1
  shift
  local home="$work/$name-home"
  rm -rf "$home"
  mkdir -p "$home"
  local before
  before=$(grep -c '^loaded ' "$work/site.out" || true)
  local start
  start=$(date +%s%N)
  XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" "$@" >/dev/null 2>&1 &
  browser=$!
  local loaded=""
  for _ in $(seq 3000); do
    loaded=$({ grep '^loaded ' "$work/site.out" || true; } | sed -n "$((before + 1))p" | cut -d' ' -f2)
    [ -n "$loaded" ] && break
    sleep 0.01
  done
  [ -n "$loaded" ] || { echo "$name: the page never finished loading" >&2; exit 1; }
  sleep "$settle"
  local pss count
  pss=$(tree_pss "$browser")
  count=$(descendants "$browser" | wc -l)
  kill "$browser" 2>/dev/null || true
  wait "$browser" 2>/dev/null || true
  browser=""
  echo "$(((loaded - start) / 1000000)) $pss $count"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }

: >"$work/ostrel.txt"
: >"$work/mini.txt"
for i in $(seq "$runs"); do
  run ostrel env OSTREL_SETTINGS="$settings" "$build/src/app/ostrel" >>"$work/ostrel.txt"
  run minibrowser "$minibrowser" --ignore-tls-errors "$page" >>"$work/mini.txt"
done

printf '%-12s %8s %10s %10s\n' "" "load ms" "PSS MiB" "processes"
for name in ostrel mini; do
  ms=$(cut -d' ' -f1 "$work/$name.txt" | median)
  kb=$(cut -d' ' -f2 "$work/$name.txt" | median)
  procs=$(cut -d' ' -f3 "$work/$name.txt" | median)
  label=$([ $name = mini ] && echo MiniBrowser || echo ostrel)
  printf '%-12s %8d %10.1f %10d\n' "$label" "$ms" "$(awk -v k="$kb" 'BEGIN {print k / 1024}')" "$procs"
done
o_ms=$(cut -d' ' -f1 "$work/ostrel.txt" | median)
m_ms=$(cut -d' ' -f1 "$work/mini.txt" | median)
o_kb=$(cut -d' ' -f2 "$work/ostrel.txt" | median)
m_kb=$(cut -d' ' -f2 "$work/mini.txt" | median)
printf 'ratio        %8.2f %10.2f   (medians of %d runs each; goal: at most 1.20)\n' \
  "$(awk -v a="$o_ms" -v b="$m_ms" 'BEGIN {print a / b}')" "$(awk -v a="$o_kb" -v b="$m_kb" 'BEGIN {print a / b}')" "$runs"
