#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build/fuzz and runs each for a bounded time on a scratch copy of its seed corpus.
# Exits non-zero when a build fails or any target reports a finding.
#
#   fuzz/run.sh [target...]      default: every fuzz/*_fuzz.cpp
#   FUZZ_SECONDS=60              time per target
#   FUZZ_BUILD=build/fuzz        the build folder (relative to the repository root or absolute)
#
# Inputs that crash are kept in <build folder>/findings/<target>/; the seed corpora in the
# repository are never written to.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD:-build/fuzz}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds="${FUZZ_SECONDS:-60}"

# No build type: the project sets its own flags (-O1 -g, assertions kept).
mkdir -p "$build"
if ! { cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
         -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ &&
       ninja -C "$build"; } >"$build/build.log" 2>&1; then
  cat "$build/build.log"
  echo "fuzz build failed"
  exit 1
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/mg-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
# Targets that write files make them under TMPDIR, so nothing outlives the run.
export TMPDIR="$scratch"

failed=()
for target in "${targets[@]}"; do
  corpus="$scratch/corpus/$target"
  mkdir -p "$corpus" "$build/findings/$target"
  if [ -d "$root/fuzz/corpus/$target" ]; then cp -R "$root/fuzz/corpus/$target/." "$corpus/"; fi
  echo "== $target (${seconds}s)"
  started=$SECONDS
  if "$build/$target" "$corpus" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/findings/$target/" \
       >"$scratch/$target.log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|Done )' "$scratch/$target.log" || true
    echo "   passed in $((SECONDS - started))s"
  else
    tail -n 60 "$scratch/$target.log"
    echo "   FINDING in $target: inputs in $build/findings/$target/"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]}"
  exit 1
fi
echo "fuzzing passed"
