#!/usr/bin/env bash
# Runs a fuzzer, bounded: 60 seconds under CI (CI=true), 10 otherwise, or FUZZ_SECONDS. New
# inputs go to a scratch corpus; the seed corpus is only read. What the fuzzer finds (crashes,
# leaks, timeouts) is kept in a folder of its own per run under FINDINGS, and a failed run names
# each file with the command that replays it, so that a failure in CI's log can be replayed.
#
#   run-fuzzer.sh FUZZER SEED_CORPUS FINDINGS
set -euo pipefail
fuzzer=$(realpath "$1")
seeds=$(realpath "$2")
mkdir -p "$3"
findings=$(mktemp -d "$(realpath "$3")/run-$(date +%Y%m%d-%H%M%S)-XXXX")
seconds=${FUZZ_SECONDS:-$([ "${CI:-}" = true ] && echo 60 || echo 10)}

scratch=$(mktemp -d)
# A run that finds nothing leaves no folder behind.
trap 'rm -rf "$scratch"; rmdir "$findings" 2>/dev/null || true' EXIT
cd "$scratch"
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$findings/" "$scratch" "$seeds" || status=$?
if [ "$status" -ne 0 ]; then
  echo "run-fuzzer.sh: the fuzzer failed with status $status; its findings are kept in $findings" >&2
  for finding in "$findings"/*; do
    [ -e "$finding" ] && echo "run-fuzzer.sh: replay with: $fuzzer $finding" >&2
  done
fi
exit "$status"
