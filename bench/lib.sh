# Sourced by the window benchmarks: the build, a display, the local test site, MiniBrowser, process-tree
# memory and CPU, statistics, and a cleanup that ends everything the benchmark started and then runs the
# display script's own cleanup (its Xvfb and D-Bus daemon) instead of replacing it.
# Callers set `build` (a RelWithDebInfo build folder) before sourcing.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
minibrowser=${MINIBROWSER:-$(ls /usr/lib/*/webkitgtk-6.0/MiniBrowser 2>/dev/null | head -1)}
[ -x "$minibrowser" ] || { echo "MiniBrowser not found (package libwebkitgtk-6.0-4)" >&2; exit 1; }

if [ ! -x "$build/src/app/ostrel" ] || [ ! -x "$build/testsite/ostrel-testsite" ]; then
  cmake -S "$bench_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target ostrel ostrel-testsite
fi
source "$bench_root/scripts/with-display.sh"

bench_work=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-bench-XXXXXX")
bench_pids=()
# The display script's EXIT trap, kept so that ours runs it after ending our own processes.
eval "set -- $(trap -p EXIT)"
bench_display_cleanup=${3:-}
bench_cleanup() {
  local pid
  for pid in "${bench_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${bench_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$bench_work"
  eval "$bench_display_cleanup"
}
trap bench_cleanup EXIT
trap 'exit 130' INT TERM

"$build/testsite/ostrel-testsite" "$bench_work/site" >"$bench_work/site.out" &
bench_pids+=($!)
for _ in $(seq 200); do [ "$(grep -c . "$bench_work/site.out" || true)" -ge 2 ] && break; sleep 0.05; done
origin=$(sed -n 1p "$bench_work/site.out")
settings=$(sed -n 2p "$bench_work/site.out")
[ -n "$settings" ] || { echo "the test site did not start" >&2; exit 1; }

descendants() {
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do descendants "$child"; done
}

# kB of proportional set size over the process tree of $1 (or of $1 alone with a second argument "self").
tree_pss() {
  local total=0 kb pid pids
  if [ "${2:-}" = self ]; then pids=$1; else pids=$(descendants "$1"); fi
  for pid in $pids; do
    kb=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo $total
}

# CPU time (user and system, all threads) of process $1 in milliseconds.
clock_ticks=$(getconf CLK_TCK)
cpu_ms() { awk -v hz="$clock_ticks" '{sub(/^.*\) /, ""); print int(($12 + $13) * 1000 / hz)}' /proc/"$1"/stat; }

# Number of "loaded" lines the test site has printed so far.
loads() { grep -c '^loaded ' "$bench_work/site.out" || true; }
# wait_load COUNT [SECONDS]: waits until the site has seen more than COUNT load events (at most 90 s or
# SECONDS); prints the time of load COUNT + 1 in ns.
wait_load() {
  local loaded="" deadline=$((SECONDS + ${2:-90}))
  while [ $SECONDS -lt $deadline ]; do
    loaded=$({ grep '^loaded ' "$bench_work/site.out" || true; } | sed -n "$(($1 + 1))p" | cut -d' ' -f2)
    [ -n "$loaded" ] && { echo "$loaded"; return 0; }
    sleep 0.01
  done
  return 1
}

# launch NAME HOME URL: starts the browser NAME ("ostrel" or "mini") with data folders under HOME on URL;
# sets `browser` to its process id.
launch() {
  local name=$1 home=$2 url=$3
  mkdir -p "$home"
  if [ "$name" = ostrel ]; then
    XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
      OSTREL_SETTINGS="$settings" env ${OSTREL_BENCH_ENV:-} "$build/src/app/ostrel" "$url" >/dev/null 2>&1 &
  else
    XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
      env ${MINIBROWSER_BENCH_ENV:-} "$minibrowser" --ignore-tls-errors "$url" >/dev/null 2>&1 &
  fi
  browser=$!
  bench_pids+=("$browser")
}

# finish: ends the browser started last.
finish() {
  local tree
  tree=$(descendants "$browser")
  kill "$browser" 2>/dev/null || true
  wait "$browser" 2>/dev/null || true
  # The engine's helpers end on their own shortly after; the next run starts once they are gone.
  for _ in $(seq 100); do
    local alive=0 pid
    for pid in $tree; do [ -e /proc/"$pid" ] && alive=1; done
    [ $alive = 0 ] && break
    sleep 0.05
  done
  local kept=() pid
  for pid in "${bench_pids[@]}"; do [ "$pid" = "$browser" ] || kept+=("$pid"); done
  bench_pids=("${kept[@]}")
}

# The top-level X window of process $1 (the largest one it maps).
window_of() {
  local id best="" area=0 w h
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')"
      w=${WIDTH:-0} h=${HEIGHT:-0}
      [ $((w * h)) -gt $area ] && { area=$((w * h)); best=$id; }
    done
    [ -n "$best" ] && { echo "$best"; return 0; }
    sleep 0.05
  done
  return 1
}

# stats: min, median and max of the numbers on standard input, as "min median max".
stats() {
  sort -g | awk '{a[NR]=$1} END {
    if (NR == 0) { print "- - -"; exit }
    m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
    printf "%g %g %g\n", a[1], m, a[NR] }'
}
median() { stats | cut -d' ' -f2; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f\n", a / b }'; }

# Mesa's rasteriser for the report: without a GPU render device it can only be software (llvmpipe).
gl_renderer() {
  if ls /dev/dri/renderD* >/dev/null 2>&1; then echo "a GPU render device is present"; else
    echo "Mesa software GL (llvmpipe; no GPU render device)"; fi
}
load_average() { cut -d' ' -f1-3 /proc/loadavg; }
