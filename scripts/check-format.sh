#!/usr/bin/env bash
# Checks every tracked .cpp and .hpp file against .clang-format without changing any.
# Exits non-zero and names the files that need formatting when one differs.
#
#   scripts/check-format.sh            check the whole tree
#   scripts/check-format.sh FILE...    check only these files
#   CLANG_FORMAT=clang-format-14       the formatter to use (default: clang-format)
#
# To format a file in place: clang-format -i FILE
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
formatter="${CLANG_FORMAT:-clang-format}"
if ! command -v "$formatter" >/dev/null 2>&1; then
  echo "check-format: $formatter not found (install the clang-format package)" >&2
  exit 2
fi

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp')
fi

unformatted=()
for file in "${files[@]}"; do
  # A tracked file deleted in the work tree is not there to check.
  [ -f "$file" ] || continue
  if ! "$formatter" --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done

if [ ${#unformatted[@]} -gt 0 ]; then
  printf '%s\n' "${unformatted[@]}"
  echo "check-format: ${#unformatted[@]} of ${#files[@]} files need formatting (clang-format -i FILE)"
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
