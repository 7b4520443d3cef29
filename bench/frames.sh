#!/usr/bin/env bash
# Drawing cost side by side: CPU time of the window process (all its threads, the GL rasteriser's
# included) per frame-causing step, for the application and WebKitGTK's MiniBrowser on the same page and
# display, the two alternated (AB, BA, ...) in one run:
#   resize  - the window alternates between 1360x860 and 1320x830, one step every 100 ms;
#   hover   - the pointer moves between two controls of the chrome (two sidebar rows here, MiniBrowser's
#             back and reload buttons), one move every 100 ms;
#   stream  - the page appends 30 pieces of an answer a second (the AI page streaming a reply); the
#             window's CPU per second of streaming, in milliseconds (1000 = one core).
# Idle CPU over the same time is measured first and subtracted from resize and hover.
# Usage: bench/frames.sh [BUILD_DIR] [ROUNDS]
# OSTREL_FRAMES_VARIANTS="auto cairo gl" also runs the application with GSK_RENDERER forced to each.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-$PWD/build}
rounds=${2:-3}
steps=${OSTREL_FRAMES_STEPS:-30}
variants=${OSTREL_FRAMES_VARIANTS:-auto}
source bench/lib.sh

# measure NAME VARIANT: one launch on the discover page (resize and hover), one on the streaming page.
measure() {
  local name=$1 variant=$2 home="$bench_work/$1-$2-home" before win start idle used i
  local env_renderer=""
  [ "$variant" != auto ] && [ "$variant" != default ] && env_renderer="GSK_RENDERER=$variant"
  local saved_o=${OSTREL_BENCH_ENV:-} saved_m=${MINIBROWSER_BENCH_ENV:-}
  OSTREL_BENCH_ENV="$saved_o $env_renderer" MINIBROWSER_BENCH_ENV="$saved_m $env_renderer"
  before=$(loads)
  launch "$name" "$home" "$origin/community/discover"
  wait_load "$before" >/dev/null || { echo "$name: the page never loaded" >&2; exit 1; }
  win=$(window_of "$browser")
  xdotool windowsize "$win" 1360 860
  sleep 2
  # Points of two chrome controls, in window coordinates.
  local ax ay bx by
  if [ "$name" = ostrel ]; then ax=80 ay=180 bx=80 by=230; else ax=20 ay=20 bx=94 by=20; fi
  xdotool mousemove --window "$win" 700 500
  sleep 0.5
  start=$(cpu_ms "$browser")
  sleep "$(awk -v n="$steps" 'BEGIN {print n * 0.1}')"
  idle=$(($(cpu_ms "$browser") - start))
  start=$(cpu_ms "$browser")
  for i in $(seq "$steps"); do
    if [ $((i % 2)) = 1 ]; then xdotool windowsize "$win" 1320 830; else xdotool windowsize "$win" 1360 860; fi
    sleep 0.1
  done
  used=$(($(cpu_ms "$browser") - start))
  echo "$name $variant resize $(awk -v u="$used" -v i="$idle" -v n="$steps" 'BEGIN {printf "%.1f", (u - i) / n}')" >>"$bench_work/results"
  xdotool windowsize "$win" 1360 860
  sleep 1
  start=$(cpu_ms "$browser")
  for i in $(seq "$steps"); do
    if [ $((i % 2)) = 1 ]; then xdotool mousemove --window "$win" $ax $ay; else xdotool mousemove --window "$win" $bx $by; fi
    sleep 0.1
  done
  used=$(($(cpu_ms "$browser") - start))
  echo "$name $variant hover $(awk -v u="$used" -v i="$idle" -v n="$steps" 'BEGIN {printf "%.1f", (u - i) / n}')" >>"$bench_work/results"
  [ -z "${OSTREL_FRAMES_SHOT:-}" ] || import -window root "$OSTREL_FRAMES_SHOT-$name-$variant.png"
  finish

  before=$(loads)
  launch "$name" "$home" "$origin/community/ai?state=generating&stream=30"
  wait_load "$before" >/dev/null || { echo "$name: the streaming page never loaded" >&2; exit 1; }
  win=$(window_of "$browser")
  xdotool windowsize "$win" 1360 860
  xdotool mousemove --window "$win" 700 500
  # On a loaded machine the first paint can come seconds after the load event.
  sleep 6
  start=$(cpu_ms "$browser")
  sleep 5
  used=$(($(cpu_ms "$browser") - start))
  echo "$name $variant stream $((used / 5))" >>"$bench_work/results"
  finish
  OSTREL_BENCH_ENV=$saved_o MINIBROWSER_BENCH_ENV=$saved_m
}

: >"$bench_work/results"
load_start=$(load_average)
for round in $(seq "$rounds"); do
  for variant in $variants; do
    if [ $((round % 2)) = 1 ]; then
      measure ostrel "$variant"
      measure mini default
    else
      measure mini default
      measure ostrel "$variant"
    fi
  done
done
load_end=$(load_average)

echo "Window-process CPU, ms per step (stream: ms per second), min / median / max of $rounds rounds"
echo "display: $DISPLAY (Xvfb), GL: $(gl_renderer); load average $load_start at start, $load_end at end"
printf '%-22s %-24s %-24s %-24s\n' "" resize hover stream
for row in $(awk '{print $1 "/" $2}' "$bench_work/results" | sort -u); do
  name=${row%/*} variant=${row#*/}
  label=$([ "$name" = mini ] && echo "MiniBrowser" || echo "ostrel ($variant)")
  printf '%-22s' "$label"
  for path in resize hover stream; do
    printf ' %-24s' "$(awk -v n="$name" -v v="$variant" -v p="$path" '$1 == n && $2 == v && $3 == p {print $4}' \
      "$bench_work/results" | stats | tr ' ' /)"
  done
  echo
done
for variant in $variants; do
  printf 'ratio %-16s' "($variant)"
  for path in resize hover stream; do
    o=$(awk -v v="$variant" -v p="$path" '$1 == "ostrel" && $2 == v && $3 == p {print $4}' "$bench_work/results" | median)
    m=$(awk -v p="$path" '$1 == "mini" && $3 == p {print $4}' "$bench_work/results" | median)
    printf ' %-24s' "$(ratio "$o" "$m")"
  done
  echo
done
echo "goals: resize and hover at most 2.0x MiniBrowser, stream at most 1.5x"
