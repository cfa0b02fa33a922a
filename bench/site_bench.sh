#!/usr/bin/env bash
# Whole-tool benchmark: mgraft against its yardsticks and against the common tools doing the
# same replacement, on fresh copies of the same generated sites, in one run.
#
#   bench/site_bench.sh [path/to/mgraft] [parent-folder-for-the-trees]
#
# The yardsticks: the bare loop (bench/bare_loop.cpp, the fastest one thread can do the job)
# and the parallel loop (bench/parallel_loop.cpp, the same job over one forked process per
# processor, claiming pages 16 at a time from a counter in shared memory).
# 1. Sites of 16 KB pages, 100 folders of 100 pages ("tree") and one folder of 10,000 pages
#    ("flat"), in the given folder (tmpfs at best): `mgraft -r` with the default workers against
#    the parallel loop and `sed -i` over `xargs -P`; `mgraft -r --jobs=1` against the bare loop;
#    both pinned to two processors; `perl -0777 -pi` and a plain `sed -i`.
# 2. The same sites on a disk file system (DISK_DIR): the default run, the parallel loop and
#    `sed -i` over `xargs -P`.
# 3. The tree of 1 KB pages: `--jobs=1` against the bare loop.
# 4. `mgraft -r --check` with the default workers on a current tree against one `grep -rLF`
#    of a text no page holds.
# 5. A chain of nested folders, one small page in each: time and peak memory of mgraft and
#    the bare loop.
# 6. One page of 70 MB in a million lines: mgraft, the bare loop and `sed -i`, with the peak
#    memory of each against the page's size.
# 7. A slow file system: bench/delay_fs (a FUSE passthrough that waits before every answer)
#    over a smaller tree, at each delay: `mgraft -r` with several worker counts and the
#    default against `sed -i` over `xargs -P`. Left out, with the reason, where FUSE is not
#    there or cannot mount.
# Each table runs its commands in turn, round after round (A B C A B C ...), each on a fresh
# copy, and gives the median of the rounds: wall time, and user and system time (the command
# and every child it waited for). Ratios are of median wall times in the same table; the lines
# under a table name the figures the project holds itself to ("target").
#
# Settings from the environment (defaults in brackets):
#   ROUNDS [5]            rounds per table
#   LAYOUTS ["tree flat"] which sites to measure
#   FOLDERS [100] PAGES [100]  the tree layout
#   FLAT_PAGES [FOLDERS*PAGES] the flat layout
#   PAGE_BYTES [16384]    size of a generated page
#   SMALL_PAGE_BYTES [1024] size of the small pages of table 3; 0 skips it
#   DISK_DIR [/var/tmp]   a folder on a disk file system for table 2; empty skips it
#   CHAIN_DEPTH [10000]   folders in the chain; 0 skips it
#   BIG_LINES [1000000]   lines of the big page; 0 skips it
#   PIN_CPUS [0,1]        cpu list for the pinned rows; empty skips them
#   JOBS [nproc]          parallel sed processes
#   FUSE_DELAYS_US ["200 1000"]  delays of the slow file system in microseconds; empty skips it
#   FUSE_FOLDERS [10] FUSE_PAGES [50]  its tree
#   FUSE_WORKERS ["1 8 32 64"]  the --jobs rows on it (the default run is always there)
#   FUSE_SED_JOBS ["$JOBS 64"]  the xargs -P rows on it
#   BARE_LOOP, PARALLEL_LOOP, DELAY_FS [bench/<name> next to mgraft]  rows show "-" without them
# A quick smoke run: ROUNDS=1 FOLDERS=5 PAGES=20 FLAT_PAGES=100 BIG_LINES=20000 CHAIN_DEPTH=200 FUSE_FOLDERS=2 FUSE_PAGES=10 bench/site_bench.sh ...
# Build first: cmake --preset bench && cmake --build --preset bench.
set -euo pipefail

MGRAFT=${1:-build/bench/mgraft}
[ -x "$MGRAFT" ] || { echo "mgraft not found at $MGRAFT" >&2; exit 1; }
MGRAFT=$(readlink -f "$MGRAFT")
NOTES=()  # why rows are left out, printed with the tables
tool_next_to_mgraft() {  # variable name: sets it to the program's path, or empty
  local var=$1 name=$2 path
  path=${!var:-$(dirname "$MGRAFT")/bench/$name}
  if [ -x "$path" ]; then
    printf -v "$var" '%s' "$(readlink -f "$path")"
  else
    NOTES+=("$name not found at $path: its rows are left out")
    printf -v "$var" '%s' ""
  fi
}
tool_next_to_mgraft BARE_LOOP bare_loop
tool_next_to_mgraft PARALLEL_LOOP parallel_loop

ROUNDS=${ROUNDS:-5}
LAYOUTS=${LAYOUTS:-tree flat}
FOLDERS=${FOLDERS:-100}
PAGES=${PAGES:-100}
FLAT_PAGES=${FLAT_PAGES:-$((FOLDERS * PAGES))}
PAGE_BYTES=${PAGE_BYTES:-16384}
SMALL_PAGE_BYTES=${SMALL_PAGE_BYTES:-1024}
DISK_DIR=${DISK_DIR-/var/tmp}
CHAIN_DEPTH=${CHAIN_DEPTH:-10000}
BIG_LINES=${BIG_LINES:-1000000}
PIN_CPUS=${PIN_CPUS-0,1}
JOBS=${JOBS:-$(nproc)}
FUSE_DELAYS_US=${FUSE_DELAYS_US-200 1000}
FUSE_FOLDERS=${FUSE_FOLDERS:-10}
FUSE_PAGES=${FUSE_PAGES:-50}
FUSE_WORKERS=${FUSE_WORKERS:-1 8 32 64}
FUSE_SED_JOBS=${FUSE_SED_JOBS:-$JOBS 64}
if [ -n "$PIN_CPUS" ] && ! command -v taskset > /dev/null; then
  NOTES+=("taskset not found: the pinned rows are left out")
  PIN_CPUS=
fi

# Everything goes into fresh folders made under the given one (default: the temporary
# folder) and under DISK_DIR, which are removed at the end.
WORK=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/mgraft-bench-XXXXXX")
DISK_WORK=
MOUNTED=
DELAY_PID=
cleanup() {
  if [ -n "$MOUNTED" ]; then fusermount3 -u "$MOUNTED" 2> /dev/null || true; fi
  if [ -n "$DELAY_PID" ]; then wait "$DELAY_PID" 2> /dev/null || true; fi
  rm -rf "$WORK"
  if [ -n "$DISK_WORK" ]; then rm -rf "$DISK_WORK"; fi
}
trap cleanup EXIT
fs_of() { df -T "$1" 2> /dev/null | awk 'NR == 2 { print $2 }'; }
if [ -n "$DISK_DIR" ]; then
  if [ -d "$DISK_DIR" ] && DISK_WORK=$(mktemp -d "$DISK_DIR/mgraft-bench-XXXXXX"); then
    case $(fs_of "$DISK_WORK") in
      tmpfs | ramfs) NOTES+=("DISK_DIR $DISK_DIR is on $(fs_of "$DISK_WORK"), not a disk") ;;
    esac
  else
    NOTES+=("DISK_DIR $DISK_DIR cannot be written: the disk rows are left out")
    DISK_WORK=
  fi
fi

BLOCK=$'<!--XSTARTX-->\n<nav class="menu">\n  <a href="/index.html">Home</a>\n  <a href="/news/">News</a>\n  <a href="/about.html">About</a>\n</nav>\n<!--XENDX-->\n'
printf '%s' "$BLOCK" > "$WORK/block.txt"
export BLOCK

load() { cut -d ' ' -f 1-3 /proc/loadavg 2> /dev/null || echo "-"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "-" && b != "-" && b > 0) printf "%.2f", a / b; else print "-" }'; }
median() {  # numbers...: their median, or "-" when there are none
  if [ $# -eq 0 ]; then echo "-"; return; fi
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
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

# peak_of COMMAND...: runs it and writes its peak resident size in KB to $WORK/peak.txt.
peak_of() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' -o "$WORK/peak.txt" "$@"
  else
    echo "-" > "$WORK/peak.txt"
    "$@"
  fi
}
[ -x /usr/bin/time ] || NOTES+=("/usr/bin/time not found (apt-get install time): no peak memory")

# Every round's figures per key of the table in hand; the medians from them.
declare -A WALLS USERS SYSS PEAKS WALL_S USER_S SYS_S PEAK LABEL
reset_figures() { WALLS=() USERS=() SYSS=() PEAKS=() WALL_S=() USER_S=() SYS_S=() PEAK=(); }
keep() {  # key [peak in KB]
  WALLS[$1]+=" $run_wall" USERS[$1]+=" $run_user" SYSS[$1]+=" $run_sys"
  if [ -n "${2:-}" ] && [ "$2" != "-" ]; then PEAKS[$1]+=" $2"; fi
}
take_medians() {
  local key
  for key in "$@"; do
    # shellcheck disable=SC2086  # the lists are words on purpose
    WALL_S[$key]=$(median ${WALLS[$key]:-}) USER_S[$key]=$(median ${USERS[$key]:-}) SYS_S[$key]=$(median ${SYSS[$key]:-})
    # shellcheck disable=SC2086
    PEAK[$key]=$(median ${PEAKS[$key]:-})
  done
}

# The commands, each run inside a fresh copy of the site as its working directory.
site_pages() { find . -name '*.html' ! -path ./menu.html -print0; }
run_mgraft() { "$MGRAFT" -r menu.html; }
run_mgraft_j1() { "$MGRAFT" -r --jobs=1 menu.html; }
run_bare() { "$BARE_LOOP" "$WORK/block.txt" .; }
run_parallel() { "$PARALLEL_LOOP" "$WORK/block.txt" .; }
run_mgraft_pinned() { taskset -c "$PIN_CPUS" "$MGRAFT" -r menu.html; }
run_bare_pinned() { taskset -c "$PIN_CPUS" "$BARE_LOOP" "$WORK/block.txt" .; }
run_perl() { site_pages | xargs -0 perl -0777 -pi -e "$PERL_EXPR"; }
run_sed() { site_pages | xargs -0 sed -i "${SED_ARGS[@]}"; }
# One batch of pages per process, so every process has work until the end.
run_sed_fanned() { site_pages | xargs -0 -P "$JOBS" -n "$SED_BATCH" sed -i "${SED_ARGS[@]}"; }
run_mgraft_chain() { peak_of "$MGRAFT" -r menu.html; }
run_bare_chain() { peak_of "$BARE_LOOP" "$WORK/block.txt" .; }
# grep -L returns 1 whether or not it lists a page: only 2 is a fault.
run_grep() { grep -rLF 'text that no page holds' . || [ $? -eq 1 ]; }
in_dir() { local dir=$1; shift; cd "$dir" && "$@"; }

LABEL=(
  [mgraft]="mgraft -r" [mgraft_j1]="mgraft -r --jobs=1" [bare]="bare loop" [parallel]="parallel loop"
  [mgraft_pinned]="mgraft -r, cpus ${PIN_CPUS}" [bare_pinned]="bare loop, cpus ${PIN_CPUS}"
  [perl]="perl -0777 -pi" [sed]="sed -i" [sed_fanned]="sed -i, xargs -P $JOBS"
  [mgraft_chain]="mgraft -r" [bare_chain]="bare loop"
  [big_mgraft]="mgraft" [big_bare]="bare loop" [big_sed]="sed -i"
  [check]="mgraft -r --check" [grep]="grep -rLF <absent text>"
)
# The yardstick each row is held against in the "/ yardstick" column, and its short name there.
declare -A SHORT=([bare_pinned]=bare [bare_chain]=bare [big_bare]=bare)
declare -A YARDSTICK=(
  [mgraft]=parallel [mgraft_j1]=bare [mgraft_pinned]=bare_pinned [sed_fanned]=parallel
  [mgraft_chain]=bare_chain [big_mgraft]=big_bare [big_sed]=big_bare [check]=grep
)

generate_site() {  # root folders pages bytes: folders 0 puts the pages in the root itself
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
    }' "$@"
}

# A chain of folders d/d/d/..., one small page in each, the source at the top.
generate_chain() {  # root depth
  perl -e '
    my ($root, $depth) = @ARGV;
    mkdir "$root" or die;
    chdir "$root" or die;
    open(my $m, ">", "menu.html") or die;
    print $m "<html><body>\n$ENV{BLOCK}</body></html>\n";
    close $m;
    for my $d (1 .. $depth) {
      mkdir "d" or die "$d: $!";
      chdir "d" or die;
      open(my $o, ">", "page.html") or die;
      print $o "<html>\n<body>\n<!--XSTARTX-->\n<nav>old menu</nav>\n<!--XENDX-->\n<p>Level $d.</p>\n</body>\n</html>\n";
      close $o;
    }' "$@"
}

print_header() { printf '  %-30s %8s %8s %8s  %12s%s\n' "command" "wall s" "user s" "sys s" "/ yardstick" "${1:-}"; }
print_row() {  # key [extra column]
  local key=$1 wall=${WALL_S[$1]:--}
  [ "$wall" = "-" ] && return
  local against=${YARDSTICK[$key]:-} shown="-"
  if [ -n "$against" ] && [ "${WALL_S[$against]:--}" != "-" ]; then
    shown="$(ratio "$wall" "${WALL_S[$against]}") ${SHORT[$against]:-${LABEL[$against]%% *}}"
  fi
  printf '  %-30s %8s %8s %8s  %12s%s\n' "${LABEL[$key]}" "$wall" "${USER_S[$key]}" "${SYS_S[$key]}" "$shown" "${2:-}"
}
target() {  # label a b limit [below]: the line of a ratio a/b against its limit
  local r
  r=$(ratio "${WALL_S[$2]:--}" "${WALL_S[$3]:--}")
  [ "$r" = "-" ] && return
  printf '  %-44s %6s   (target %s %s)\n' "$1" "$r" "${5:-at most}" "$4"
}

# How run_table makes a fresh copy and compares two results; the chain is too deep for
# cp and diff (its paths pass PATH_MAX), so it is made anew each time and compared by a walk
# that goes down folder by folder.
copy_site() { cp -a "$1" "$2"; }
same_site() { diff -r -q "$1" "$2" > /dev/null; }
COPY=copy_site SAME=same_site
copy_chain() { generate_chain "$2" "$CHAIN_DEPTH"; }
chain_digest() {  # root: one digest of every file of the chain, level by level
  perl -MDigest::MD5 -e '
    my $md5 = Digest::MD5->new;
    chdir $ARGV[0] or die;
    for (;;) {
      for my $name (sort glob("*.html")) { open(my $f, "<", $name) or die; $md5->add($name, "\0"); $md5->addfile($f); }
      last unless -d "d";
      chdir "d" or die;
    }
    print $md5->hexdigest, "\n";' "$1"
}
same_chain() { [ "$(chain_digest "$1")" = "$(chain_digest "$2")" ]; }

# run_table SITE TARGET_FOLDER SYNC KEYS...: ROUNDS rounds of the keys in turn, each on a
# fresh copy of SITE in TARGET_FOLDER ($COPY makes it, $SAME compares); the first key's result
# is the reference the others must equal. Sets the medians, $updated (mgraft's count line)
# and $same.
run_table() {
  local site=$1 target_dir=$2 do_sync=$3 round key
  shift 3
  reset_figures
  local differs=()
  for round in $(seq "$ROUNDS"); do
    for key in "$@"; do
      rm -rf "$target_dir/run"
      "$COPY" "$site" "$target_dir/run"
      if [ "$do_sync" = yes ]; then sync; fi
      timed in_dir "$target_dir/run" "run_$key"
      keep "$key" "$(tail -n 1 "$WORK/peak.txt" 2> /dev/null || echo -)"
      rm -f "$WORK/peak.txt"
      if [ "$key" = "$1" ]; then
        updated=$(tail -n 1 "$WORK/out.txt")
        updated=${updated%%...}
        rm -rf "$target_dir/reference"
        mv "$target_dir/run" "$target_dir/reference"
      elif [ "$round" = "$ROUNDS" ] && ! "$SAME" "$target_dir/reference" "$target_dir/run"; then
        differs+=("${LABEL[$key]}")
      fi
    done
  done
  rm -rf "$target_dir/run"
  take_medians "$@"
  if [ ${#differs[@]} -eq 0 ]; then same=yes; else same="no: $(IFS=,; echo "${differs[*]}")"; fi
}

REPORT=$WORK/report.txt
: > "$REPORT"
with_tools() {  # keys...: those whose programs are there
  local key out=()
  for key in "$@"; do
    case $key in
      bare | bare_pinned | bare_chain | big_bare) [ -n "$BARE_LOOP" ] || continue ;;
      parallel) [ -n "$PARALLEL_LOOP" ] || continue ;;
    esac
    case $key in *_pinned) [ -n "$PIN_CPUS" ] || continue ;; esac
    out+=("$key")
  done
  echo "${out[@]}"
}

layout_shape() {  # layout: sets folders, pages, shape, total
  case $1 in
    tree) folders=$FOLDERS pages=$PAGES shape="$FOLDERS folders x $PAGES pages" ;;
    flat) folders=0 pages=$FLAT_PAGES shape="one folder of $FLAT_PAGES pages" ;;
    *) echo "unknown layout $1 (tree or flat)" >&2; exit 1 ;;
  esac
  total=$((folders > 0 ? folders * pages : pages))
  SED_BATCH=$(( (total + JOBS - 1) / JOBS ))
}

# 1 to 4: the sites.
for layout in $LAYOUTS; do
  layout_shape "$layout"
  echo "Site, $layout: $shape of $PAGE_BYTES bytes ..."
  generate_site "$WORK/site" "$folders" "$pages" "$PAGE_BYTES"
  # shellcheck disable=SC2046  # with_tools gives the keys as words
  set -- $(with_tools mgraft parallel sed_fanned mgraft_j1 bare mgraft_pinned bare_pinned perl sed)
  run_table "$WORK/site" "$WORK" no "$@"
  {
    echo "Site, $layout: $shape of $PAGE_BYTES bytes, $(fs_of "$WORK") ($updated; results identical: $same)"
    print_header
    for key in "$@"; do print_row "$key"; done
    target "mgraft -r / parallel loop" mgraft parallel 1.15
    target "mgraft -r / sed -i, xargs -P $JOBS" mgraft sed_fanned 1.00 below
    target "mgraft -r --jobs=1 / bare loop" mgraft_j1 bare 1.08
  } >> "$REPORT"

  if [ "$layout" = tree ]; then
    # A current site: the reference mgraft just wrote.
    if (cd "$WORK/reference" && "$MGRAFT" -r --check menu.html > /dev/null 2>&1); then
      reset_figures
      for round in $(seq "$ROUNDS"); do
        timed in_dir "$WORK/reference" run_grep
        keep grep
        timed in_dir "$WORK/reference" "$MGRAFT" -r --check menu.html
        keep check
      done
      take_medians grep check
      {
        echo "Dry run of a current site, $layout: $shape of $PAGE_BYTES bytes, $(fs_of "$WORK")"
        print_header
        print_row grep
        print_row check
        target "mgraft -r --check / grep -rLF" check grep 0.50
      } >> "$REPORT"
    else
      NOTES+=("mgraft -r --check found the written tree not current: the dry-run rows are left out")
    fi
  fi
  rm -rf "$WORK/reference"

  if [ -n "$DISK_WORK" ]; then
    echo "Site, $layout, on $(fs_of "$DISK_WORK") ..."
    # shellcheck disable=SC2046
    set -- $(with_tools mgraft parallel sed_fanned)
    run_table "$WORK/site" "$DISK_WORK" yes "$@"
    rm -rf "$DISK_WORK/reference"
    {
      echo "Site, $layout: $shape of $PAGE_BYTES bytes, $(fs_of "$DISK_WORK") in $DISK_DIR ($updated; results identical: $same)"
      print_header
      for key in "$@"; do print_row "$key"; done
      target "mgraft -r / parallel loop" mgraft parallel 1.15
      target "mgraft -r / sed -i, xargs -P $JOBS" mgraft sed_fanned 1.00 below
    } >> "$REPORT"
  fi
  rm -rf "$WORK/site"

  if [ "$layout" = tree ] && [ "$SMALL_PAGE_BYTES" -gt 0 ]; then
    echo "Site, $layout: $shape of $SMALL_PAGE_BYTES bytes ..."
    generate_site "$WORK/site" "$folders" "$pages" "$SMALL_PAGE_BYTES"
    # shellcheck disable=SC2046
    set -- $(with_tools mgraft_j1 bare)
    run_table "$WORK/site" "$WORK" no "$@"
    rm -rf "$WORK/site" "$WORK/reference"
    {
      echo "Site, $layout: $shape of $SMALL_PAGE_BYTES bytes, $(fs_of "$WORK") ($updated; results identical: $same)"
      print_header
      for key in "$@"; do print_row "$key"; done
      target "mgraft -r --jobs=1 / bare loop" mgraft_j1 bare 1.08
    } >> "$REPORT"
  fi
done

# 5: the chain.
if [ "$CHAIN_DEPTH" -gt 0 ]; then
  echo "A chain of $CHAIN_DEPTH folders ..."
  # shellcheck disable=SC2046
  set -- $(with_tools mgraft_chain bare_chain)
  COPY=copy_chain SAME=same_chain
  run_table - "$WORK" no "$@"
  COPY=copy_site SAME=same_site
  rm -rf "$WORK/reference"
  {
    echo "A chain of $CHAIN_DEPTH nested folders, a page of a few lines in each, $(fs_of "$WORK") ($updated; results identical: $same)"
    print_header "   peak memory"
    for key in "$@"; do print_row "$key" "   ${PEAK[$key]} KB"; done
    if [ "${PEAK[mgraft_chain]:--}" != "-" ]; then
      printf '  %-44s %6s   (target at most 30.0)\n' "mgraft -r peak, MB" "$(awk -v k="${PEAK[mgraft_chain]}" 'BEGIN { printf "%.1f", k / 1024 }')"
    fi
  } >> "$REPORT"
fi

# 6: the big page.
if [ "$BIG_LINES" -gt 0 ]; then
  echo "One page of $BIG_LINES lines ..."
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
  # shellcheck disable=SC2046
  set -- $(with_tools big_mgraft big_bare big_sed)
  run_big_mgraft() { cd "$WORK/big-mgraft" && peak_of "$MGRAFT" menu.html; }
  run_big_bare() { peak_of "$BARE_LOOP" "$WORK/block.txt" "$WORK/big-bare"; }
  run_big_sed() { peak_of sed -i "${SED_ARGS[@]}" "$WORK/big-sed/big.html"; }
  reset_figures
  for round in $(seq "$ROUNDS"); do
    for key in "$@"; do
      cp "$WORK/big.html" "$WORK/${key/_/-}/big.html"
      timed "run_$key"
      keep "$key" "$(tail -n 1 "$WORK/peak.txt")"
    done
  done
  take_medians "$@"
  same_big=yes
  cmp -s "$WORK/big-mgraft/big.html" "$WORK/big-sed/big.html" || same_big=no
  if [ -n "$BARE_LOOP" ]; then cmp -s "$WORK/big-mgraft/big.html" "$WORK/big-bare/big.html" || same_big=no; fi
  rm -rf "$WORK/big.html" "$WORK/big-mgraft" "$WORK/big-bare" "$WORK/big-sed"
  peak_column() {
    local kb=${PEAK[$1]:--}
    if [ "$kb" = "-" ]; then echo "        -"; else
      printf '%9s KB = %s x the page' "$kb" "$(ratio "$((kb * 1024))" "$big_bytes")"; fi
  }
  {
    echo "Big page: $BIG_LINES lines, $big_bytes bytes, $(fs_of "$WORK") (results identical: $same_big)"
    print_header "      peak memory"
    for key in "$@"; do print_row "$key" " $(peak_column "$key")"; done
    target "mgraft / bare loop" big_mgraft big_bare 1.10
    if [ "${PEAK[big_mgraft]:--}" != "-" ]; then
      printf '  %-44s %6s   (target at most 1.10)\n' "mgraft peak / page" "$(ratio "$((PEAK[big_mgraft] * 1024))" "$big_bytes")"
    fi
  } >> "$REPORT"
fi

# 7: the slow file system.
fuse_reason=
if [ -n "$FUSE_DELAYS_US" ]; then
  DELAY_FS=${DELAY_FS:-$(dirname "$MGRAFT")/bench/delay_fs}
  if [ ! -x "$DELAY_FS" ]; then
    fuse_reason="delay_fs not built (FUSE 3 missing when configured: apt-get install libfuse3-dev fuse3)"
  elif [ ! -c /dev/fuse ]; then
    fuse_reason="no /dev/fuse"
  elif ! command -v fusermount3 > /dev/null; then
    fuse_reason="fusermount3 not found (apt-get install fuse3)"
  fi
fi
# mount_delay_fs MICROSECONDS: mounts the backing folder on $WORK/mnt; false when it does not come up.
mount_delay_fs() {
  mkdir -p "$WORK/back" "$WORK/mnt"
  "$DELAY_FS" "$WORK/back" "$WORK/mnt" "$1" > "$WORK/delay_fs.log" 2>&1 &
  DELAY_PID=$!
  for _ in $(seq 50); do
    if mountpoint -q "$WORK/mnt" 2> /dev/null; then MOUNTED=$WORK/mnt; return 0; fi
    kill -0 "$DELAY_PID" 2> /dev/null || break
    sleep 0.1
  done
  kill "$DELAY_PID" 2> /dev/null || true
  wait "$DELAY_PID" 2> /dev/null || true
  DELAY_PID=
  return 1
}
unmount_delay_fs() {
  fusermount3 -u "$MOUNTED"
  wait "$DELAY_PID" 2> /dev/null || true
  MOUNTED="" DELAY_PID=""
}
if [ -n "$FUSE_DELAYS_US" ] && [ -z "$fuse_reason" ]; then
  fuse_total=$((FUSE_FOLDERS * FUSE_PAGES))
  generate_site "$WORK/site" "$FUSE_FOLDERS" "$FUSE_PAGES" "$PAGE_BYTES"
  fuse_keys=()
  for n in $FUSE_WORKERS; do
    fuse_keys+=("fuse_j$n")
    LABEL[fuse_j$n]="mgraft -r --jobs=$n"
    eval "run_fuse_j$n() { \"\$MGRAFT\" -r --jobs=$n menu.html; }"
  done
  fuse_keys+=(fuse_default)
  LABEL[fuse_default]="mgraft -r (default workers)"
  run_fuse_default() { "$MGRAFT" -r menu.html; }
  for n in $FUSE_SED_JOBS; do
    fuse_keys+=("fuse_sed$n")
    LABEL[fuse_sed$n]="sed -i, xargs -P $n"
    eval "run_fuse_sed$n() { site_pages | xargs -0 -P $n -n $(( (fuse_total + n - 1) / n )) sed -i \"\${SED_ARGS[@]}\"; }"
  done
  for delay in $FUSE_DELAYS_US; do
    echo "Slow file system, $delay microseconds a call ..."
    if ! mount_delay_fs "$delay"; then
      fuse_reason="delay_fs did not mount: $(tr '\n' ' ' < "$WORK/delay_fs.log")"
      break
    fi
    reset_figures
    serial=0
    differs=()
    for round in $(seq "$ROUNDS"); do
      for key in "${fuse_keys[@]}"; do
        # The copy goes into the backing folder, under a name the kernel has not seen yet.
        serial=$((serial + 1))
        cp -a "$WORK/site" "$WORK/back/run$serial"
        timed in_dir "$WORK/mnt/run$serial" "run_$key"
        keep "$key"
        if [ "$key" = "${fuse_keys[0]}" ]; then
          rm -rf "$WORK/back/reference"
          mv "$WORK/back/run$serial" "$WORK/back/reference"
          updated=$(tail -n 1 "$WORK/out.txt")
          updated=${updated%%...}
        else
          if [ "$round" = "$ROUNDS" ] && ! diff -r -q "$WORK/back/reference" "$WORK/back/run$serial" > /dev/null; then
            differs+=("${LABEL[$key]}")
          fi
          rm -rf "$WORK/back/run$serial"
        fi
      done
    done
    unmount_delay_fs
    rm -rf "$WORK/back"
    take_medians "${fuse_keys[@]}"
    best=
    for n in $FUSE_WORKERS; do
      if [ -z "$best" ] || awk -v a="${WALL_S[fuse_j$n]}" -v b="${WALL_S[$best]}" 'BEGIN { exit !(a < b) }'; then best=fuse_j$n; fi
    done
    fastest_sed=
    for n in $FUSE_SED_JOBS; do
      if [ -z "$fastest_sed" ] || awk -v a="${WALL_S[fuse_sed$n]}" -v b="${WALL_S[$fastest_sed]}" 'BEGIN { exit !(a < b) }'; then fastest_sed=fuse_sed$n; fi
    done
    for key in "${fuse_keys[@]}"; do YARDSTICK[$key]=$best; done
    YARDSTICK[$best]=
    SHORT[$best]=best
    if [ ${#differs[@]} -eq 0 ]; then same=yes; else same="no: $(IFS=,; echo "${differs[*]}")"; fi
    {
      echo "Slow file system, $delay microseconds a call (delay_fs over $(fs_of "$WORK")): $FUSE_FOLDERS folders x $FUSE_PAGES pages of $PAGE_BYTES bytes ($updated; results identical: $same)"
      print_header
      for key in "${fuse_keys[@]}"; do print_row "$key"; done
      target "default / best worker count (${LABEL[$best]#mgraft -r })" fuse_default "$best" 1.20
      target "default / fastest sed (${LABEL[$fastest_sed]#sed -i, })" fuse_default "$fastest_sed" 1.00 below
    } >> "$REPORT"
  done
  rm -rf "$WORK/site"
fi
if [ -n "$FUSE_DELAYS_US" ] && [ -n "$fuse_reason" ]; then
  NOTES+=("the slow file system rows are left out: $fuse_reason")
fi

echo
echo "Medians of $ROUNDS interleaved rounds, each on a fresh copy, in $WORK ($(fs_of "$WORK"))${DISK_WORK:+ and $DISK_WORK ($(fs_of "$DISK_WORK"))}"
echo "$(nproc) cpus; load average at start $LOAD_START, at end $(load); sed fanned out to $JOBS processes"
echo "Times in seconds, user and system as medians too; ratios are of median wall times"
for note in "${NOTES[@]}"; do echo "Note: $note"; done
cat "$REPORT"
