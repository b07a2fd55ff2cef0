#!/usr/bin/env bash
# Builds the Release benchmarks and runs every one of them, printing one table: benchmark, time per
# iteration, and its counters (frame medians, ratios to the run's anchor, allocations per frame).
# Usage: scripts/bench.sh [MIN_TIME] [FILTER]
#   MIN_TIME  --benchmark_min_time of each benchmark, seconds, e.g. 0.5 (the default) or 2
#   FILTER    a regular expression on the benchmark programs' names, e.g. 'lpp|post'
# GL benchmarks run on the display, or under a private Xvfb when there is none (figures are then
# Mesa llvmpipe's). Shared assets come from $KOLM_ASSETS_DIR or ../shared/assets.
set -euo pipefail
cd "$(dirname "$0")/.."
min_time="${1:-0.5}"
filter="${2:-.}"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake_args=(-DCMAKE_BUILD_TYPE=Release -DKOLM_BENCH=ON)
if command -v ccache >/dev/null; then
  cmake_args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
bash scripts/deps.sh
cmake -S . -B build "${cmake_args[@]}" >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

source scripts/xvfb.sh
kolm_ensure_display
export CI="${CI:-true}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

out="$(mktemp -d)"
trap 'rm -rf "$out"; kill "${kolm_xvfb_pid:-}" 2>/dev/null || true' EXIT
for b in build/bench/bench_*; do
  name="$(basename "$b")"
  [[ "$name" =~ $filter ]] || continue
  # From a folder of its own (no benchmark may depend on the working directory); the library's
  # own start-up lines stay out of the table.
  if ! (cd "$out" && "$OLDPWD/$b" --benchmark_min_time="$min_time" --benchmark_out="$out/$name.json" \
          --benchmark_out_format=json >"$out/$name.log" 2>&1); then
    echo "{\"failed\": \"$name\"}" >"$out/$name.json"
  fi
done
python3 - "$out" <<'PY'
import json, pathlib, sys
rows = []
for f in sorted(pathlib.Path(sys.argv[1]).glob("*.json")):
    try:
        doc = json.loads(f.read_text())
    except ValueError:
        doc = {"failed": f.stem}
    if "failed" in doc:
        log = f.with_suffix(".log")
        last = log.read_text(errors="replace").strip().splitlines()[-1:] if log.exists() else []
        rows.append((f.stem, "FAILED", " ".join(last)))
        continue
    skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
            "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index",
            "aggregate_name", "aggregate_unit", "label", "error_occurred", "error_message"}
    for b in doc.get("benchmarks", []):
        if b.get("error_occurred"):
            rows.append((b["name"], "SKIPPED", b.get("error_message", "")))
            continue
        counters = " ".join(f"{k}={v:.4g}" if isinstance(v, float) else f"{k}={v}"
                            for k, v in b.items() if k not in skip)
        rows.append((b["name"], f"{b['real_time']:.4g} {b['time_unit']}", counters))
width = max([len(r[0]) for r in rows] + [9])
print(f"{'benchmark':<{width}}  {'time':>14}  counters")
for name, time, counters in rows:
    print(f"{name:<{width}}  {time:>14}  {counters}")
PY
