#!/usr/bin/env bash
# The ABI baseline of the module library: abi/libEditorModuleRTS.abi, written by libabigail.
#
#   scripts/abi-baseline.sh check  LIBRARY   compare LIBRARY with the baseline; fail naming changes
#   scripts/abi-baseline.sh update LIBRARY   write the baseline from LIBRARY (an intended change)
#
# LIBRARY is a build with debug information, by g++: build/default/lib/libEditorModuleRTS.so
# after `cmake --workflow --preset test`. The baseline holds no path of the machine it was
# made on.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
baseline="$root/abi/libEditorModuleRTS.abi"
mode=${1:-}
library=${2:-}
if [[ ! "$mode" =~ ^(check|update)$ || -z "$library" ]]; then
  echo "usage: $0 check|update LIBRARY" >&2
  exit 2
fi
if [ ! -f "$library" ]; then
  echo "$0: $library: no such file" >&2
  exit 2
fi

case "$mode" in
  update)
    abidw --no-corpus-path --no-comp-dir-path --no-show-locs --exported-interfaces-only \
          --out-file "$baseline.tmp" "$library"
    # Translation units are named by the paths they were compiled from; keep them relative.
    sed "s|path='$root/|path='|g" "$baseline.tmp" > "$baseline"
    rm -f "$baseline.tmp"
    echo "wrote $baseline"
    ;;
  check)
    if report=$(abidiff --exported-interfaces-only "$baseline" "$library"); then
      echo "the ABI of $library matches the baseline"
      exit 0
    fi
    echo "$report"
    echo
    echo "The exported ABI of the module library differs from abi/libEditorModuleRTS.abi (above)."
    echo "Editors built against the baseline may break. If the change is intended, accept it:"
    echo "  scripts/abi-baseline.sh update $library"
    exit 1
    ;;
esac
