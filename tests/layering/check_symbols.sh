#!/bin/sh
# Fails when a linked program defines a symbol that comes from a forbidden part of the
# build, and lists those symbols.
#
#   check_symbols.sh NM PROGRAM ARCHIVE MEMBERS WHOLE_ARCHIVES PATTERN
#
# MEMBERS: the object files of ARCHIVE (names as in the archive, separated by ';') whose
# symbols the program must not define. WHOLE_ARCHIVES: archives (';'-separated) none of whose
# symbols the program may define. PATTERN: an extended regular expression that no demangled
# symbol of the program may match.
#
# Only strong definitions count: inline functions and templates are defined weakly in every
# object that uses them, so a weak symbol says nothing about which object was linked.
set -eu
export LC_ALL=C
nm=$1 program=$2 archive=$3 members=$4 whole=$5 pattern=$6
work=$(mktemp -d "${TMPDIR:-/tmp}/mg-layering.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Strong definitions: text, data, read-only data, bss (upper or lower case).
strong='$2 ~ /^[TtDdRrBb]$/ { print $3 }'
"$nm" --defined-only --format=bsd --no-sort "$program" | awk "$strong" | sort -u >"$work/program"
if [ ! -s "$work/program" ]; then
  echo "no symbols read from $program (stripped?)"
  exit 2
fi

# The symbols that the forbidden objects define with external linkage.
: >"$work/forbidden"
echo "$members" | tr ';' '\n' | grep -v '^$' | sort -u >"$work/members" || true
"$nm" --defined-only --format=bsd --no-sort "$archive" 2>/dev/null | awk -v list="$work/members" '
  BEGIN { while ((getline m < list) > 0) wanted[m] = 1 }
  /:$/ { sub(/:$/, ""); n = split($0, parts, "/"); member = parts[n]; next }
  NF == 3 && member in wanted && $2 ~ /^[TDRB]$/ { print $3 "\t" member }' >>"$work/forbidden"
for lib in $(echo "$whole" | tr ';' ' '); do
  "$nm" --defined-only --format=bsd --no-sort "$lib" 2>/dev/null | awk -v lib="${lib##*/}" '
    /:$/ { sub(/:$/, ""); n = split($0, parts, "/"); member = lib "(" parts[n] ")"; next }
    NF == 3 && $2 ~ /^[TDRB]$/ { print $3 "\t" member }' >>"$work/forbidden"
done
sort -t "$(printf '\t')" -u -k1,1 "$work/forbidden" >"$work/forbidden.sorted"
if [ ! -s "$work/forbidden.sorted" ]; then
  echo "no symbols read from the forbidden objects: $members $whole"
  exit 2
fi

join -t "$(printf '\t')" "$work/program" "$work/forbidden.sorted" >"$work/found" || true
"$nm" -C --defined-only "$program" | grep -E "$pattern" >"$work/matched" || true

status=0
if [ -s "$work/found" ]; then
  echo "$(wc -l <"$work/found") symbols of forbidden objects are linked into ${program##*/}:"
  # The object each comes from, then the demangled name.
  cut -f2 "$work/found" | sort | uniq -c | sort -rn
  cut -f1 "$work/found" | c++filt | head -n 40 | sed 's/^/  /'
  [ "$(wc -l <"$work/found")" -le 40 ] || echo "  ..."
  status=1
fi
if [ -s "$work/matched" ]; then
  echo "$(wc -l <"$work/matched") symbols matching /$pattern/ in ${program##*/}:"
  head -n 20 "$work/matched" | sed 's/^/  /'
  [ "$(wc -l <"$work/matched")" -le 20 ] || echo "  ..."
  status=1
fi
if [ $status -eq 0 ]; then
  echo "${program##*/}: $(wc -l <"$work/program") symbols, none from the forbidden objects"
fi
exit $status
