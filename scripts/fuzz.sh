#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for a while.
# Usage: scripts/fuzz.sh [seconds per target, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"

bash scripts/deps.sh
launcher=()
# Paths relative to the checkout in the cache keys: a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKOLM_FUZZ=ON -DKOLM_WERROR=ON -DKOLM_TESTS=OFF -DKOLM_BENCH=OFF \
  "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j "$(nproc)"

# Seed corpora (fuzz/seeds.txt): our examples and test data, and the shared public assets when
# they are there, each cut to its first 64 KiB.
assets="${KOLM_ASSETS:-$PWD/../shared/assets}"
seeds="$PWD/build-fuzz/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
shopt -s globstar nullglob
package_seeds() {  # folder, target seed folder: a side file and a trailer made by kolm itself
  local work="$seeds/.package" kolm=build-fuzz/bin/kolm
  mkdir -p "$work"
  [ -x "$kolm" ] || return 0
  local ini=("$1"/*.demo.ini)
  [ ${#ini[@]} -gt 0 ] || return 0
  if "$kolm" -demodat "$work/side" "${ini[0]}" >/dev/null 2>&1 && [ -f "$work/side.dat" ]; then
    cp "$work/side.dat" "$2/side.dat"
    if "$kolm" -demoexe "$work/exe" "${ini[0]}" >/dev/null 2>&1; then
      { printf 'program'; tail -c $(($(stat -c %s "$work/side.dat") + 24)) "$work/exe"; } >"$2/trailer"
    fi
  fi
  rm -rf "$work"
}
while IFS= read -r line; do
  case "$line" in ''|'#'*) continue ;; esac
  name="${line%%:*}"
  rest="${line#*:}"
  dir="$seeds/$name"
  mkdir -p "$dir"
  prefix=""
  n=0
  set -f  # the sources are globbed one by one below
  read -ra sources <<<"$rest"
  set +f
  for source in "${sources[@]}"; do
    case "$source" in
      x:) prefix=c; continue ;;  # 'c' & 3 == 3: the bytes carry their own header
      package:) prefix=package; continue ;;
    esac
    if [ "$prefix" = package ]; then package_seeds "$source" "$dir"; continue; fi
    pattern="$source"
    case "$source" in @assets/*) pattern="$assets/${source#@assets/}" ;; esac
    for f in $pattern; do
      [ -f "$f" ] || continue
      n=$((n + 1))
      { printf '%s' "$prefix"; head -c 65536 "$f"; } >"$dir/$n-$(basename "$f")"
    done
  done
done <fuzz/seeds.txt
shopt -u globstar nullglob

export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
status=0
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$PWD/build-fuzz/corpus/$name"
  mkdir -p "$corpus" "$seeds/$name"
  # New inputs go to the corpus; the seeds are read only.
  if "$target" -max_total_time="$seconds" -close_fd_mask=3 "$corpus" "$seeds/$name" >"build-fuzz/$name.log" 2>&1; then
    echo "$name: $(ls "$seeds/$name" | wc -l) seeds, $(grep -E '^Done' "build-fuzz/$name.log" || echo done)"
  else
    echo "$name: FAILED (see build-fuzz/$name.log)"
    tail -30 "build-fuzz/$name.log"
    status=1
  fi
done
exit $status
