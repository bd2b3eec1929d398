#!/usr/bin/env bash
# Checks that builds are reproducible: builds one commit twice in Release, from two folders of
# different names and depths, and compares byte for byte what the two builds make (the
# libraries and programs), the trees they install and their .tar.gz; and builds it twice for
# /usr, with debug information, and compares the Debian packages (and -dbgsym packages) made
# of those.
#
#   scripts/check-reproducible.sh [COMMIT]
#
# COMMIT defaults to HEAD; uncommitted changes are not part of it. The compiler is CMake's
# choice (set CXX to pick another). Packages take their files' dates from SOURCE_DATE_EPOCH,
# here the commit's date. Exits 0 when everything is identical, 1 naming what differs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:-HEAD}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH

sides=(first "second/of/another/depth")
for side in "${sides[@]}"; do
  out="$work/$side"
  echo "building $commit in $out"
  mkdir -p "$out/source"
  git -C "$root" archive "$commit" | tar -x -C "$out/source"
  cmake -S "$out/source" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DEDITOR_BUILD_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > "$out/configure.log"
  cmake --build "$out/build" > "$out/build.log"
  cmake --install "$out/build" --prefix "$out/install" > "$out/install.log"
  cpack --config "$out/build/CPackConfig.cmake" -B "$out/packages" > "$out/cpack.log"
  cmake -S "$out/source" -B "$out/debian-build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_INSTALL_PREFIX=/usr -DEDITOR_BUILD_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
        > "$out/debian-configure.log"
  cmake --build "$out/debian-build" > "$out/debian-build.log"
  cpack --config "$out/debian-build/CPackConfig.cmake" -B "$out/packages" > "$out/debian-cpack.log"
  rm -rf "$out/packages/_CPack_Packages" # CPack's staging, not a package
done

first="$work/${sides[0]}"
second="$work/${sides[1]}"
status=0
for part in build/lib build/bin install packages; do
  if ! diff -r -q "$first/$part" "$second/$part"; then
    status=1
  fi
done
count=$(find "$first/build/lib" "$first/build/bin" "$first/install" "$first/packages" -type f | wc -l)
if [ $status -eq 0 ]; then
  echo "reproducible: the two builds' $count files (libraries, programs, installed tree, packages) are identical"
else
  echo "NOT reproducible: the files above differ between the two builds" >&2
fi
exit $status
