#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh PREFIX PROGRAM [ARGS...]; with no program it
# makes the prefix, or brings it up to date, and returns.
# The prefix is made on first use (about ten seconds), with no display, no Mono and no Gecko, and
# Wine's own messages are off so that a test's output is the program's alone.
set -euo pipefail
export WINEPREFIX=$1
shift
export WINEDEBUG=-all
export LC_ALL=C.UTF-8 # arguments and file names reach Wine as UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/.ratiobooks-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9 # tests started at once make the prefix only once
    if [ ! -f "$WINEPREFIX/.ratiobooks-ready" ]; then
      wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
      wineserver --wait
      [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run.sh: wineboot failed" >&2; exit 1; }
      touch "$WINEPREFIX/.ratiobooks-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# A server that stays ten seconds after its last program: the default three seconds end it
# between two tests often, and a program that starts as it ends may meet a closed socket. A
# server just started gets Wine's own background programs (services, devices) from a first
# program with no output: started by a test, they would keep that test's output open, and ctest
# waiting on it, until the server ends.
# That first program also finds a prefix made before the 32-bit Wine was installed: its
# syswow64 is empty, and no program, 32-bit or 64-bit, starts there ("could not load
# kernel32.dll") until wineboot updates the prefix, which it does only once the prefix's
# .update-timestamp is gone.
(
  flock 9
  if wineserver -p10 </dev/null >/dev/null 2>&1 9>&-; then # else one is running already
    if ! wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&-; then # not the lock either
      rm -f "$WINEPREFIX/.update-timestamp"
      wineboot -u </dev/null >/dev/null 2>&1 9>&- || true
      wineserver --wait # the update goes on in the background until the server ends
      wineserver -p10 </dev/null >/dev/null 2>&1 9>&- || true
      wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
  fi
) 9>"$WINEPREFIX.server.lock"
[ $# -gt 0 ] || exit 0 # only the prefix made, or brought up to date
exec "$("$(dirname "$0")/wine-loader.sh" "$1")" "$@"
