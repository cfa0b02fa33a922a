#!/usr/bin/env bash
# Whole-tool benchmark: mgraft against the bare loop (bench/bare_loop.cpp, the fastest a
# single thread can do the job), a perl one-liner and GNU sed doing the same replacement on
# fresh copies of the same generated trees, in one run.
#
#   bench/site_bench.sh [path/to/mgraft] [parent-folder-for-the-trees]
#
# 1. Sites of 16 KB pages, in two layouts: 100 folders of 100 pages ("tree") and one folder
#    of 10,000 pages ("flat"). On each: `mgraft -r menu.html`, the bare loop, both again
#    pinned to two cores with taskset, `perl -0777 -pi`, `sed -i`, and `sed -i` fanned out
#    over every core with `xargs -P`.
# 2. One page of 70 MB in a million lines: mgraft, the bare loop and `sed -i`, with the peak
#    memory of each against the page's size.
# Every figure is the best wall time of ROUNDS runs on fresh copies, with the user and system
# time of that run (the command and all its children). Ratios are wall times against the
# bare loop's and against sed -i's of the same table.
#
# Settings from the environment (defaults in brackets):
#   ROUNDS [3]           runs per figure
#   LAYOUTS ["tree flat"] which sites to measure
#   FOLDERS [100] PAGES [100]  the tree layout
#   FLAT_PAGES [FOLDERS*PAGES] the flat layout
#   PAGE_BYTES [16384]   size of a generated page
#   BIG_LINES [1000000]  lines of the big page; 0 skips it
#   PIN_CPUS [0,1]       cpu list for the pinned rows; empty skips them
#   JOBS [nproc]         parallel sed processes
#   BARE_LOOP [bench/bare_loop next to mgraft]  the yardstick; rows show "-" without it
# A quick smoke run: ROUNDS=1 FOLDERS=5 PAGES=20 FLAT_PAGES=100 BIG_LINES=20000 bench/site_bench.sh ...
# Build first: cmake --preset bench && cmake --build --preset bench.
set -euo pipefail

MGRAFT=${1:-build/bench/mgraft}
[ -x "$MGRAFT" ] || { echo "mgraft not found at $MGRAFT" >&2; exit 1; }
MGRAFT=$(readlink -f "$MGRAFT")
BARE_LOOP=${BARE_LOOP:-$(dirname "$MGRAFT")/bench/bare_loop}
if [ -x "$BARE_LOOP" ]; then
  BARE_LOOP=$(readlink -f "$BARE_LOOP")
else
  echo "bare loop not found at $BARE_LOOP: its rows are left out" >&2
  BARE_LOOP=
fi
# Everything goes into a fresh folder made under the given one (default: the
# temporary folder), which is removed at the end.
WORK=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/mgraft-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

ROUNDS=${ROUNDS:-3}
LAYOUTS=${LAYOUTS:-tree flat}
FOLDERS=${FOLDERS:-100}
PAGES=${PAGES:-100}
FLAT_PAGES=${FLAT_PAGES:-$((FOLDERS * PAGES))}
PAGE_BYTES=${PAGE_BYTES:-16384}
BIG_LINES=${BIG_LINES:-1000000}
PIN_CPUS=${PIN_CPUS-0,1}
JOBS=${JOBS:-$(nproc)}
if [ -n "$PIN_CPUS" ] && ! command -v taskset > /dev/null; then
  echo "taskset not found: the pinned rows are left out" >&2
  PIN_CPUS=
fi

BLOCK=$'<!--XSTARTX-->\n<nav class="menu">\n  <a href="/index.html">Home</a>\n  <a href="/news/">News</a>\n  <a href="/about.html">About</a>\n</nav>\n<!--XENDX-->\n'
printf '%s' "$BLOCK" > "$WORK/block.txt"
export BLOCK

load() { cut -d ' ' -f 1-3 /proc/loadavg 2> /dev/null || echo "-"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "-" && b != "-" && b > 0) printf "%.2f", a / b; else print "-" }'; }
LOAD_START=$(load)

# The replacement both baselines do: from the start of the line holding the
# start marker to the end of the first line after it holding the end marker.
PERL_EXPR='s/^[^\n]*<!--XSTARTX-->.*?<!--XENDX-->[^\n]*\n?/$ENV{BLOCK}/sm'
SED_ARGS=(-e '/<!--XSTARTX-->/,/<!--XENDX-->/{/<!--XENDX-->/r '"$WORK/block.txt" -e 'd}')

# timed COMMAND...: one run, its output in $WORK/out.txt and $WORK/err.txt; sets run_wall,
# run_user and run_sys in seconds (user and system time include every child it waited for).
timed() {
  local TIMEFORMAT='%3R %3U %3S' report
  if ! report=$( { time "$@" > "$WORK/out.txt" 2> "$WORK/err.txt"; } 2>&1); then
    echo "failed: $*" >&2
    cat "$WORK/err.txt" >&2
    exit 1
  fi
  read -r run_wall run_user run_sys <<< "$report"
}

# Best run per key: wall time and the user and system time of that same run.
declare -A WALL_S USER_S SYS_S PEAK
keep_best() {
  if [ -z "${WALL_S[$1]:-}" ] || awk -v a="$run_wall" -v b="${WALL_S[$1]}" 'BEGIN { exit !(a < b) }'; then
    WALL_S[$1]=$run_wall USER_S[$1]=$run_user SYS_S[$1]=$run_sys
  fi
}

# The commands, each run inside a fresh copy of the site as its working directory.
site_pages() { find . -name '*.html' ! -path ./menu.html -print0; }
run_mgraft() { "$MGRAFT" -r menu.html; }
run_bare() { "$BARE_LOOP" "$WORK/block.txt" .; }
run_mgraft_pinned() { taskset -c "$PIN_CPUS" "$MGRAFT" -r menu.html; }
run_bare_pinned() { taskset -c "$PIN_CPUS" "$BARE_LOOP" "$WORK/block.txt" .; }
run_perl() { site_pages | xargs -0 perl -0777 -pi -e "$PERL_EXPR"; }
run_sed() { site_pages | xargs -0 sed -i "${SED_ARGS[@]}"; }
# One batch of pages per process, so every process has work until the end.
run_sed_fanned() { site_pages | xargs -0 -P "$JOBS" -n "$SED_BATCH" sed -i "${SED_ARGS[@]}"; }
in_dir() { local dir=$1; shift; cd "$dir" && "$@"; }

declare -A LABEL=(
  [mgraft]="mgraft -r" [bare]="bare loop"
  [mgraft_pinned]="mgraft -r, cpus ${PIN_CPUS}" [bare_pinned]="bare loop, cpus ${PIN_CPUS}"
  [perl]="perl -0777 -pi" [sed]="sed -i" [sed_fanned]="sed -i, xargs -P $JOBS"
  [big_mgraft]="mgraft" [big_bare]="bare loop" [big_sed]="sed -i"
)

print_header() { printf '  %-26s %8s %8s %8s  %11s %8s%s\n' "command" "wall s" "user s" "sys s" "/ bare loop" "/ sed" "${1:-}"; }
# print_row KEY BARE_KEY SED_KEY [extra column]
print_row() {
  local key=$1 wall=${WALL_S[$1]:--} user=${USER_S[$1]:--} sys=${SYS_S[$1]:--}
  printf '  %-26s %8s %8s %8s  %11s %8s%s\n' "${LABEL[$key]}" "$wall" "$user" "$sys" \
    "$(ratio "$wall" "${WALL_S[$2]:--}")" "$(ratio "$wall" "${WALL_S[$3]:--}")" "${4:-}"
}

generate_site() {  # root folders pages: folders 0 puts the pages in the root itself
  perl -e '
    my ($root, $folders, $pages, $bytes) = @ARGV;
    mkdir "$root" or die;
    open(my $m, ">", "$root/menu.html") or die;
    print $m "<html><body>\n$ENV{BLOCK}</body></html>\n";
    close $m;
    for my $f (0 .. ($folders > 0 ? $folders - 1 : 0)) {
      my $dir = $folders > 0 ? sprintf("%s/section%03d", $root, $f) : $root;
      mkdir $dir or die if $folders > 0;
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
    }' "$@" "$PAGE_BYTES"
}

REPORT=$WORK/report.txt
: > "$REPORT"

for layout in $LAYOUTS; do
  case $layout in
    tree) folders=$FOLDERS pages=$PAGES shape="$FOLDERS folders x $PAGES pages" ;;
    flat) folders=0 pages=$FLAT_PAGES shape="one folder of $FLAT_PAGES pages" ;;
    *) echo "unknown layout $layout (tree or flat)" >&2; exit 1 ;;
  esac
  total=$((folders > 0 ? folders * pages : pages))
  SED_BATCH=$(( (total + JOBS - 1) / JOBS ))
  keys=(mgraft)
  [ -n "$BARE_LOOP" ] && keys+=(bare)
  if [ -n "$PIN_CPUS" ]; then
    keys+=(mgraft_pinned)
    [ -n "$BARE_LOOP" ] && keys+=(bare_pinned)
  fi
  keys+=(perl sed sed_fanned)

  echo "Generating a site of $shape of $PAGE_BYTES bytes in $WORK ..."
  generate_site "$WORK/site" "$folders" "$pages"
  WALL_S=() USER_S=() SYS_S=()
  differs=()
  for round in $(seq "$ROUNDS"); do
    for key in "${keys[@]}"; do
      rm -rf "$WORK/run"
      cp -a "$WORK/site" "$WORK/run"
      sync
      timed in_dir "$WORK/run" "run_$key"
      keep_best "$key"
      if [ "$key" = mgraft ]; then
        updated=$(tail -n 1 "$WORK/out.txt"); updated=${updated%%...}
        rm -rf "$WORK/reference"
        mv "$WORK/run" "$WORK/reference"
      elif [ "$round" = "$ROUNDS" ] && ! diff -r -q "$WORK/reference" "$WORK/run" > /dev/null; then
        differs+=("${LABEL[$key]}")
      fi
    done
  done
  rm -rf "$WORK/site" "$WORK/run" "$WORK/reference"
  if [ ${#differs[@]} -eq 0 ]; then same=yes; else same="no: $(IFS=,; echo "${differs[*]}")"; fi
  {
    echo "Site, $layout: $shape of $PAGE_BYTES bytes ($updated; results identical: $same)"
    print_header
    for key in "${keys[@]}"; do print_row "$key" bare sed; done
    printf '  %-26s %8s\n' "mgraft / bare loop" "$(ratio "${WALL_S[mgraft]}" "${WALL_S[bare]:--}")" \
      "mgraft / sed -i" "$(ratio "${WALL_S[mgraft]}" "${WALL_S[sed]}")" \
      "mgraft / perl" "$(ratio "${WALL_S[mgraft]}" "${WALL_S[perl]}")"
  } >> "$REPORT"
done

# peak_of COMMAND...: runs it and writes its peak resident size in KB to $WORK/peak.txt.
peak_of() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' -o "$WORK/peak.txt" "$@"
  else
    # No /usr/bin/time: perl waits for the run and reads the children's usage.
    perl -e '
      my $pid = fork(); if ($pid == 0) { exec @ARGV; exit 127 }
      waitpid($pid, 0);
      my @r = eval { require BSD::Resource; BSD::Resource::getrusage(BSD::Resource::RUSAGE_CHILDREN()) };
      open(my $o, ">", "'"$WORK/peak.txt"'"); print $o (@r ? $r[2] : "-"), "\n"; exit($? >> 8);' "$@"
  fi
}

if [ "$BIG_LINES" -gt 0 ]; then
  echo "Generating one page of $BIG_LINES lines ..."
  mkdir -p "$WORK/big-mgraft" "$WORK/big-bare" "$WORK/big-sed"
  perl -e '
    my ($path, $lines) = @ARGV;
    open(my $o, ">", $path) or die;
    print $o "<html>\n<body>\n<!--XSTARTX-->\n<nav>old menu</nav>\n<!--XENDX-->\n";
    for my $i (5 .. $lines - 3) {
      printf $o "<p>Line %07d of a very long page, with a few words to fill it.</p>\n", $i;
    }
    print $o "</body>\n</html>\n";
    close $o;' "$WORK/big.html" "$BIG_LINES"
  printf '<html><body>\n%s</body></html>\n' "$BLOCK" > "$WORK/big-mgraft/menu.html"
  big_bytes=$(stat -c %s "$WORK/big.html")
  big_keys=(big_mgraft)
  [ -n "$BARE_LOOP" ] && big_keys+=(big_bare)
  big_keys+=(big_sed)
  run_big_mgraft() { cd "$WORK/big-mgraft" && peak_of "$MGRAFT" menu.html; }
  run_big_bare() { peak_of "$BARE_LOOP" "$WORK/block.txt" "$WORK/big-bare"; }
  run_big_sed() { peak_of sed -i "${SED_ARGS[@]}" "$WORK/big-sed/big.html"; }
  WALL_S=() USER_S=() SYS_S=()
  for round in $(seq "$ROUNDS"); do
    for key in "${big_keys[@]}"; do
      folder=$WORK/${key/_/-}
      cp "$WORK/big.html" "$folder/big.html"
      sync
      timed "run_$key"
      before=${WALL_S[$key]:-}
      keep_best "$key"
      if [ "${WALL_S[$key]}" != "$before" ]; then PEAK[$key]=$(tail -n 1 "$WORK/peak.txt"); fi
    done
  done
  same_big=yes
  cmp -s "$WORK/big-mgraft/big.html" "$WORK/big-sed/big.html" || same_big=no
  if [ -n "$BARE_LOOP" ]; then cmp -s "$WORK/big-mgraft/big.html" "$WORK/big-bare/big.html" || same_big=no; fi
  peak_column() {
    local kb=${PEAK[$1]:--}
    if [ "$kb" = "-" ]; then echo "        -"; else
      printf '%9s KB = %s x the page' "$kb" "$(ratio "$((kb * 1024))" "$big_bytes")"; fi
  }
  {
    echo "Big page: $BIG_LINES lines, $big_bytes bytes (results identical: $same_big)"
    print_header "       peak memory"
    for key in "${big_keys[@]}"; do print_row "$key" big_bare big_sed " $(peak_column "$key")"; done
    printf '  %-26s %8s   (target at most 1.20)\n' "mgraft / sed -i" "$(ratio "${WALL_S[big_mgraft]}" "${WALL_S[big_sed]}")"
    printf '  %-26s %8s   (target at most 2.00)\n' "mgraft peak / page" \
      "$(if [ "${PEAK[big_mgraft]:--}" = "-" ]; then echo -; else ratio "$((PEAK[big_mgraft] * 1024))" "$big_bytes"; fi)"
  } >> "$REPORT"
fi

fs_type=$(df -T "$WORK" 2> /dev/null | awk 'NR == 2 { print $2 }')
echo
echo "Best of $ROUNDS runs each, on fresh copies, in $WORK (${fs_type:-unknown file system})"
echo "$(nproc) cpus; load average at start $LOAD_START, at end $(load); sed fanned out to $JOBS processes"
echo "Times in seconds, user and system of the best run; ratios are of wall times"
cat "$REPORT"
