#!/usr/bin/env bash
# Whole-tool benchmark: mgraft against a perl one-liner and GNU sed doing the
# same replacement on fresh copies of the same generated trees, in one run.
#
#   bench/site_bench.sh [path/to/mgraft] [parent-folder-for-the-trees]
#
# 1. A site of 100 folders of 100 pages of 16 KB: `mgraft -r menu.html`
#    against `perl -0777 -pi` and `sed -i` over the same pages.
# 2. One page of 70 MB in a million lines: mgraft against `sed -i`, and
#    mgraft's peak memory against the page's size.
# Build mgraft in Release first: cmake --preset bench && cmake --build --preset bench.
set -euo pipefail

MGRAFT=${1:-build/bench/mgraft}
MGRAFT=$(readlink -f "$MGRAFT")
# Everything goes into a fresh folder made under the given one (default: the
# temporary folder), which is removed at the end.
WORK=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/mgraft-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
[ -x "$MGRAFT" ] || { echo "mgraft not found at $MGRAFT" >&2; exit 1; }

ROUNDS=${ROUNDS:-3}  # each figure is the best of this many runs on fresh copies
FOLDERS=${FOLDERS:-100}
PAGES=${PAGES:-100}
BIG_LINES=${BIG_LINES:-1000000}

BLOCK=$'<!--XSTARTX-->\n<nav class="menu">\n  <a href="/index.html">Home</a>\n  <a href="/news/">News</a>\n  <a href="/about.html">About</a>\n</nav>\n<!--XENDX-->\n'
printf '%s' "$BLOCK" > "$WORK/block.txt"
export BLOCK

now() { date +%s.%N; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b + 0 < a + 0) print b; else print a }'; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# The replacement both baselines do: from the start of the line holding the
# start marker to the end of the first line after it holding the end marker.
PERL_EXPR='s/^[^\n]*<!--XSTARTX-->.*?<!--XENDX-->[^\n]*\n?/$ENV{BLOCK}/sm'
SED_ARGS=(-e '/<!--XSTARTX-->/,/<!--XENDX-->/{/<!--XENDX-->/r '"$WORK/block.txt" -e 'd}')

echo "Generating a site of $FOLDERS folders x $PAGES pages of 16 KB in $WORK ..."
perl -e '
  my ($root, $folders, $pages) = @ARGV;
  mkdir "$root";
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
      while (length($head) + length($body) < 16384 - 64) {
        $body .= "<p>Paragraph $n of page $p in section $f, some ordinary words.</p>\n";
        $n++;
      }
      open(my $o, ">", "$dir/page$p.html") or die;
      print $o $head, $body, "</body>\n</html>\n";
      close $o;
    }
  }' "$WORK/site" "$FOLDERS" "$PAGES"
site_mgraft= site_perl= site_sed=
for round in $(seq "$ROUNDS"); do
  for tool in mgraft perl sed; do
    rm -rf "$WORK/site-$tool"
    cp -a "$WORK/site" "$WORK/site-$tool"
  done
  sync
  t0=$(now); (cd "$WORK/site-mgraft" && "$MGRAFT" -r menu.html > "$WORK/mgraft-site.out"); t1=$(now)
  site_mgraft=$(best "$site_mgraft" "$(elapsed "$t0" "$t1")")
  t0=$(now)
  (cd "$WORK/site-perl" && find . -mindepth 2 -name '*.html' -print0 | xargs -0 perl -0777 -pi -e "$PERL_EXPR")
  t1=$(now)
  site_perl=$(best "$site_perl" "$(elapsed "$t0" "$t1")")
  t0=$(now)
  (cd "$WORK/site-sed" && find . -mindepth 2 -name '*.html' -print0 | xargs -0 sed -i "${SED_ARGS[@]}")
  t1=$(now)
  site_sed=$(best "$site_sed" "$(elapsed "$t0" "$t1")")
done
updated=$(tail -n 1 "$WORK/mgraft-site.out")
same_site=yes
diff -r -q "$WORK/site-mgraft" "$WORK/site-perl" > /dev/null || same_site=no
diff -r -q "$WORK/site-mgraft" "$WORK/site-sed" > /dev/null || same_site=no
rm -rf "$WORK/site" "$WORK/site-mgraft" "$WORK/site-perl" "$WORK/site-sed"

echo "Generating one page of $BIG_LINES lines ..."
mkdir -p "$WORK/big-mgraft" "$WORK/big-sed"
perl -e '
  my ($path, $lines) = @ARGV;
  open(my $o, ">", $path) or die;
  print $o "<html>\n<body>\n<!--XSTARTX-->\n<nav>old menu</nav>\n<!--XENDX-->\n";
  for my $i (5 .. $lines - 3) {
    printf $o "<p>Line %07d of a very long page, with a few words to fill it.</p>\n", $i;
  }
  print $o "</body>\n</html>\n";
  close $o;' "$WORK/big-mgraft/big.html" "$BIG_LINES"
printf '<html><body>\n%s</body></html>\n' "$BLOCK" > "$WORK/big-mgraft/menu.html"
mv "$WORK/big-mgraft/big.html" "$WORK/big-sed/big.html"
big_bytes=$(stat -c %s "$WORK/big-sed/big.html")

peak_kb=-
big_mgraft= big_sed=
for round in $(seq "$ROUNDS"); do
  cp "$WORK/big-sed/big.html" "$WORK/big-mgraft/big.html"
  cp "$WORK/big-sed/big.html" "$WORK/big-sed/copy.html"
  sync
  if [ -x /usr/bin/time ]; then
    t0=$(now)
    (cd "$WORK/big-mgraft" && /usr/bin/time -f '%M' -o "$WORK/peak.txt" "$MGRAFT" menu.html > /dev/null)
    t1=$(now)
    peak_kb=$(tail -n 1 "$WORK/peak.txt")
  else
    # No /usr/bin/time: perl waits for the run and reads the children's usage.
    t0=$(now)
    peak_kb=$(cd "$WORK/big-mgraft" && perl -e '
      my $pid = fork(); if ($pid == 0) { open(STDOUT, ">", "/dev/null"); exec @ARGV; exit 127 }
      waitpid($pid, 0);
      my @r = eval { require BSD::Resource; BSD::Resource::getrusage(BSD::Resource::RUSAGE_CHILDREN()) };
      print(@r ? $r[2] : "-");' "$MGRAFT" menu.html)
    t1=$(now)
  fi
  big_mgraft=$(best "$big_mgraft" "$(elapsed "$t0" "$t1")")
  t0=$(now); sed -i "${SED_ARGS[@]}" "$WORK/big-sed/copy.html"; t1=$(now)
  big_sed=$(best "$big_sed" "$(elapsed "$t0" "$t1")")
done
mv "$WORK/big-sed/copy.html" "$WORK/big-sed/big.html.new"
same_big=yes
cmp -s "$WORK/big-mgraft/big.html" "$WORK/big-sed/big.html.new" || same_big=no

echo
echo "Best of $ROUNDS runs each, on fresh copies, in $WORK"
echo "Site: $FOLDERS folders x $PAGES pages of 16 KB ($updated; results identical: $same_site)"
printf '  %-22s %8s s\n' "mgraft -r" "$site_mgraft" "perl -0777 -pi" "$site_perl" "sed -i" "$site_sed"
printf '  %-22s %8s\n' "mgraft / perl" "$(ratio "$site_mgraft" "$site_perl")" \
  "mgraft / sed" "$(ratio "$site_mgraft" "$site_sed")"
echo "Big page: $BIG_LINES lines, $big_bytes bytes (results identical: $same_big)"
printf '  %-22s %8s s\n' "mgraft" "$big_mgraft" "sed -i" "$big_sed"
printf '  %-22s %8s   (target at most 1.20)\n' "mgraft / sed" "$(ratio "$big_mgraft" "$big_sed")"
if [ "$peak_kb" != "-" ]; then
  printf '  %-22s %8s KB = %s x the page (target at most 2.00)\n' "mgraft peak memory" "$peak_kb" \
    "$(ratio "$((peak_kb * 1024))" "$big_bytes")"
fi
