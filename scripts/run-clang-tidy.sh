#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the runtime and the tool: their sources
# in a build folder's compile_commands.json and the project headers those include. Prints
# every finding once, then a count per file and per check. Exits non-zero on any finding.
#
# The tests and benchmarks are left out by default: tests copy values to test copies, run
# shell commands and leave results unchecked on purpose. Name them as FILEs to check them.
#
#   scripts/run-clang-tidy.sh [BUILD_DIR] [FILE...]
#       BUILD_DIR   default build/tidy, configured here when it has no compile_commands.json
#       FILE...     only these sources (default: every runtime and tool source in the database)
#   CLANG_TIDY=clang-tidy-14   the program to use (default: clang-tidy)
#   TIDY_JOBS=4                files checked at once (default: the number of cores)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
tidy="${CLANG_TIDY:-clang-tidy}"
jobs="${TIDY_JOBS:-$(nproc 2>/dev/null || echo 2)}"
if ! command -v "$tidy" >/dev/null 2>&1; then
  echo "run-clang-tidy: $tidy not found (install the clang-tidy package)" >&2
  exit 2
fi

build="${1:-build/tidy}"
[ $# -gt 0 ] && shift
case "$build" in /*) ;; *) build="$root/$build" ;; esac
if [ ! -f "$build/compile_commands.json" ]; then
  # Configuring is enough: clang-tidy reads the compile commands, it needs no objects.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi

# The runtime's and the tool's sources in the database.
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
                       grep -E "^$root/(runtime|tool)/" | sort -u)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "run-clang-tidy: no project sources in $build/compile_commands.json" >&2
  exit 2
fi

out="$(mktemp -d "${TMPDIR:-/tmp}/mg-tidy.XXXXXX")"
trap 'rm -rf "$out"' EXIT
echo "run-clang-tidy: ${#files[@]} files, $jobs at a time"
# Each file's report goes to a log of its own, so parallel runs never interleave.
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$jobs" -I{} bash -c \
    'log="$2/$(printf %s "$1" | tr / _).log"; "$3" -p "$4" --quiet "$1" >"$log" 2>&1 || true' \
    _ {} "$out" "$tidy" "$build"

# One line per finding in a project file (a header's findings come once, however many
# sources include it), its path relative to the root.
cat "$out"/*.log |
  grep -E '^/[^:]+:[0-9]+:[0-9]+: (warning|error): .*\[[A-Za-z0-9.,_-]+\]$' |
  grep -F "$root/" | grep -vF "$build/" |
  sed "s|^$root/||" | sort -u >"$out/findings" || true

if [ ! -s "$out/findings" ]; then
  echo "run-clang-tidy: no findings"
  exit 0
fi
cat "$out/findings"
echo
echo "== findings per file"
cut -d: -f1 "$out/findings" | sort | uniq -c | sort -rn
echo "== findings per check"
sed -E 's/.*\[([^]]+)\]$/\1/' "$out/findings" | tr ',' '\n' | sort | uniq -c | sort -rn
echo "run-clang-tidy: $(wc -l <"$out/findings") findings"
exit 1
