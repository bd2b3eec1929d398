#!/usr/bin/env bash
# Builds the bench preset, runs every benchmark, the accuracy table and the scale run, and writes
# docs/BENCHMARKS.md with its plot docs/registrator-cost.png.
#
#   scripts/run-benchmarks.sh
#
# Times on a shared machine vary from run to run; the report gives ratios of stores measured
# side by side in one run (repetitions interleaved at random, medians compared).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh --bench
cmake --preset bench > /dev/null
cmake --build --preset bench > /dev/null
bin=build/bench/bin
out=build/bench/results
mkdir -p "$out"

common=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
        --benchmark_format=json)
"$bin/registrator-bench" "${common[@]}" --benchmark_min_time=0.1 > "$out/registrator.json"
"$bin/quat-bench" "${common[@]}" --benchmark_min_time=0.2 > "$out/quat.json"
"$bin/load-bench" "${common[@]}" --benchmark_min_time=0.2 > "$out/load.json"
"$bin/quat-accuracy" 1000000 > "$out/accuracy.md"
"$bin/store-soak" 1000000 100000 > "$out/scale.txt" 2>&1 || {
  cat "$out/scale.txt"; echo "the scale run failed" >&2; exit 1; }

python3 scripts/benchmark-report.py "$out" docs
gnuplot "$out/plot.gp"
echo "wrote docs/BENCHMARKS.md and docs/registrator-cost.png"
