#!/usr/bin/env bash
# The dry run against a plain read and search: `mgraft -r --check --jobs=1` on a current site
# (every page holds the block already) against `grep -rLF` of a text no page holds, over the
# same pages, one thread each; then the plain run (`mgraft -r`, one thread and the default
# workers) of this build and, when given, of another build on fresh copies of the same site.
#
#   bench/check_bench.sh [path/to/mgraft] [path/to/other/mgraft] [parent-folder-for-the-trees]
#
# Settings from the environment (defaults in brackets):
#   ROUNDS [5]          runs per figure; the best wall time counts
#   FOLDERS [100] PAGES [100]  the site: FOLDERS folders of PAGES pages
#   PAGE_BYTES [16384]  size of a generated page
# The page cache is warm for every figure: each command runs once before it is timed.
# Build first: cmake --preset bench && cmake --build --preset bench.
set -euo pipefail

MGRAFT=$(readlink -f "${1:-build/bench/mgraft}")
[ -x "$MGRAFT" ] || { echo "mgraft not found at $MGRAFT" >&2; exit 1; }
OTHER=${2:-}
if [ -n "$OTHER" ]; then OTHER=$(readlink -f "$OTHER"); fi
WORK=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/mgraft-check-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

ROUNDS=${ROUNDS:-5}
FOLDERS=${FOLDERS:-100}
PAGES=${PAGES:-100}
PAGE_BYTES=${PAGE_BYTES:-16384}
BLOCK=$'<!--XSTARTX-->\n<nav class="menu">\n  <a href="/index.html">Home</a>\n  <a href="/news/">News</a>\n</nav>\n<!--XENDX-->\n'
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
      my $head = "<!DOCTYPE html>\n<html>\n<head><title>Page $f.$p</title></head>\n<body>\n$ENV{BLOCK}";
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

# best COMMAND...: the best wall time in seconds of ROUNDS runs (after one untimed run).
best() {
  "$@" > /dev/null 2>&1 || true
  local b=
  for _ in $(seq "$ROUNDS"); do
    local s e t
    s=$(date +%s.%N)
    "$@" > /dev/null 2>&1 || true
    e=$(date +%s.%N)
    t=$(awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f", e - s }')
    if [ -z "$b" ] || awk -v a="$t" -v b="$b" 'BEGIN { exit !(a < b) }'; then b=$t; fi
  done
  echo "$b"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

cd "$WORK/site"
if "$MGRAFT" -r --check --jobs=1 menu.html > /dev/null 2>&1; then :; else
  echo "the generated site is not current for $MGRAFT" >&2
  exit 1
fi
grep_s=$(best grep -rLF 'text that no page holds' .)
check_s=$(best "$MGRAFT" -r --check --jobs=1 menu.html)
other_check_s=-
[ -n "$OTHER" ] && other_check_s=$(best "$OTHER" -r --check --jobs=1 menu.html)

# Plain runs write every page: each is timed on a fresh copy.
plain() {  # binary jobs-option...
  local bin=$1 b=
  shift
  for _ in $(seq "$ROUNDS"); do
    rm -rf "$WORK/run"
    cp -a "$WORK/site" "$WORK/run"
    sync
    local s e t
    s=$(date +%s.%N)
    (cd "$WORK/run" && "$bin" -r "$@" menu.html > /dev/null)
    e=$(date +%s.%N)
    t=$(awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f", e - s }')
    if [ -z "$b" ] || awk -v a="$t" -v b="$b" 'BEGIN { exit !(a < b) }'; then b=$t; fi
  done
  echo "$b"
}
cd "$WORK"
plain1_s=$(plain "$MGRAFT" --jobs=1)
plainN_s=$(plain "$MGRAFT")
other1_s=- otherN_s=-
if [ -n "$OTHER" ]; then
  other1_s=$(plain "$OTHER" --jobs=1)
  otherN_s=$(plain "$OTHER")
fi

pages=$((FOLDERS * PAGES))
echo "Site: $FOLDERS folders x $PAGES pages of $PAGE_BYTES bytes ($pages pages, current); best of $ROUNDS, warm cache"
printf '  %-40s %8s\n' "grep -rLF <absent text>" "$grep_s"
printf '  %-40s %8s   %s x grep (target at most 1.30)\n' "mgraft -r --check --jobs=1" "$check_s" "$(ratio "$check_s" "$grep_s")"
if [ -n "$OTHER" ]; then
  printf '  %-40s %8s   %s x grep\n' "other: mgraft -r --check --jobs=1" "$other_check_s" "$(ratio "$other_check_s" "$grep_s")"
fi
printf '  %-40s %8s\n' "mgraft -r --jobs=1 (fresh copy)" "$plain1_s" "mgraft -r (fresh copy)" "$plainN_s"
if [ -n "$OTHER" ]; then
  printf '  %-40s %8s   this / other %s\n' "other: mgraft -r --jobs=1" "$other1_s" "$(ratio "$plain1_s" "$other1_s")"
  printf '  %-40s %8s   this / other %s\n' "other: mgraft -r" "$otherN_s" "$(ratio "$plainN_s" "$otherN_s")"
fi
