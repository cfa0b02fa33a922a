#!/bin/sh
# Runs a Windows program built here under Wine, and starts or stops the one Wine server that a
# whole test run shares (starting a server for every program would cost seconds each).
#
#   wine.sh run <program> [arguments...]   run a program (the build's cross-compiling emulator)
#   wine.sh start                           create the Wine prefix if needed, keep a server up
#   wine.sh stop                            stop that server
#
# The prefix is $WINEPREFIX, by default wine-prefix/ beside this build's programs' build folder
# as set by the test run; Wine's own messages are off unless WINEDEBUG says otherwise.
set -eu
: "${WINEDEBUG:=-all}"
export WINEDEBUG
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="${HOME:-/tmp}/.wine-markgraft"
fi
export WINEPREFIX

wine=wine
for candidate in /usr/lib/wine/wine64 /usr/bin/wine64; do
  if [ -x "$candidate" ]; then wine=$candidate; break; fi
done
server=wineserver
for candidate in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
  if [ -x "$candidate" ]; then server=$candidate; break; fi
done

what=${1:-}
[ $# -gt 0 ] && shift
case "$what" in
  run)
    exec "$wine" "$@"
    ;;
  start)
    mkdir -p "$WINEPREFIX"
    # The first program in a new prefix sets it up; doing it here, once, keeps parallel
    # tests from racing to do it. wineboot returns once the prefix is ready.
    # A server already up for this prefix (a run before this one left it) is as good.
    "$server" -p </dev/null >/dev/null 2>&1 || true
    "$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    "$server" -k || true
    ;;
  *)
    echo "usage: wine.sh run <program> [arguments...] | start | stop" >&2
    exit 2
    ;;
esac
