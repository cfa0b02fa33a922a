#!/usr/bin/env bash
# Makes the Debian packages of a Release build (-O3, warnings as errors) and checks them with
# lintian as a distribution would: any lintian error fails (warnings and notes are shown).
#
#   scripts/check-packages.sh [BUILD_DIR]
#       BUILD_DIR   default build/release; configured here (Release, MG_WERROR=ON) when it has
#                   no CMakeCache.txt, then built
#   BUILD_JOBS=6    compile jobs (default: the number of cores)
#
# The packages land in BUILD_DIR/packages: mgraft_<version>_<arch>.deb and
# libmarkgraft-dev_<version>_<arch>.deb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${1:-build/release}"
jobs="${BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}"
for tool in cmake cpack dpkg-deb lintian; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check-packages: $tool not found (install the packages the README lists)" >&2
    exit 2
  fi
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMG_WERROR=ON
fi
cmake --build "$build" -j "$jobs"

rm -rf "$build/packages"
(cd "$build" && cpack -G DEB)
shopt -s nullglob
debs=("$build"/packages/*.deb)
if [ ${#debs[@]} -ne 2 ]; then
  echo "check-packages: expected two packages in $build/packages, found ${#debs[@]}" >&2
  exit 1
fi
for deb in "${debs[@]}"; do
  echo "== $(basename "$deb")"
  dpkg-deb --field "$deb" Package Version Section Depends
done
echo "== lintian"
# lintian warns when run as root, as CI is; it reads the packages only.
lintian --fail-on error --display-info "${debs[@]}"
echo "check-packages: ${#debs[@]} packages, no lintian errors"
