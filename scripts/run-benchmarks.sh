#!/usr/bin/env bash
# Builds the bench preset, runs every benchmark, the accuracy table and the scale run, and writes
# docs/BENCHMARKS.md with its plot docs/registrator-cost.png; docs/performance.md says how.
#
#   scripts/run-benchmarks.sh
#
# Times on a shared machine vary from run to run; the report gives ratios of figures measured
# side by side in one run (five passes, each in its own random order; medians compared). Each
# benchmark is printed as it ends, with how far its program has come. The benchmarks run pinned
# to the CPUs in BENCH_CPUS (a taskset list; the machine's last three by default), so that the
# scheduler does not move them across the machine; BENCH_PASSES sets the passes. The results of
# the last run stay in build/bench/results.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh --bench
echo "building the bench preset"
cmake --preset bench > /dev/null
cmake --build --preset bench > /dev/null
bin=build/bench/bin
out=build/bench/results
# A pass left by an earlier run with more passes would be read as one of this run's.
rm -rf "$out"
mkdir -p "$out"
# For the report: the commit the benchmarks are built from (and whether the code had changes not
# committed: the report itself goes to docs/), the run's start and the machine's load then.
commit="\`$(git rev-parse --short HEAD)\`"
[ -z "$(git status --porcelain --untracked-files=no -- . ':!docs')" ] ||
  commit+=" with changes not committed"
echo "$commit" > "$out/commit"
date -u +%s > "$out/started"
cut -d' ' -f1-3 /proc/loadavg > "$out/load-at-start"

passes=${BENCH_PASSES:-5}
cpus=$(nproc)
export BENCH_CPUS=${BENCH_CPUS:-$((cpus > 3 ? cpus - 3 : 0))-$((cpus - 1))}
echo "pinned to CPUs $BENCH_CPUS"
step=0
steps=5
say() { step=$((step + 1)); echo "[$step/$steps] $*"; }

# Runs benchmark program $1, with minimum time $2, once for each pass, into $out/$3-PASS.json.
# Each pass runs every benchmark once, in an order of its own picked at random, so that other
# work on the machine falls on every benchmark alike; the report takes the median of the passes.
# Each run is printed as it ends.
bench() {
  local program=$1 min_time=$2 result=$3
  local count
  count=$("$bin/$program" --benchmark_list_tests | wc -l)
  say "$program: $passes passes of $count benchmarks"
  local pass n name time unit rest
  for pass in $(seq "$passes"); do
    n=0
    taskset -c "$BENCH_CPUS" stdbuf -oL "$bin/$program" --benchmark_enable_random_interleaving=true \
        --benchmark_min_time="$min_time" --benchmark_out="$out/$result-$pass.json" \
        --benchmark_out_format=json 2>&1 |
      while read -r name time unit rest; do
        case $name in
          [A-Z]*/*) n=$((n + 1)); echo "  pass $pass/$passes, $n/$count: $name $time $unit" ;;
          *rror*) echo "$name $time $unit $rest" ;;
        esac
      done
  done
}

bench registrator-bench 0.3 registrator
bench quat-bench 0.2 quat
bench load-bench 0.2 load
say "quat-accuracy: 10^6 angles and axes"
"$bin/quat-accuracy" 1000000 > "$out/accuracy.md"
say "store-soak: 10^6 recordings over 10^5 keys"
taskset -c "$BENCH_CPUS" "$bin/store-soak" 1000000 100000 > "$out/scale.txt" 2>&1 || {
  cat "$out/scale.txt"; echo "the scale run failed" >&2; exit 1; }
readelf -d -W build/bench/lib/libEditorModuleRTS.so > "$out/dynamic.txt"
readelf --dyn-syms -W build/bench/lib/libEditorModuleRTS.so > "$out/symbols.txt"
readelf -r -W build/bench/lib/libEditorModuleRTS.so > "$out/relocations.txt"

date -u +%s > "$out/ended"
cut -d' ' -f1-3 /proc/loadavg > "$out/load-at-end"

echo "writing the report"
python3 scripts/benchmark-report.py "$out" docs
gnuplot "$out/plot.gp"
echo "wrote docs/BENCHMARKS.md and docs/registrator-cost.png"
