#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 and AddressSanitizer in their own folder below the build
# folder ($1), seeds them with archives that git makes, and runs each for a fixed time.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=${1:-$root/build-test}/fuzz
seconds=${OSTREL_FUZZ_SECONDS:-20}
mkdir -p "$out"

sources=(src/skills/ArchiveReader.cpp src/skills/Inflater.cpp src/skills/SkillPackageValidation.cpp src/skills/SkillPackageError.cpp
         src/skills/Utf8.cpp src/skills/ContentScan.cpp src/skills/FrontMatter.cpp)
flags=(-std=c++2b -g -O1 -fsanitize=address -fno-omit-frame-pointer -Ifuzz/compat -Isrc)
libs=(-lz -lcrypto -licuuc -licui18n -licudata -lyaml)
stale() { [ ! -e "$1" ] || [ -n "$(find fuzz src/skills/*.h src/base/*.h "${@:2}" -newer "$1" -print -quit)" ]; }
objects=()
compiles=()
for source in "${sources[@]}"; do
  object=$out/$(basename "$source" .cpp).o
  objects+=("$object")
  if stale "$object" "$source"; then
    clang++-14 "${flags[@]}" -fsanitize=fuzzer-no-link -c "$source" -o "$object" &
    compiles+=($!)
  fi
done
for pid in "${compiles[@]}"; do wait "$pid"; done
for target in ArchiveFuzzer ValidateFilesFuzzer ContentScanFuzzer FrontMatterFuzzer; do
  if stale "$out/$target" "${sources[@]}"; then
    clang++-14 "${flags[@]}" -fsanitize=fuzzer "fuzz/$target.cpp" "${objects[@]}" "${libs[@]}" -o "$out/$target"
  fi
done

# Seeds: a real repository at a fixed date, so that the commit id is the same on every run.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo=$work/tools
git init -q -b main "$repo"
mkdir -p "$repo/skill/scripts" "$repo/skill/$(printf 'd%.0s' {1..120})" "$repo/other"
printf -- '---\nname: demo\ndescription: A demo.\n---\n\n# Demo\n' >"$repo/skill/SKILL.md"
printf '#!/bin/sh\necho run\n' >"$repo/skill/scripts/run.sh"
chmod 755 "$repo/skill/scripts/run.sh"
printf 'long\n' >"$repo/skill/$(printf 'd%.0s' {1..120})/$(printf 'f%.0s' {1..120}).md"
printf 'elsewhere\n' >"$repo/other/notes.md"
ln -s ../skill/SKILL.md "$repo/other/link"
cp "$repo/skill/SKILL.md" "$repo/SKILL.md" # for the seeds that read the root folder
export GIT_AUTHOR_DATE='2024-01-01T00:00:00Z' GIT_COMMITTER_DATE='2024-01-01T00:00:00Z'
git -C "$repo" -c user.name=Fuzz -c user.email=fuzz@ostrel.example add -A
git -C "$repo" -c user.name=Fuzz -c user.email=fuzz@ostrel.example -c commit.gpgsign=false commit -q -m seed
commit=$(git -C "$repo" rev-parse HEAD)

seeds=$work/seeds
mkdir -p "$seeds/archive" "$seeds/files" "$seeds/scan" "$seeds/header"
for selector in 0 2; do
  { printf "\\x0$selector%s" "$commit"; git -C "$repo" archive --format=tar --prefix="tools-$commit/" "$commit"; } \
    >"$seeds/archive/tar-$selector"
  { printf "\\x0$((selector + 1))%s" "$commit"; git -C "$repo" archive --format=tar.gz --prefix="tools-$commit/" "$commit"; } \
    >"$seeds/archive/gz-$selector"
done
{
  printf 'demo\n'
  for f in SKILL.md scripts/run.sh; do printf '%s\0' "$f"; cat "$repo/skill/$f"; printf '\0'; done
} >"$seeds/files/skill"
{ printf '\x00'; cat "$repo/skill/SKILL.md"; printf 'pass\u200Bword \u202E \xF3\xA0\x81\x81\xE4\xB8\xAD\n'; } >"$seeds/scan/mixed"
{ printf '\x05'; cat "$repo/skill/scripts/run.sh"; printf '\xE9t\xE9\n'; } >"$seeds/scan/latin1"
printf '\x00a\xF0\x9F\x98\x80\xEF\xB8\x81\xF3\xA0\x84\x80 \x1B[8mx\ry\n' >"$seeds/scan/selectors"

printf 'name: "demo"  # quoted\ndescription: >-\n  A demo\n  folded.\nmetadata: {tags: [a, b]}\n' >"$seeds/header/plain"
printf 'a: &a [x, x]\nb: &b [*a, *a]\nname: |-\n  demo\n' >"$seeds/header/aliases"
printf 'name: demo\ndescription: Use it: always\n' >"$seeds/header/broken"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
for pair in ArchiveFuzzer:archive ValidateFilesFuzzer:files ContentScanFuzzer:scan FrontMatterFuzzer:header; do
  target=${pair%%:*}
  corpus=$out/corpus-${pair##*:}
  mkdir -p "$corpus"
  echo "fuzzing $target for ${seconds}s"
  "$out/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=1048576 \
    -artifact_prefix="$out/$target-" \
    -print_final_stats=1 "$corpus" "$seeds/${pair##*:}" 2>"$out/$target.log" || {
    tail -n 60 "$out/$target.log"
    echo "$target found a failure (log: $out/$target.log)"
    exit 1
  }
  grep -E '^stat::number_of_executed_units|^Done' "$out/$target.log" || true
done
