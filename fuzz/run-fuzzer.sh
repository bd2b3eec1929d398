#!/usr/bin/env bash
# Runs the registrator fuzzer, bounded: 60 seconds under CI (CI=true), 10 otherwise, or
# FUZZ_SECONDS. New inputs go to a scratch corpus; the seed corpus in the repository is only
# read.
#
#   run-fuzzer.sh FUZZER SEED_CORPUS
set -euo pipefail
fuzzer=$(realpath "$1")
seeds=$(realpath "$2")
seconds=${FUZZ_SECONDS:-$([ "${CI:-}" = true ] && echo 60 || echo 10)}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  "$scratch" "$seeds"
