#!/usr/bin/env bash
# Runs this repository's pre-commit hooks through the real pre-commit framework, as a site
# uses them: the site's .pre-commit-config.yaml is each of the README's examples as written,
# its `repo:` pointed at a clone of this repository, in a fresh git repository made from
# examples/site. Checks, for both hooks (mgraft-check, mgraft-check-staged):
# - a site with a stale page fails, naming the page out of date;
# - a typo in the hook's arguments (--chek) fails, naming the option;
# - a current site passes, and mgraft-check enters no .git folder;
# - a real `git commit` with the hooks installed passes on a current site, fails on a stale one;
# - mgraft-check-staged looks only at the staged pages.
#
#   scripts/check-pre-commit.sh [MGRAFT]
#       MGRAFT   the program the hooks run (default build/default/mgraft); its folder goes first
#                on PATH, as an installed mgraft would be found
#
# The hooks come from the committed state of this repository (HEAD): commit a change of
# .pre-commit-hooks.yaml before trying it here. `rev:` is the README's when this repository
# has that tag, else HEAD's commit (a note says so).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mgraft="${1:-build/default/mgraft}"
case "$mgraft" in /*) ;; *) mgraft="$root/$mgraft" ;; esac
if [ ! -x "$mgraft" ]; then
  echo "check-pre-commit: $mgraft is not a program (build it first)" >&2
  exit 2
fi
for tool in pre-commit git python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check-pre-commit: $tool not found (apt-get install pre-commit git)" >&2
    exit 2
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Nothing of this user's own git or pre-commit set-up takes part.
export HOME="$work/home" PRE_COMMIT_HOME="$work/cache" GIT_CONFIG_NOSYSTEM=1
export GIT_AUTHOR_NAME=check GIT_AUTHOR_EMAIL=check@localhost GIT_COMMITTER_NAME=check
export GIT_COMMITTER_EMAIL=check@localhost
mkdir -p "$HOME"
export PATH="$(dirname "$mgraft"):$PATH"

# The README's .pre-commit-config.yaml examples, in their order.
python3 - README.md "$work/readme" <<'PY'
import sys, re
text = open(sys.argv[1], encoding="utf-8").read()
fences = re.findall(r"^```yaml\n(.*?)^```$", text, re.S | re.M)
if len(fences) < 2:
    sys.exit("check-pre-commit: README.md shows %d pre-commit configurations, not two" % len(fences))
for i, body in enumerate(fences[:2], 1):
    open("%s-%d.yaml" % (sys.argv[2], i), "w", encoding="utf-8").write(body)
PY

git clone --quiet --no-local "$root" "$work/markgraft"
rev="$(sed -n 's/^ *rev: *//p' "$work/readme-1.yaml")"
if git -C "$work/markgraft" rev-parse --quiet --verify "refs/tags/$rev" >/dev/null; then
  pin="$rev"
else
  pin="$(git -C "$root" rev-parse HEAD)"
  echo "check-pre-commit: note: this repository has no tag $rev (yet): rev: is HEAD, $pin"
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A fresh site: the example site (whose pages are stale) in a new git repository.
site="$work/site"
new_site() {
  rm -rf "$site"
  mkdir -p "$site"
  cp -R examples/site/. "$site"
  # The example's settings keep version-control folders out themselves: here the hook has to.
  sed -i '/^exclude-vcs *=/d' "$site/graftcfg.ini"
  git -C "$site" init --quiet
}

# use_config N [ARG...]: the README's configuration N as the site's, pointed at the clone; with
# ARGs, the hook's `args:` list becomes them. Staged, as pre-commit wants its configuration.
use_config() {
  local n="$1"
  shift
  local args=""
  if [ $# -gt 0 ]; then
    args="$(printf '%s, ' "$@")"
    args="[${args%, }]"
  fi
  python3 - "$work/readme-$n.yaml" "$site/.pre-commit-config.yaml" "$work/markgraft" "$pin" "$args" <<'PY'
import sys, re
src, dst, repo, pin, args = sys.argv[1:]
text = open(src, encoding="utf-8").read()
text = re.sub(r"(?m)^(\s*- repo:).*$", lambda m: m.group(1) + " " + repo, text)
text = re.sub(r"(?m)^(\s*rev:).*$", lambda m: m.group(1) + " " + pin, text)
if args:
    text, n = re.subn(r"(?m)^(\s*args:).*$", lambda m: m.group(1) + " " + args, text)
    if n != 1:
        sys.exit("check-pre-commit: the configuration has no args: line")
open(dst, "w", encoding="utf-8").write(text)
PY
  git -C "$site" add .pre-commit-config.yaml
}

hook_of() { sed -n 's/^ *- id: *//p' "$work/readme-$1.yaml"; }

# expect WHAT pass|fail [TEXT]: runs the hooks on the staged files of the site; the run must
# pass or fail as said, and its output must hold TEXT.
expect() {
  local what="$1" outcome="$2" text="${3:-}" status=0
  (cd "$site" && pre-commit run --verbose) >"$work/out" 2>&1 || status=$?
  if [ "$outcome" = pass ] && [ "$status" -ne 0 ]; then
    fail "$what: pre-commit failed ($status)"
    sed 's/^/    /' "$work/out"
  elif [ "$outcome" = fail ] && [ "$status" -eq 0 ]; then
    fail "$what: pre-commit passed"
    sed 's/^/    /' "$work/out"
  elif [ -n "$text" ] && ! grep -qF -- "$text" "$work/out"; then
    fail "$what: the output does not hold \"$text\""
    sed 's/^/    /' "$work/out"
  else
    echo "ok: $what"
  fi
}

for n in 1 2; do
  hook="$(hook_of "$n")"
  # The README's own arguments, with --chek in front.
  read -r -a readme_args <<<"$(sed -n 's/^ *args: *\[\(.*\)\]/\1/p' "$work/readme-$n.yaml" | tr -d ',')"

  new_site
  use_config "$n"
  git -C "$site" add -A
  expect "$hook: a stale site fails" fail " out of date"

  (cd "$site" && mgraft -r menu.html >/dev/null)
  git -C "$site" add -A
  expect "$hook: a current site passes" pass
  if grep -q '/\.git$' "$work/out"; then
    fail "$hook: a .git folder was entered"
    sed 's/^/    /' "$work/out"
  fi

  use_config "$n" --chek "${readme_args[@]}"
  expect "$hook: a typo in its arguments fails" fail "unrecognized option '--chek'"

  # The real thing: the hooks installed, a commit.
  use_config "$n"
  (cd "$site" && pre-commit install >/dev/null)
  if git -C "$site" commit --quiet -m "a current site" >"$work/out" 2>&1; then
    echo "ok: $hook: git commit of a current site passes"
  else
    fail "$hook: git commit of a current site failed"
    sed 's/^/    /' "$work/out"
  fi
  sed -i 's|<a href="/index.html">Home</a>|<a href="/index.html">Start</a>|' "$site/about.html"
  git -C "$site" add about.html
  if git -C "$site" commit --quiet -m "a stale page" >"$work/out" 2>&1; then
    fail "$hook: git commit of a stale page passed"
  else
    echo "ok: $hook: git commit of a stale page fails"
  fi
  git -C "$site" checkout --quiet HEAD -- about.html
done

# mgraft-check-staged looks at the staged pages only: a stale page already committed (past the
# hooks) does not fail a commit of another, current page; mgraft-check, which walks the whole
# site, does.
new_site
(cd "$site" && mgraft -r menu.html >/dev/null)
sed -i 's|<a href="/index.html">Home</a>|<a href="/index.html">Start</a>|' "$site/news/index.html"
git -C "$site" add -A
git -C "$site" commit --quiet -m "a site with one stale page"
echo "<!-- reviewed -->" >>"$site/contact.html"
git -C "$site" add contact.html
use_config 2
expect "$(hook_of 2): a stale page that is not staged is not looked at" pass
use_config 1
expect "$(hook_of 1): the same stale page fails the whole site's check" fail " out of date"

if [ "$failures" -ne 0 ]; then
  echo "check-pre-commit: $failures failed"
  exit 1
fi
echo "check-pre-commit: every check passed"
