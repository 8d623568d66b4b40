#!/usr/bin/env bash
# Builds and runs the benchmarks several times and prints, per case, the best and the median
# real-time factor (seconds of audio per CPU second). On a shared machine single runs are noisy;
# the best of several runs is the figure to compare against targets.
# Usage: scripts/bench.sh [repetitions] [filter regex]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${HL72_BUILD_DIR:-"$root/build"}
reps=${1:-7}
filter=${2:-.}

"$root/scripts/build.sh" >/dev/null
json=$(mktemp)
trap 'rm -f "$json"' EXIT
# The plug-in logs under the user's music folder; keep benchmark runs out of the real one.
mkdir -p "$build_dir/bench/home"
HOME="$build_dir/bench/home" "$build_dir/bench/hl72_bench" --benchmark_filter="$filter" --benchmark_repetitions="$reps" \
    --benchmark_min_time=0.5 --benchmark_format=json --benchmark_out="$json" >/dev/null 2>&1
python3 - "$json" <<'PY'
import json, statistics, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "iteration" and "rtf" in b:
        runs.setdefault(b["run_name"], []).append(b["rtf"])
print(f"{'case':45} {'best rtf':>10} {'median rtf':>11}")
for name, values in runs.items():
    print(f"{name:45} {max(values):10.0f} {statistics.median(values):11.0f}")
PY
