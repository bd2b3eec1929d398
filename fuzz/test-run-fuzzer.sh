#!/usr/bin/env bash
# Checks run-fuzzer.sh with a fuzzer that crashes on a seed: the run fails, the reproducer is
# kept under the artifacts folder with the seed's bytes, the output names it, and the seed corpus
# is left as it was.
#
#   test-run-fuzzer.sh RUN_FUZZER CRASHING_FUZZER WORK_DIR
set -euo pipefail
run_fuzzer=$1
fuzzer=$2
work=$3
rm -rf "$work"
mkdir -p "$work/seeds"
printf 'harmless' >"$work/seeds/harmless"
printf 'crash here' >"$work/seeds/crashing"
seeds_before=$(cd "$work/seeds" && sha256sum *)

fail() {
  echo "test-run-fuzzer.sh: $*" >&2
  exit 1
}

status=0
FUZZ_SECONDS=5 bash "$run_fuzzer" "$fuzzer" "$work/seeds" "$work/artifacts" >"$work/out" 2>&1 ||
  status=$?
[ "$status" -ne 0 ] || fail "run-fuzzer.sh succeeded on a crashing seed"

mapfile -t kept < <(find "$work/artifacts" -type f)
[ "${#kept[@]}" -eq 1 ] || fail "expected one kept finding, found ${#kept[@]}: ${kept[*]}"
[ "$(cat "${kept[0]}")" = 'crash here' ] || fail "${kept[0]} does not hold the crashing input"
grep -qF "replay with: $(realpath "$fuzzer") ${kept[0]}" "$work/out" ||
  fail "the output does not name ${kept[0]}; it was:
$(cat "$work/out")"
[ "$(cd "$work/seeds" && sha256sum *)" = "$seeds_before" ] || fail "the seed corpus changed"
echo "test-run-fuzzer.sh: the finding is kept in ${kept[0]}"
