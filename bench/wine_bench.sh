#!/usr/bin/env bash
# Windows benchmark under Wine: mgraft.exe against a bare Win32 loop (bench/bare_loop_win32.cpp,
# the fastest a single thread can do the job there), on fresh copies of the same generated tree,
# runs of the two interleaved, both pinned with taskset to the same processors as the Wine
# server they talk to (started pinned first, so every call of theirs is served there).
#
#   bench/wine_bench.sh [path/to/mgraft.exe] [parent-folder-for-the-trees]
#
# Prints every run's wall time, then the median of each and their ratio.
#
# Settings from the environment (defaults in brackets):
#   ROUNDS [5]             runs of each command
#   FOLDERS [100] PAGES [100]  the tree: FOLDERS folders of PAGES pages
#   PAGE_BYTES [16384]     size of a generated page
#   PIN_CPUS [2,3]         the processors of the Wine server and both programs
#   CONSOLE [0]            1: a third row, mgraft.exe writing to a terminal (through `script`)
#                          instead of a file
#   MGRAFT_ARGS [-r menu.html]
# The bare loop is built here with the compiler of the windows preset's toolchain (from
# build/windows/CMakeCache.txt), into the parent folder.
# Build first: cmake --preset windows && cmake --build build/windows --target mgraft.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
MGRAFT=${1:-$here/build/windows/mgraft.exe}
[ -f "$MGRAFT" ] || { echo "mgraft.exe not found at $MGRAFT" >&2; exit 1; }
MGRAFT=$(readlink -f "$MGRAFT")
WORK=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/mgraft-wine-bench-XXXXXX")
ROUNDS=${ROUNDS:-5}
FOLDERS=${FOLDERS:-100}
PAGES=${PAGES:-100}
PAGE_BYTES=${PAGE_BYTES:-16384}
PIN_CPUS=${PIN_CPUS:-2,3}
CONSOLE=${CONSOLE:-0}
read -r -a MGRAFT_ARGS <<< "${MGRAFT_ARGS:--r menu.html}"

wine=wine
for candidate in /usr/lib/wine/wine64 /usr/bin/wine64; do
  if [ -x "$candidate" ]; then wine=$candidate; break; fi
done
server=wineserver
for candidate in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
  if [ -x "$candidate" ]; then server=$candidate; break; fi
done
export WINEPREFIX=${WINEPREFIX:-$WORK/prefix}
export WINEDEBUG=-all
cleanup() {
  "$server" -k 2> /dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$here/build/windows/CMakeCache.txt" 2> /dev/null || true)
[ -n "$compiler" ] || compiler=x86_64-w64-mingw32-g++
BARE=$WORK/bare_loop_win32.exe
"$compiler" -std=c++20 -O2 -DNDEBUG -static -static-libgcc -static-libstdc++ -o "$BARE" "$here/bench/bare_loop_win32.cpp"

BLOCK=$'<!--XSTARTX-->\n<nav class="menu">\n  <a href="/index.html">Home</a>\n  <a href="/news/">News</a>\n  <a href="/about.html">About</a>\n</nav>\n<!--XENDX-->\n'
printf '%s' "$BLOCK" > "$WORK/block.txt"
export BLOCK
perl -e '
  my ($root, $folders, $pages, $bytes) = @ARGV;
  mkdir "$root" or die;
  open(my $m, ">", "$root/menu.html") or die;
  print $m "<html><body>\n$ENV{BLOCK}</body></html>\n";
  close $m;
  for my $f (0 .. $folders - 1) {
    my $dir = sprintf("%s/section%03d", $root, $f);
    mkdir $dir or die;
    for my $p (0 .. $pages - 1) {
      my $head = "<!DOCTYPE html>\n<html>\n<head><title>Page $f.$p</title></head>\n<body>\n" .
                 "<!--XSTARTX-->\n<nav>old menu</nav>\n<!--XENDX-->\n";
      my $body = "";
      my $n = 0;
      while (length($head) + length($body) < $bytes - 64) {
        $body .= "<p>Paragraph $n of page $p in section $f, some ordinary words.</p>\n";
        $n++;
      }
      open(my $o, ">", "$dir/page$p.html") or die;
      print $o $head, $body, "</body>\n</html>\n";
      close $o;
    }
  }' "$WORK/site" "$FOLDERS" "$PAGES" "$PAGE_BYTES"

# The server first, pinned, and kept up for all runs; a first program sets the prefix up.
mkdir -p "$WINEPREFIX"
taskset -c "$PIN_CPUS" "$server" -p
taskset -c "$PIN_CPUS" "$wine" wineboot --init > /dev/null 2>&1 || true

run_mgraft() { taskset -c "$PIN_CPUS" "$wine" "$MGRAFT" "${MGRAFT_ARGS[@]}" > "$WORK/out.txt" 2>&1; }
run_bare() { taskset -c "$PIN_CPUS" "$wine" "$BARE" "$WORK/block.txt" . > "$WORK/out.txt" 2>&1; }
# A terminal as standard output and error, as a console window gives them.
run_console() {
  local command
  printf -v command '%q ' taskset -c "$PIN_CPUS" "$wine" "$MGRAFT" "${MGRAFT_ARGS[@]}"
  script -qec "$command" /dev/null > "$WORK/out.txt" 2>&1
}

keys=(mgraft bare)
[ "$CONSOLE" = 1 ] && keys+=(console)
declare -A TIMES
for round in $(seq 1 "$ROUNDS"); do
  for key in "${keys[@]}"; do
    rm -rf "$WORK/copy"
    cp -r "$WORK/site" "$WORK/copy"
    start=$(date +%s.%N)
    (cd "$WORK/copy" && "run_$key") || { echo "run_$key failed:" >&2; cat "$WORK/out.txt" >&2; exit 1; }
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    TIMES[$key]+="$t "
    echo "round $round $key $t s"
  done
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo
echo "tree: $FOLDERS folders x $PAGES pages of $PAGE_BYTES bytes; cpus $PIN_CPUS; $ROUNDS rounds"
for key in "${keys[@]}"; do
  printf '  %-22s median %8s s   (%s)\n' "$key" "$(median <<< "${TIMES[$key]}")" "${TIMES[$key]% }"
done
m=$(median <<< "${TIMES[mgraft]}")
b=$(median <<< "${TIMES[bare]}")
printf '  %-22s %8s\n' "mgraft.exe / bare loop" "$(awk -v a="$m" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
if [ "$CONSOLE" = 1 ]; then
  c=$(median <<< "${TIMES[console]}")
  printf '  %-22s %8s\n' "terminal / redirected" "$(awk -v a="$c" -v b="$m" 'BEGIN { printf "%.2f", a / b }')"
fi
