#!/usr/bin/env bash
# Start-up side by side: the application and WebKitGTK's own MiniBrowser open the same page of the local
# test site, alternated AB, BA, AB, ... so that neither always runs first. Each pair runs cold (fresh, empty
# data folders) and warm (data folders a previous launch of the same browser filled). Measured: the time
# from launch to the page's load event (the page reports it to the site) and the memory of the whole
# process tree (proportional set size over the UI, web, network and other child processes) a few seconds
# after the load. Reported: min / median / max of each, and the median of the per-pair ratios.
# Usage: bench/startup.sh [BUILD_DIR] [PAIRS]   (BUILD_DIR defaults to ./build, built RelWithDebInfo)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-$PWD/build}
pairs=${2:-6}
settle=${OSTREL_BENCH_SETTLE:-3}
source bench/lib.sh

# run NAME HOME: one launch on the discover page; prints "milliseconds-to-load kB-pss process-count".
run() {
  local name=$1 home=$2 before start loaded pss count
  before=$(loads)
  start=$(date +%s%N)
  launch "$name" "$home" "$origin/community/discover"
  loaded=$(wait_load "$before") || { echo "$name: the page never finished loading" >&2; exit 1; }
  sleep "$settle"
  pss=$(tree_pss "$browser")
  count=$(descendants "$browser" | wc -l)
  finish
  echo "$(((loaded - start) / 1000000)) $pss $count"
}

# Warm folders: one launch of each fills its own.
run ostrel "$bench_work/ostrel-warm" >/dev/null
run mini "$bench_work/mini-warm" >/dev/null

load_start=$(load_average)
: >"$bench_work/results"
for i in $(seq "$pairs"); do
  for kind in cold warm; do
    order="ostrel mini"
    [ $((i % 2)) = 0 ] && order="mini ostrel"
    for name in $order; do
      if [ $kind = cold ]; then home="$bench_work/$name-cold-$i"; else home="$bench_work/$name-warm"; fi
      echo "$i $kind $name $(run "$name" "$home")" >>"$bench_work/results"
      [ $kind = cold ] && rm -rf "$home" 2>/dev/null || true
    done
  done
done
load_end=$(load_average)

column() { awk -v k="$1" -v n="$2" -v c="$3" '$2 == k && $3 == n {print $c}' "$bench_work/results"; }
paired() {
  awk -v k="$1" -v c="$2" '$2 == k {v[$1 " " $3] = $c; seen[$1] = 1}
    END {for (i in seen) if (v[i " mini"] > 0) print v[i " ostrel"] / v[i " mini"]}' "$bench_work/results" | median
}
echo "Start-up to the load event and memory after it, $pairs pairs alternated; min / median / max"
echo "display: $DISPLAY (Xvfb), GL: $(gl_renderer); load average $load_start at start, $load_end at end"
printf '%-6s %-12s %-22s %-22s %s\n' "" "" "load ms" "PSS MiB" processes
for kind in cold warm; do
  for name in ostrel mini; do
    label=$([ $name = mini ] && echo MiniBrowser || echo ostrel)
    printf '%-6s %-12s %-22s %-22s %s\n' "$kind" "$label" "$(column $kind $name 4 | stats | tr ' ' /)" \
      "$(column $kind $name 5 | awk '{printf "%.1f\n", $1 / 1024}' | stats | tr ' ' /)" \
      "$(column $kind $name 6 | median)"
  done
  printf '%-6s %-12s %-22s %-22s\n' "$kind" "paired ratio" "$(paired $kind 4 | xargs printf '%.2f')" \
    "$(paired $kind 5 | xargs printf '%.2f')"
done
echo "goals: load event at most 1.00x MiniBrowser, memory at most 1.10x, cold and warm"
